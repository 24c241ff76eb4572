// Credentials a server writes into a Location: libcurl sends them only to the host first
// requested, never to another one, whoever wrote them; each host receives the Authorization that
// libcurl alone sends it when it follows the same chain.
#include "redirect_test_support.h"
#include "support/libcurl_alone.h"
#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace network_testing;
using pembrix::http_request;
using pembrix::http_response;

// One redirect of a chain: credentials written into the Location and the host it names: 'A' the
// origin requested, 'B' and 'C' two other hosts, 'L' the origin's address and port under another
// name, '-' a relative Location (the same host).
struct hop
{
    const char* userinfo;
    char host;
};

struct chain_case
{
    const char* name;
    std::vector<hop> hops;
    // The Authorization the last request of the chain carries, "none" for none.
    const char* last_authorization;
};

// srvuser:srvpw, ops:w1nd and ops: in base64.
const std::string srvuser = "Basic c3J2dXNlcjpzcnZwdw==";
const std::string ops = "Basic b3BzOncxbmQ=";

const std::vector<chain_case> chains = {
    {"a foreign server names a third host", {{"", 'B'}, {"srvuser:srvpw@", 'C'}}, "none"},
    {"the origin names another host", {{"ops:w1nd@", 'C'}}, "none"},
    {"the origin names itself under another name", {{"ops:w1nd@", 'L'}}, "none"},
    {"a user without a password", {{"ops@", 'C'}}, "none"},
    {"on within the other host", {{"ops:w1nd@", 'C'}, {"", '-'}}, "none"},
    {"the other host names the origin", {{"ops:w1nd@", 'C'}, {"", 'A'}}, "none"},
    {"a foreign server names the origin", {{"", 'B'}, {"srvuser:srvpw@", 'A'}}, srvuser.c_str()},
    {"on within the origin named again", {{"", 'B'}, {"srvuser:srvpw@", 'A'}, {"", '-'}}, srvuser.c_str()},
    {"the origin names itself", {{"ops:w1nd@", 'A'}}, ops.c_str()},
};

// The servers of the chains. "/<run>/<chain>/<step>" is answered with the chain's redirect of
// that step, to "/<run>/<chain>/<step + 1>" on the host it names, or, after the last, with 200.
class credential_chains
{
public:
    credential_chains()
    {
        auto answer = [this](const recorded_request& sent) {
            int run = 0;
            std::size_t chain = 0;
            std::size_t step = 0;
            std::sscanf(sent.target.c_str(), "/%d/%zu/%zu", &run, &chain, &step);
            if (step >= chains[chain].hops.size())
                return reply().with_body("landed");
            const hop& next = chains[chain].hops[step];
            const std::string path =
                "/" + std::to_string(run) + "/" + std::to_string(chain) + "/" + std::to_string(step + 1);
            if (next.host == '-')
                return moved_to(path);
            return moved_to("http://" + std::string(next.userinfo) + authority(next.host) + path);
        };
        for (auto& server : servers)
            server = std::make_unique<test_http_server>(answer);
    }

    std::string authority(char host) const
    {
        const std::string port = std::to_string(servers[host == 'L' ? 0 : host - 'A']->port());
        return (host == 'L' ? "localhost:" : "127.0.0.1:") + port;
    }

    // What each request of the run received, in the order of the chain: "<Host> <Authorization>".
    std::vector<std::string> received(int run) const
    {
        std::vector<std::string> found;
        const std::string prefix = "/" + std::to_string(run) + "/";
        for (std::size_t step = 0; step < 8; ++step)
            for (const auto& server : servers)
                for (const recorded_request& sent : server->requests())
                    if (sent.target.starts_with(prefix) && sent.target.ends_with("/" + std::to_string(step)))
                        found.push_back(sent.header("Host").value_or("?") + " " +
                                        sent.header("Authorization").value_or("none"));
        return found;
    }

    const test_http_server& server(char host) const { return *servers[host - 'A']; }

private:
    std::unique_ptr<test_http_server> servers[3];
};

TEST(http_redirect_credentials, a_location_s_credentials_go_where_libcurl_alone_sends_them)
{
    credential_chains servers;
    int run = 0;
    for (const std::string base_userinfo : {"", "lab:secret@"})
    {
        for (std::size_t chain = 0; chain < chains.size(); ++chain)
        {
            SCOPED_TRACE(base_userinfo + " " + chains[chain].name);
            const std::string base = "http://" + base_userinfo + servers.authority('A');
            const std::string path = "/" + std::to_string(run) + "/" + std::to_string(chain) + "/0";
            http_request request(base);
            request.follow_redirects(true, 5).set_timeout(5);
            EXPECT_EQ(request.get(path).body(), "landed");
            const std::vector<std::string> by_library = servers.received(run++);

            libcurl_request same;
            same.url = base + "/" + std::to_string(run) + "/" + std::to_string(chain) + "/0";
            EXPECT_EQ(perform_with_libcurl_alone(same).code, CURLE_OK);
            const std::vector<std::string> by_libcurl = servers.received(run++);

            ASSERT_EQ(by_library.size(), chains[chain].hops.size() + 1);
            EXPECT_EQ(by_library, by_libcurl);
            const std::string& last = by_library.back();
            EXPECT_EQ(last.substr(last.find(' ') + 1), chains[chain].last_authorization);
        }
    }
}

// The caller's own headers and credentials stay with the origin as before; what the servers
// wrote reaches no other host either.
TEST(http_redirect_credentials, a_third_host_gets_neither_the_caller_s_nor_the_server_s)
{
    credential_chains servers;
    for (const std::size_t chain : {0u, 1u})
    {
        SCOPED_TRACE(chains[chain].name);
        http_request request("http://" + servers.authority('A'));
        set_origin_headers(request);
        request.follow_redirects(true, 5).set_timeout(5);
        const http_response response = request.get("/9/" + std::to_string(chain) + "/0");
        EXPECT_EQ(response.body(), "landed") << response.status_code();
    }
    const std::vector<recorded_request> third = servers.server('C').requests();
    ASSERT_EQ(third.size(), 2u);
    for (const recorded_request& sent : third)
        expect_none_of_the_origin_headers(sent);
    for (const recorded_request& sent : servers.server('A').requests())
        expect_origin_headers(sent);
}

} // namespace
