// Settings reach libcurl whole or the verb fails: out-of-range time-outs and redirect maximums
// are brought into libcurl's range, every option libcurl refuses fails the transfer with its
// code, and a header given an empty value is sent empty.
#include "support/curl_option_recorder.h"
#include "support/test_http_server.h"

#include <ostrana_testing/temp_dir.h>
#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace {

using network_testing::curl_option_recorder;
using network_testing::option_call;
using network_testing::recorded_request;
using network_testing::test_http_server;
using pembrix::http_request;
using pembrix::http_response;

// One row of the range test: the two values handed to the request and the time-out libcurl must be
// given for them. The redirect maximum has no expected value, because for it the test checks just
// that no option was refused.
struct range_case
{
    const char* name;
    int timeout;
    std::int64_t maximum_redirects;
    // In seconds, and long because that is the type libcurl takes for CURLOPT_TIMEOUT. INT_MAX /
    // 1000 is 2147483; one second more would be 2147484000 ms, above INT_MAX (2147483647), so
    // 2147484 has to be applied as 2147483.
    long timeout_applied;
};

// GoogleTest finds this overload through the argument's type and prints the case name in failure
// messages instead of the bytes of the struct.
void PrintTo(const range_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_setting_range : public testing::TestWithParam<range_case>
{
};

TEST_P(http_setting_range, is_brought_into_what_libcurl_takes)
{
    const range_case& c = GetParam();
    test_http_server server;
    http_request request(server.url());
    request.set_timeout(c.timeout).follow_redirects(true, c.maximum_redirects);
    // In place before the verb runs, because it is the verb, not the setters above, that passes
    // the settings to libcurl.
    curl_option_recorder recorder;

    EXPECT_EQ(request.get("/").status_code(), 200);

    // Empty when the option was not set at all, so the assertion below must come before the
    // dereference.
    const std::optional<option_call> timeout = recorder.last(CURLOPT_TIMEOUT);
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->number, c.timeout_applied);
    // A value brought into range must also be accepted: one refused option of any kind fails the
    // case and is named by its number.
    for (const option_call& call : recorder.calls())
        EXPECT_EQ(call.result, CURLE_OK) << "option " << call.option;
}

// libcurl keeps a time-out as milliseconds in an int. The redirect maximum is the library's own
// count (libcurl stops at each redirect): any value is taken.
INSTANTIATE_TEST_SUITE_P(
    settings, http_setting_range,
    testing::Values(range_case{"within_range", 30, 5, 30},
                    range_case{"longest_timeout", INT_MAX / 1000, -1, INT_MAX / 1000},
                    range_case{"timeout_beyond_libcurl", INT_MAX / 1000 + 1, -2, INT_MAX / 1000},
                    range_case{"largest_values", INT_MAX, INT64_MIN, INT_MAX / 1000},
                    range_case{"largest_redirect_maximum", 1, INT64_MAX, 1}),
    [](const testing::TestParamInfo<range_case>& info) { return info.param.name; });

// One HTTP verb in a form the test can call without knowing which it is. The std::function gives
// lambdas for verbs with and without a body the same type.
struct configured_verb
{
    const char* name;
    std::function<http_response(http_request&)> call;
};

void PrintTo(const configured_verb& c, std::ostream* os)
{
    *os << c.name;
}

class http_refused_option : public testing::TestWithParam<configured_verb>
{
protected:
    // Every setting a request has, so that every option a verb sets is set.
    void configure(http_request& request)
    {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before add_mime_part names it below. The certificate and key paths
        // name files that are not created.
        std::ofstream(folder / "part.txt") << "part";
        request.add_header("X-Trace", "abc")
            .set_basic_auth("user", "secret")
            .set_timeout(5)
            .follow_redirects(true, 3)
            .set_no_signal(true)
            .set_user_agent("settings-test")
            .set_certificate_authority_bundle(folder / "ca.pem")
            .set_cert_path(folder / "client.pem")
            .set_cert_type("PEM")
            .set_key_path((folder / "key.pem").string())
            .set_key_password("key secret")
            .set_proxy(server.url())
            .add_mime_part(folder / "part.txt", "", "");
    }

    ostrana_testing::temp_dir folder;
    test_http_server server;
};

