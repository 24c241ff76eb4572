// Redirects that leave the origin of the request (another scheme, host name or port): the
// headers the caller set and the basic-auth credentials reach only the origin named; the limits
// and the refused schemes stay as they are for any redirect followed.
#include "redirect_target.h"
#include "redirect_test_support.h"
#include "support/libcurl_alone.h"
#include "support/socket_server.h"
#include "support/test_certificates.h"
#include "support/test_http_server.h"

#include <ostrana_testing/temp_dir.h>
#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace network_testing;
using pembrix::http_request;
using pembrix::http_response;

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
// default, credentials are no part of the origin; within it, a target keeps the user name and
// password it does not name itself, and outside it loses those it names.
TEST(http_redirect_origin, a_location_is_resolved_and_its_origin_compared_as_libcurl_reads_urls)
{
    const origin_case cases[] = {
        {"http://127.0.0.1:8080/a/b", "/x", "http://127.0.0.1:8080/x", true},
        {"http://127.0.0.1:8080/a/b", "c?q=1", "http://127.0.0.1:8080/a/c?q=1", true},
        {"http://127.0.0.1/a", "http://127.0.0.1:80/b", "http://127.0.0.1:80/b", true},
        {"HTTPS://Lab.Example.ORG/a", "https://lab.example.org:443/b", "https://lab.example.org:443/b", true},
        {"http://lab:secret@127.0.0.1:8080/a", "/b", "http://lab:secret@127.0.0.1:8080/b", true},
        {"http://lab:secret@127.0.0.1:8080/a", "http://127.0.0.1:8080/b", "http://lab:secret@127.0.0.1:8080/b", true},
        {"http://lab:secret@127.0.0.1:8080/a", "http://u2@127.0.0.1:8080/b", "http://u2:secret@127.0.0.1:8080/b", true},
        {"http://lab:secret@127.0.0.1:8080/a", "http://127.0.0.1:8081/b", "http://127.0.0.1:8081/b", false},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", "http://127.0.0.1:8081/a", false},
        {"http://127.0.0.1:8080/a", "http://ops:w1nd@127.0.0.1:8081/b", "http://127.0.0.1:8081/b", false},
        {"http://lab:secret@127.0.0.1:8080/a", "http://ops@localhost:8080/b", "http://localhost:8080/b", false},
        {"http://127.0.0.1:8080/a", "//localhost:8080/a", "http://localhost:8080/a", false},
        {"https://127.0.0.1:8080/a", "http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a", false},
        {"http://127.0.0.1/a", "ftp://127.0.0.1/file", "ftp://127.0.0.1/file", false},
        // Without a scheme libcurl requests http.
        {"127.0.0.1:8080/x", "/y", "http://127.0.0.1:8080/y", true},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8081/y", "http://127.0.0.1:8081/y", false},
        // A space, which libcurl's CURLINFO_REDIRECT_URL leaves in when it names the target.
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b c", "http://127.0.0.1:8080/b%20c", true},
    };
    for (const origin_case& c : cases)
    {
        SCOPED_TRACE(std::string(c.requested) + " + " + c.location);
        const pembrix::detail::redirect_target target =
            pembrix::detail::resolve_redirect(c.requested, c.location, pembrix::detail::origin_of(c.requested));
        EXPECT_EQ(target.url, c.resolved);
        EXPECT_EQ(target.within_origin, c.same_origin);
    }
    // From another host, a target at the origin keeps what it names, and there is nothing else
    // to keep; one at another host keeps nothing.
    const std::string origin = "http://127.0.0.1:8080";
    const pembrix::detail::redirect_target back =
        pembrix::detail::resolve_redirect("http://127.0.0.1:8081/x", "http://u:p@127.0.0.1:8080/y", origin);
    EXPECT_EQ(back.url, "http://u:p@127.0.0.1:8080/y");
    EXPECT_TRUE(back.within_origin);
    const pembrix::detail::redirect_target onward =
        pembrix::detail::resolve_redirect("http://127.0.0.1:8081/x", "http://u:p@127.0.0.1:8082/y", origin);
    EXPECT_EQ(onward.url, "http://127.0.0.1:8082/y");
    EXPECT_FALSE(onward.within_origin);
    EXPECT_EQ(pembrix::detail::origin_of("not a url"), "");
    EXPECT_EQ(pembrix::detail::origin_of("127.0.0.1:8080/x"), "http://127.0.0.1:8080");

    // A target libcurl cannot parse fails as libcurl fails it.
    const pembrix::detail::redirect_target refused =
        pembrix::detail::resolve_redirect("http://127.0.0.1:8080/a", "http://[::1", "http://127.0.0.1:8080");
    EXPECT_EQ(refused.url, "");
    EXPECT_EQ(refused.refusal, CURLE_URL_MALFORMAT);
    EXPECT_EQ(refused.details, "The redirect target URL could not be parsed: Bad IPv6 address");
}

