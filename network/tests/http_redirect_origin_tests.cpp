// Redirects that leave the origin of the request (another scheme, host name or port): the
// headers the caller set and the basic-auth credentials reach only the origin named; the method,
// the body, the limits and the refused schemes stay as they are for any redirect followed.
#include "redirect_watch.h"
#include "support/socket_server.h"
#include "support/test_certificates.h"
#include "support/test_http_server.h"

#include <ostrana_testing/temp_dir.h>
#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace network_testing;
using pembrix::http_request;
using pembrix::http_response;

// What the caller sets for the origin it names; none of it may reach another.
const std::vector<std::pair<std::string, std::string>> origin_headers = {
    {"X-Api-Key", "key-4711"},
    {"Proxy-Authorization", "Basic cHJveHk6c2VjcmV0"},
    {"Cookie", "session=abc"},
};
const std::vector<std::string> origin_bound_names = {"X-Api-Key", "Proxy-Authorization", "Cookie", "Authorization"};

void set_origin_headers(http_request& request)
{
    for (const auto& [name, value] : origin_headers)
        request.add_header(name, value);
    request.set_basic_auth("lab", "secret");
}

void expect_origin_headers(const recorded_request& sent)
{
    for (const auto& [name, value] : origin_headers)
        EXPECT_EQ(sent.header(name), value) << name << " to " << sent.target;
    EXPECT_EQ(sent.header("Authorization"), "Basic bGFiOnNlY3JldA==") << sent.target; // lab:secret
}

void expect_none_of_the_origin_headers(const recorded_request& sent)
{
    for (const std::string& name : origin_bound_names)
        EXPECT_FALSE(sent.header(name).has_value()) << name << " reached " << sent.target << ":\n" << sent.raw;
}

reply moved_to(const std::string& url, int status = 302)
{
    return reply().with_status(status, "Moved").with_header("Location", url).with_body("moved");
}

std::string port_text(const test_http_server& server)
{
    return std::to_string(server.port());
}

struct origin_case
{
    const char* requested;
    const char* location;
    const char* resolved;
    bool same_origin;
};

// Scheme and host name compare without regard to case, a port written out equals the scheme's
// default, credentials are no part of the origin.
TEST(http_redirect_origin, a_location_is_resolved_and_its_origin_compared_as_libcurl_reads_urls)
{
    const origin_case cases[] = {
        {"http://127.0.0.1:8080/a/b", "/x", "http://127.0.0.1:8080/x", true},
        {"http://127.0.0.1:8080/a/b", "c?q=1", "http://127.0.0.1:8080/a/c?q=1", true},
        {"http://127.0.0.1/a", "http://127.0.0.1:80/b", "http://127.0.0.1:80/b", true},
        {"HTTPS://Lab.Example.ORG/a", "https://lab.example.org:443/b", "https://lab.example.org:443/b", true},
        {"http://lab:secret@127.0.0.1:8080/a", "/b", "http://lab:secret@127.0.0.1:8080/b", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", "http://127.0.0.1:8081/a", false},
        {"http://127.0.0.1:8080/a", "//localhost:8080/a", "http://localhost:8080/a", false},
        {"https://127.0.0.1:8080/a", "http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a", false},
        {"http://127.0.0.1/a", "ftp://127.0.0.1/file", "ftp://127.0.0.1/file", false},
    };
    for (const origin_case& c : cases)
    {
        SCOPED_TRACE(std::string(c.requested) + " + " + c.location);
        const std::string resolved = pembrix::detail::resolve_location(c.requested, c.location);
        EXPECT_EQ(resolved, c.resolved);
        EXPECT_EQ(pembrix::detail::origin_of(resolved) == pembrix::detail::origin_of(c.requested), c.same_origin);
    }
    EXPECT_EQ(pembrix::detail::origin_of("not a url"), "");
}

TEST(http_redirect_origin, another_port_gets_none_of_the_origin_headers)
{
    test_http_server target;
    test_http_server origin([&target](const recorded_request&) { return moved_to(target.url() + "/landing"); });
    http_request request(origin.url());
    set_origin_headers(request);
    request.follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/start");

    EXPECT_EQ(response.status_code(), 200) << response.body();
    EXPECT_EQ(response.body(), "hello");
    EXPECT_EQ(response.redirect_count(), 1);
    // The time spent on the redirect is part of the whole.
    EXPECT_GT(response.redirect_time(), 0.0);
    EXPECT_GT(response.total_time(), response.redirect_time());
    ASSERT_EQ(origin.requests().size(), 1u);
    expect_origin_headers(origin.requests()[0]);
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0].target, "/landing");
    expect_none_of_the_origin_headers(target.requests()[0]);
    // Headers of every response still land in the one map.
    EXPECT_EQ(response.headers().at("Location"), target.url() + "/landing");
}