// Works in two passes. The first runs the verb once to learn which options it sets; the second
// runs it again for each of them with that option refused. An option a verb starts to set is
// covered without a list to maintain.
TEST_P(http_refused_option, fails_the_verb_with_its_code_before_anything_is_sent)
{
    // A set, because a verb may set an option more than once and one refusal run for each is
    // enough.
    std::set<CURLoption> options;
    {
        // The inner scope ends this request and its recorder before the second pass installs
        // recorders of its own. The response is ignored: what counts is the options seen.
        http_request request(server.url());
        configure(request);
        curl_option_recorder recorder;
        GetParam().call(request);
        for (const option_call& call : recorder.calls())
            options.insert(call.option);
    }
    // Guards the loop below, which would pass without checking anything if the recorder had seen
    // no options.
    ASSERT_GT(options.size(), 15u);
    // The first pass may have reached the server itself, so the final count is compared with this
    // one and not with zero.
    const std::size_t requests_before = server.requests().size();

    for (const CURLoption option : options)
    {
        // The name comes without the CURLOPT_ prefix, for instance TIMEOUT, and is expected in
        // that form in the details text.
        const std::string name = curl_easy_option_by_id(option)->name;
        SCOPED_TRACE(name);
        // A new request for each option, so that nothing left by the previous failure can
        // influence this one.
        http_request request(server.url());
        configure(request);
        curl_option_recorder recorder;
        recorder.refuse(option, CURLE_UNKNOWN_OPTION);

        const http_response response = GetParam().call(request);

        // libcurl's code arrives negated, here -48, which keeps it apart from HTTP status codes.
        EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_UNKNOWN_OPTION));
        EXPECT_EQ(response.body(), std::string(curl_easy_strerror(CURLE_UNKNOWN_OPTION)) +
                                       "\ndetails: libcurl refused the option " + name);
    }
    EXPECT_EQ(server.requests().size(), requests_before);
}

INSTANTIATE_TEST_SUITE_P(
    verbs, http_refused_option,
    testing::Values(configured_verb{"get", [](http_request& r) { return r.get("/"); }},
                    configured_verb{"head", [](http_request& r) { return r.head("/"); }},
                    configured_verb{"options", [](http_request& r) { return r.options("/"); }},
                    configured_verb{"del", [](http_request& r) { return r.del("/"); }},
                    configured_verb{"post", [](http_request& r) { return r.post("/", "body"); }},
                    configured_verb{"put", [](http_request& r) { return r.put("/", "body"); }},
                    configured_verb{"patch", [](http_request& r) { return r.patch("/", "body"); }}),
    [](const testing::TestParamInfo<configured_verb>& info) { return info.param.name; });

// A header whose value is empty or, as in the blank case, consists of spaces and tabs; both must
// go out with nothing after the colon.
struct empty_header_case
{
    const char* name;
    const char* header;
    const char* value;
};

void PrintTo(const empty_header_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_empty_header : public testing::TestWithParam<empty_header_case>
{
};

// libcurl reads "name:" as "leave this header out"; the caller asked for it sent empty.
TEST_P(http_empty_header, is_sent_empty)
{
    const empty_header_case& c = GetParam();
    test_http_server server;
    http_request request(server.url());
    // With these credentials libcurl would write an Authorization header of its own, and it writes
    // a Host header anyway. The authorization and host cases thus check that the caller's empty
    // header is sent even where libcurl has a value.
    request.add_header(c.header, c.value).set_basic_auth("Aladdin", "open sesame").set_timeout(5);

    ASSERT_EQ(request.get("/").status_code(), 200);

    const std::vector<recorded_request> received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header(c.header), "") << received[0].raw;
    // Searching the raw text proves that the line was really sent. The leading line break keeps
    // the name from matching the tail of a longer one, and the trailing one proves that not even a
    // space follows the colon.
    EXPECT_NE(received[0].raw.find("\r\n" + std::string(c.header) + ":\r\n"), std::string::npos) << received[0].raw;
}

INSTANTIATE_TEST_SUITE_P(
    headers, http_empty_header,
    testing::Values(empty_header_case{"custom", "X-Empty", ""}, empty_header_case{"blank", "X-Blank", " \t "},
                    empty_header_case{"authorization", "Authorization", ""},
                    empty_header_case{"host", "Host", ""}),
    [](const testing::TestParamInfo<empty_header_case>& info) { return info.param.name; });

} // namespace
