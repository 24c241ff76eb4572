// What each verb puts on the wire, checked on the request the server recorded: method, target,
// body, header lines, user agent and basic authentication; and that no verb's options carry
// over to the next call of the same request.
#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using network_testing::recorded_request;
using network_testing::test_http_server;
using pembrix::http_request;
using pembrix::http_response;

// RFC 7617, section 2: user "Aladdin", password "open sesame".
constexpr const char* aladdin_credentials = "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==";

// One row of the verb table. The lambda in call runs a single verb on a prepared request; method,
// target and body are what the server must have recorded, and response_body is what the client
// must hand back.
struct verb_case
{
    const char* name;
    std::function<http_response(http_request&)> call;
    const char* method;
    // The full path on the wire, base path included: get("/items") on a base URL ending in "/api"
    // gives "/api/items", and the verbs called without a path give "/api".
    const char* target;
    // A std::string rather than a C string, so that a row can hold NUL bytes and the comparison
    // covers its whole length.
    std::string body;
    const char* response_body;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
// messages; without it, it would fall back to dumping the struct's bytes.
void PrintTo(const verb_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_verb : public testing::TestWithParam<verb_case>
{
};

TEST_P(http_verb, sends_method_target_body_and_headers)
{
    const verb_case& c = GetParam();
    test_http_server server;
    http_request request(server.url() + "/api");
    // Set once before the call, so each verb has to carry the same header, credentials and default
    // user agent; a verb that dropped one of them fails on its own row.
    request.set_basic_auth("Aladdin", "open sesame").add_header("X-Trace", "abc").set_timeout(5);

    const http_response response = c.call(request);

    EXPECT_EQ(response.status_code(), 200) << response.body();
    EXPECT_EQ(response.body(), c.response_body);
    const std::vector<recorded_request> received = server.requests();
    // An assertion rather than an expectation, because received[0] below needs an element. Exactly
    // one also rules out a second request sent for the same call.
    ASSERT_EQ(received.size(), 1u);
    const recorded_request& sent = received[0];
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, c.target);
    EXPECT_EQ(sent.body, c.body);
    // Searched in the raw text with a CRLF on both sides, which pins the entire line: "X-Trace:
    // abc", with a space after the colon, would not match.
    EXPECT_NE(sent.raw.find("\r\nX-Trace:abc\r\n"), std::string::npos) << sent.raw;
    EXPECT_EQ(sent.header("User-Agent"), "pembrix_network/0.19.0");
    EXPECT_EQ(sent.header("Authorization"), aladdin_credentials);
    // POST, PUT and PATCH must announce a length even when there is nothing to send, so the
    // post_empty row expects "0". The bodiless GET, HEAD, OPTIONS and DELETE rows must have no
    // such header at all.
    if (!c.body.empty() || sent.method == "POST" || sent.method == "PUT" || sent.method == "PATCH")
        EXPECT_EQ(sent.header("Content-Length"), std::to_string(c.body.size()));
    else
        EXPECT_FALSE(sent.header("Content-Length").has_value());
    // A missing Content-Type passes too, through value_or(""); what must not happen is that a
    // plain body goes out as a multipart form.
    EXPECT_FALSE(sent.header("Content-Type").value_or("").starts_with("multipart/"));
}

// The length is given because the constructor from a plain literal would stop at the NUL and keep
// only "a". The NUL and the CRLF show that a body is sent by length and without line-end
// conversion.
const std::string binary_body("a\0b\r\nc", 6);

// The row name becomes the suffix of the test name, so it must be unique and made of letters,
// digits and underscores. The HEAD and OPTIONS rows expect an empty response body, the others
// "hello".
INSTANTIATE_TEST_SUITE_P(
    verbs, http_verb,
    testing::Values(
        verb_case{"get", [](http_request& r) { return r.get("/items"); }, "GET", "/api/items", "", "hello"},
        verb_case{"head", [](http_request& r) { return r.head("/items"); }, "HEAD", "/api/items", "", ""},
        verb_case{"options", [](http_request& r) { return r.options("/items"); }, "OPTIONS", "/api/items", "", ""},
        verb_case{"del", [](http_request& r) { return r.del("/items/7"); }, "DELETE", "/api/items/7", "", "hello"},
        verb_case{"post", [](http_request& r) { return r.post("/items", "a=1&b=2"); }, "POST", "/api/items", "a=1&b=2",
                  "hello"},
        verb_case{"post_binary", [](http_request& r) { return r.post("/items", binary_body); }, "POST", "/api/items",
                  binary_body, "hello"},
        // An empty body must not make libcurl read standard input.
        verb_case{"post_empty", [](http_request& r) { return r.post("/items", ""); }, "POST", "/api/items", "", "hello"},
        verb_case{"post_base", [](http_request& r) { return r.post("raw"); }, "POST", "/api", "raw", "hello"},
        verb_case{"put", [](http_request& r) { return r.put("/items/7", "x"); }, "PUT", "/api/items/7", "x", "hello"},
        verb_case{"put_binary", [](http_request& r) { return r.put("/items/7", binary_body); }, "PUT", "/api/items/7",
                  binary_body, "hello"},
        verb_case{"put_base", [](http_request& r) { return r.put("whole"); }, "PUT", "/api", "whole", "hello"},
        verb_case{"patch", [](http_request& r) { return r.patch("/items/7", R"({"a":1})"); }, "PATCH", "/api/items/7",
                  R"({"a":1})", "hello"},
        verb_case{"patch_base", [](http_request& r) { return r.patch("p"); }, "PATCH", "/api", "p", "hello"}),
    [](const testing::TestParamInfo<verb_case>& info) { return info.param.name; });

TEST(http_request_url, path_follows_the_base_url_without_a_separator)
{
    test_http_server server;
    http_request request(server.url() + "/api");
    EXPECT_EQ(request.get("items").status_code(), 200);
    // The two parts are joined as plain text, "/api" and "items" giving "/apiitems"; a caller who
    // wants "/api/items" has to write the slash.
    EXPECT_EQ(server.requests().at(0).target, "/apiitems");
}

// The order matters: each GET comes straight after a verb that needs other options (HEAD, POST,
// DELETE), so a setting left behind would show in the request or response that follows.
TEST(http_request_sequence, no_verb_options_carry_over_to_the_next_call)
{
    test_http_server server;
    http_request request(server.url());
    EXPECT_EQ(request.head("/a").body(), "");
    // If the no-body setting of the HEAD before it were still in force, this body would be empty.
    EXPECT_EQ(request.get("/b").body(), "hello");
    EXPECT_EQ(request.post("/c", "posted").status_code(), 200);
    EXPECT_EQ(request.get("/d").status_code(), 200);
    EXPECT_EQ(request.put("/e", "uploaded").status_code(), 200);
    EXPECT_EQ(request.del("/f").status_code(), 200);
    EXPECT_EQ(request.get("/g").status_code(), 200);

    const std::vector<recorded_request> received = server.requests();
    ASSERT_EQ(received.size(), 7u);
    const char* methods[] = {"HEAD", "GET", "POST", "GET", "PUT", "DELETE", "GET"};
    for (std::size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i].method, methods[i]) << received[i].target;
    // Index 3 is the GET of /d, right after the POST of "posted"; index 6 is the GET of /g, after
    // the PUT and the DELETE. A leftover upload would show here as a body or a Content-Length.
    EXPECT_EQ(received[3].body, "");
    EXPECT_FALSE(received[3].header("Content-Length").has_value());
    EXPECT_FALSE(received[6].header("Content-Length").has_value());
}