TEST(http_redirect_origin, another_host_name_for_the_same_address_gets_none_of_them)
{
    std::unique_ptr<test_http_server> server;
    server = std::make_unique<test_http_server>([&server](const recorded_request& sent) {
        if (sent.target == "/start")
            return moved_to("http://localhost:" + port_text(*server) + "/landing");
        return reply().with_body("landed");
    });
    http_request request(server->url());
    set_origin_headers(request);
    request.follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/start");

    EXPECT_EQ(response.status_code(), 200) << response.body();
    EXPECT_EQ(response.body(), "landed");
    const std::vector<recorded_request> received = server->requests();
    ASSERT_EQ(received.size(), 2u);
    expect_origin_headers(received[0]);
    EXPECT_EQ(received[1].header("Host"), "localhost:" + port_text(*server));
    expect_none_of_the_origin_headers(received[1]);
}

TEST(http_redirect_origin, https_to_http_sends_none_of_them_in_clear)
{
    ostrana_testing::temp_dir folder;
    test_certificate_authority authority("Network Test Authority");
    const credentials server_credentials = authority.issue("localhost", certificate_role::server);
    write_certificate(folder / "ca.pem", authority.certificate());
    test_http_server plain;
    tls_context_ptr context = make_server_context(server_credentials);
    test_http_server secure([&plain](const recorded_request&) { return moved_to(plain.url() + "/clear"); },
                            context.get());
    http_request request(secure.url());
    set_origin_headers(request);
    request.set_certificate_authority_bundle(folder / "ca.pem").follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/start");

    EXPECT_EQ(response.status_code(), 200) << response.body();
    ASSERT_EQ(secure.requests().size(), 1u);
    expect_origin_headers(secure.requests()[0]);
    ASSERT_EQ(plain.requests().size(), 1u);
    expect_none_of_the_origin_headers(plain.requests()[0]);
}

TEST(http_redirect_origin, credentials_in_the_url_stay_with_the_origin)
{
    test_http_server target;
    test_http_server origin([&target](const recorded_request&) { return moved_to(target.url() + "/landing"); });
    http_request request("http://lab:secret@127.0.0.1:" + port_text(origin));
    request.follow_redirects(true, 5).set_timeout(5);

    EXPECT_EQ(request.get("/start").status_code(), 200);

    ASSERT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(origin.requests()[0].header("Authorization"), "Basic bGFiOnNlY3JldA==");
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_FALSE(target.requests()[0].header("Authorization").has_value());
}

TEST(http_redirect_origin, redirects_within_the_origin_keep_every_header)
{
    std::unique_ptr<test_http_server> server;
    server = std::make_unique<test_http_server>([&server](const recorded_request& sent) {
        if (sent.target == "/start")
            return moved_to("/relative", 301);
        if (sent.target == "/relative")
            return moved_to(server->url() + "/absolute", 307);
        return reply().with_body("landed");
    });
    http_request request(server->url());
    set_origin_headers(request);
    request.follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/start");

    EXPECT_EQ(response.body(), "landed");
    EXPECT_EQ(response.redirect_count(), 2);
    const std::vector<recorded_request> received = server->requests();
    ASSERT_EQ(received.size(), 3u);
    for (const recorded_request& sent : received)
        expect_origin_headers(sent);
}