// libcurl takes a base URL without a scheme as http: its origin is that, and a redirect within
// it keeps every header and the credentials.
TEST(http_redirect_origin, a_base_url_without_a_scheme_has_the_origin_libcurl_requests)
{
    std::unique_ptr<test_http_server> server;
    server = std::make_unique<test_http_server>([&server](const recorded_request& sent) {
        if (sent.target == "/start")
            return moved_to(server->url() + "/landing");
        return reply().with_body("landed");
    });
    http_request request("127.0.0.1:" + port_text(*server));
    set_origin_headers(request);
    request.follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/start");

    EXPECT_EQ(response.body(), "landed") << response.status_code();
    const std::vector<recorded_request> received = server->requests();
    ASSERT_EQ(received.size(), 2u);
    for (const recorded_request& sent : received)
        expect_origin_headers(sent);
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

// libcurl keeps a user name and a password written in the URL on each redirect within the
// origin whose target names none, each on its own; one the target names replaces it.
TEST(http_redirect_origin, credentials_in_the_url_are_kept_within_the_origin_as_libcurl_keeps_them)
{
    const std::vector<std::string> userinfos = {"", "lab:secret@", "lab@", ":secret@"};
    const std::vector<std::string> targets = {"", "u2:p2@", "u2@", ":p2@"};
    std::unique_ptr<test_http_server> server;
    server = std::make_unique<test_http_server>([&](const recorded_request& sent) {
        if (!sent.target.starts_with("/start/"))
            return reply().with_body("landed");
        const std::string given = targets[std::stoul(sent.target.substr(7))];
        return moved_to("http://" + given + "127.0.0.1:" + port_text(*server) + "/landing" + sent.target.substr(6));
    });
    // The Authorization header of each request whose target starts so.
    auto authorizations = [&server](const std::string& prefix) {
        std::vector<std::string> found;
        for (const recorded_request& sent : server->requests())
            if (sent.target.starts_with(prefix))
                found.push_back(sent.header("Authorization").value_or("none"));
        return found;
    };
    int run = 0;
    for (const std::string& userinfo : userinfos)
    {
        for (std::size_t target = 0; target < targets.size(); ++target)
        {
            SCOPED_TRACE(userinfo + " then " + targets[target]);
            const std::string base = "http://" + userinfo + "127.0.0.1:" + port_text(*server);
            const std::string path = "/start/" + std::to_string(target) + "/" + std::to_string(run++);
            http_request request(base);
            request.follow_redirects(true, 5).set_timeout(5);
            EXPECT_EQ(request.get(path).body(), "landed");
            const std::vector<std::string> by_library = authorizations(path);
            const std::vector<std::string> landed_by_library = authorizations("/landing" + path.substr(6));

            const std::string repeated = "/start/" + std::to_string(target) + "/" + std::to_string(run++);
            network_testing::libcurl_request same;
            same.url = base + repeated;
            EXPECT_EQ(network_testing::perform_with_libcurl_alone(same).code, CURLE_OK);
            EXPECT_EQ(by_library, authorizations(repeated));
            EXPECT_EQ(landed_by_library, authorizations("/landing" + repeated.substr(6)));
        }
    }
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

} // namespace