TEST(http_request_headers, a_repeated_name_keeps_its_first_value)
{
    test_http_server server;
    http_request request(server.url());
    request.add_header("X-Once", "first").add_header("X-Once", "second");
    request.get("/");
    const std::string raw = server.requests().at(0).raw;
    EXPECT_NE(raw.find("\r\nX-Once:first\r\n"), std::string::npos) << raw;
    // The whole request is searched, so the second value may be neither sent as another line nor
    // joined to the first.
    EXPECT_EQ(raw.find("second"), std::string::npos) << raw;
}

TEST(http_request_headers, set_headers_replaces_them_all)
{
    test_http_server server;
    http_request request(server.url());
    request.add_header("X-Old", "1").set_headers({{"X-New", "2"}, {"Accept", "text/plain"}});
    request.get("/");
    const recorded_request sent = server.requests().at(0);
    EXPECT_FALSE(sent.header("X-Old").has_value());
    EXPECT_EQ(sent.header("X-New"), "2");
    // libcurl sends an Accept header of its own by default; the given one must take its place.
    EXPECT_EQ(sent.header("Accept"), "text/plain");
}

TEST(http_request_headers, a_line_break_in_a_header_is_refused_before_sending)
{
    test_http_server server;
    http_request request(server.url());
    request.add_header("X-Evil", "a\r\nInjected: yes");
    const http_response response = request.get("/");
    // A transfer that fails in libcurl's terms gives the negated CURLcode as its status, here -43,
    // which cannot be confused with an HTTP status.
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_BAD_FUNCTION_ARGUMENT));
    // The body then carries libcurl's text for the code and a details line that names the header
    // but does not repeat its value.
    EXPECT_EQ(response.body(), std::string(curl_easy_strerror(CURLE_BAD_FUNCTION_ARGUMENT)) +
                                   "\ndetails: the header 'X-Evil' holds a line break or NUL byte");
    EXPECT_TRUE(server.requests().empty());

    // The request stays usable once the header is gone.
    request.set_headers({});
    EXPECT_EQ(request.get("/").status_code(), 200);
}

TEST(http_request_headers, a_user_agent_with_a_line_break_is_refused)
{
    test_http_server server;
    http_request request(server.url());
    // A lone line feed is enough to be refused; it need not be a full CRLF.
    request.set_user_agent("agent\nX-Injected: 1");
    EXPECT_EQ(request.get("/").status_code(), -static_cast<std::int64_t>(CURLE_BAD_FUNCTION_ARGUMENT));
    EXPECT_TRUE(server.requests().empty());
}

TEST(http_request_headers, user_agent_is_the_given_one_or_the_default)
{
    test_http_server server;
    http_request request(server.url());
    request.set_user_agent("gait-lab/2.1");
    request.get("/");
    // An empty agent brings the default back on the same request; it does not send an empty header
    // or leave the line out.
    request.set_user_agent("");
    request.get("/");
    const std::vector<recorded_request> received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].header("User-Agent"), "gait-lab/2.1");
    EXPECT_EQ(received[1].header("User-Agent"), "pembrix_network/0.19.0");
}

TEST(http_request_headers, no_authorization_without_a_user)
{
    test_http_server server;
    http_request request(server.url());
    // The user name is what turns basic authentication on, so a password given without one is not
    // sent.
    request.set_basic_auth("", "ignored").set_no_signal(true);
    EXPECT_EQ(request.get("/").status_code(), 200);
    EXPECT_FALSE(server.requests().at(0).header("Authorization").has_value());
}

} // namespace
