// Proxies: a bare host and port is an HTTP proxy, a text starting with "http" in any case or
// naming a scheme is used as given, and transfers tunnel through the proxy with CONNECT.
#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using network_testing::recorded_request;
using network_testing::test_http_server;
using pembrix::http_request;
using pembrix::http_response;

struct proxy_case
{
    const char* name;
    // Turns "127.0.0.1:port" into the text given to set_proxy.
    std::string (*spell)(const std::string& address);
};

void PrintTo(const proxy_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_proxy : public testing::TestWithParam<proxy_case>
{
};

TEST_P(http_proxy, tunnels_the_request_through_the_proxy)
{
    test_http_server proxy;
    test_http_server target; // never contacted directly
    const std::string target_authority = "127.0.0.1:" + std::to_string(target.port());
    http_request request("http://" + target_authority + "/api");
    request.set_proxy(GetParam().spell("127.0.0.1:" + std::to_string(proxy.port()))).set_timeout(5);

    const http_response response = request.get("/status");

    EXPECT_EQ(response.status_code(), 200) << response.body();
    EXPECT_EQ(response.body(), "hello");
    const std::vector<recorded_request> received = proxy.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "CONNECT");
    EXPECT_EQ(received[0].target, target_authority);
    EXPECT_EQ(received[1].method, "GET");
    EXPECT_EQ(received[1].target, "/api/status");
    EXPECT_TRUE(target.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    spellings, http_proxy,
    testing::Values(proxy_case{"host_and_port", [](const std::string& a) { return a; }},
                    proxy_case{"http_scheme", [](const std::string& a) { return "http://" + a; }},
                    proxy_case{"mixed_case_scheme", [](const std::string& a) { return "HtTp://" + a; }}),
    [](const testing::TestParamInfo<proxy_case>& info) { return info.param.name; });

TEST(http_proxy_scheme, a_socks_proxy_is_used_as_given)
{
    test_http_server proxy; // records the SOCKS greeting and hangs up
    http_request request("http://127.0.0.1:9/");
    request.set_proxy("socks5://127.0.0.1:" + std::to_string(proxy.port())).set_timeout(2);

    const http_response response = request.get("");

    EXPECT_LT(response.status_code(), 0);
    const std::vector<recorded_request> received = proxy.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].not_http);
    ASSERT_FALSE(received[0].raw.empty());
    EXPECT_EQ(received[0].raw[0], '\x05'); // SOCKS version 5
}

} // namespace