TEST(http_redirect_origin, once_left_the_origin_gets_none_of_them_back)
{
    std::unique_ptr<test_http_server> origin;
    test_http_server elsewhere([&origin](const recorded_request&) { return moved_to(origin->url() + "/back"); });
    origin = std::make_unique<test_http_server>([&elsewhere](const recorded_request& sent) {
        if (sent.target == "/start")
            return moved_to(elsewhere.url() + "/away");
        return reply().with_body("back home");
    });
    http_request request(origin->url());
    set_origin_headers(request);
    request.follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/start");

    EXPECT_EQ(response.body(), "back home");
    EXPECT_EQ(response.redirect_count(), 2);
    const std::vector<recorded_request> home = origin->requests();
    ASSERT_EQ(home.size(), 2u);
    expect_origin_headers(home[0]);
    // Sent where another server chose: the caller did not name that request.
    expect_none_of_the_origin_headers(home[1]);
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    expect_none_of_the_origin_headers(elsewhere.requests()[0]);
}

// "/hop/N" on the origin redirects to "/hop/N" on the target, where each hop redirects to
// "/hop/N-1" until "/hop/0" answers.
class http_redirect_origin_limits : public testing::Test
{
protected:
    test_http_server target{[](const recorded_request& sent) {
        const int left = std::stoi(sent.target.substr(5));
        if (left == 0)
            return reply().with_body("landed");
        return moved_to("/hop/" + std::to_string(left - 1));
    }};
    test_http_server origin{[this](const recorded_request& sent) { return moved_to(target.url() + sent.target); }};
};

TEST_F(http_redirect_origin_limits, count_every_redirect_of_the_chain)
{
    http_request request(origin.url());
    request.add_header("X-Api-Key", "key").follow_redirects(true, 3).set_timeout(5);
    const http_response response = request.get("/hop/2");
    EXPECT_EQ(response.status_code(), 200) << response.body();
    EXPECT_EQ(response.body(), "landed");
    EXPECT_EQ(response.redirect_count(), 3);
    EXPECT_EQ(target.requests().size(), 3u);
}

TEST_F(http_redirect_origin_limits, fail_beyond_the_maximum_across_the_change_of_origin)
{
    for (const int maximum : {0, 1, 2})
    {
        SCOPED_TRACE(maximum);
        const std::size_t before = target.requests().size();
        http_request request(origin.url());
        request.add_header("X-Api-Key", "key").follow_redirects(true, maximum).set_timeout(5);
        const http_response response = request.get("/hop/2");
        EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_TOO_MANY_REDIRECTS)) << response.body();
        EXPECT_EQ(response.body(), std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)) + "\ndetails: Maximum (" +
                                       std::to_string(maximum) + ") redirects followed");
        EXPECT_EQ(target.requests().size() - before, static_cast<std::size_t>(maximum));
    }
}

TEST(http_redirect_origin, the_time_out_covers_the_whole_chain)
{
    // Each step alone ends within the time-out; the two together do not.
    test_http_server slow([](const recorded_request&) { return reply().with_body("late").after(1200ms); });
    test_http_server origin(
        [&slow](const recorded_request&) { return moved_to(slow.url() + "/slow").after(1500ms); });
    http_request request(origin.url());
    request.add_header("X-Api-Key", "key").follow_redirects(true, 5).set_timeout(2);
    const http_response response = request.get("/start");
    EXPECT_EQ(response.status_code(), 28);
    EXPECT_EQ(response.body(), "Operation Timeout.");
}

TEST(http_redirect_origin, a_scheme_other_than_http_after_the_change_is_refused)
{
    int connections = 0;
    std::mutex mutex;
    socket_server ftp([&](int) {
        std::lock_guard lock(mutex);
        ++connections;
    });
    test_http_server elsewhere([&ftp](const recorded_request&) {
        return moved_to("ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/file");
    });
    test_http_server origin([&elsewhere](const recorded_request&) { return moved_to(elsewhere.url() + "/away"); });
    http_request request(origin.url());
    request.add_header("X-Api-Key", "key").follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/start");

    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_UNSUPPORTED_PROTOCOL)) << response.body();
    EXPECT_EQ(elsewhere.requests().size(), 1u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(connections, 0);
}

// The method and body a redirect leads to are those libcurl gives a redirect within the origin:
// each case runs once within the origin (libcurl following) and once to another port, and the
// two requests that reach "/landing" must agree.
struct method_case
{
    const char* name;
    std::function<http_response(http_request&)> send;
};

void PrintTo(const method_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_redirect_origin_method : public testing::TestWithParam<std::tuple<method_case, int>>
{
protected:
    void SetUp() override
    {
        std::ofstream(folder / "trial.txt", std::ios::binary) << "heel strike\r\n--x\r\n" << std::string(70000, 'm');
    }

    // What reaches "/landing" when the first request is redirected there with the status.
    recorded_request landing(bool another_origin)
    {
        const auto& [c, status] = GetParam();
        test_http_server target;
        std::unique_ptr<test_http_server> origin;
        origin = std::make_unique<test_http_server>([&, status = status](const recorded_request& sent) {
            if (sent.target == "/landing")
                return answer_hello(sent);
            return moved_to((another_origin ? target.url() : origin->url()) + "/landing", status);
        });
        http_request request(origin->url());
        request.add_header("X-Api-Key", "key").follow_redirects(true, 5).set_timeout(10);
        if (std::string(c.name) == "post_multipart")
            request.add_mime_part(folder / "trial.txt", "", "");
        const http_response response = c.send(request);
        EXPECT_EQ(response.status_code(), 200) << response.body();
        EXPECT_EQ(response.redirect_count(), 1);
        const std::vector<recorded_request> received = (another_origin ? target : *origin).requests();
        EXPECT_FALSE(received.empty());
        return received.empty() ? recorded_request() : received.back();
    }

    ostrana_testing::temp_dir folder;
};

TEST_P(http_redirect_origin_method, is_the_one_a_redirect_within_the_origin_gives)
{
    const recorded_request within = landing(false);
    const recorded_request elsewhere = landing(true);
    EXPECT_EQ(within.target, "/landing");
    EXPECT_EQ(elsewhere.target, "/landing");
    EXPECT_EQ(elsewhere.method, within.method);
    EXPECT_EQ(elsewhere.header("Content-Length"), within.header("Content-Length"));
    EXPECT_EQ(elsewhere.header("Transfer-Encoding"), within.header("Transfer-Encoding"));
    // Multipart boundaries are random: the bodies agree once each boundary is taken out.
    auto without_boundary = [](const recorded_request& sent) {
        std::string body = sent.body;
        const std::string type = sent.header("Content-Type").value_or("");
        const std::size_t at = type.find("boundary=");
        if (at == std::string::npos)
            return body;
        const std::string boundary = type.substr(at + 9);
        for (std::size_t found = body.find(boundary); found != std::string::npos; found = body.find(boundary, found))
            body.replace(found, boundary.size(), "<boundary>");
        return body;
    };
    EXPECT_TRUE(without_boundary(elsewhere) == without_boundary(within))
        << elsewhere.body.size() << " bytes against " << within.body.size();
    expect_none_of_the_origin_headers(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    verbs, http_redirect_origin_method,
    testing::Combine(
        testing::Values(method_case{"get", [](http_request& r) { return r.get("/start"); }},
                        method_case{"head", [](http_request& r) { return r.head("/start"); }},
                        method_case{"options", [](http_request& r) { return r.options("/start"); }},
                        method_case{"del", [](http_request& r) { return r.del("/start"); }},
                        method_case{"post", [](http_request& r) { return r.post("/start", "fz=812.5"); }},
                        method_case{"post_multipart", [](http_request& r) { return r.post("/start", ""); }},
                        method_case{"put", [](http_request& r) { return r.put("/start", "put body"); }},
                        method_case{"patch", [](http_request& r) { return r.patch("/start", "patch body"); }}),
        testing::Values(301, 302, 303, 307, 308)),
    [](const testing::TestParamInfo<std::tuple<method_case, int>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });

} // namespace
