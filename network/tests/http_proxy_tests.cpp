// Proxies: a bare host and port is an HTTP proxy, a text starting with "http" in any case or
// naming a scheme is used as given, and transfers tunnel through the proxy with CONNECT; a proxy
// that refuses the tunnel fails the transfer, whatever its answer says.
#include "support/libcurl_alone.h"
#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using network_testing::recorded_request;
using network_testing::reply;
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

// The proxy's answer to CONNECT is no reply of the origin: a 307 pointing elsewhere is a refusal
// to tunnel, as for libcurl alone, and nothing goes to the host it names, though the proxy would
// tunnel there.
TEST(http_proxy_refusal, a_redirect_answering_connect_fails_the_transfer_as_with_libcurl_alone)
{
    const std::string refused_authority = "127.0.0.1:9";
    const std::string elsewhere = "127.0.0.1:10";
    test_http_server proxy([&](const recorded_request& sent) {
        if (sent.method == "CONNECT" && sent.target == refused_authority)
            return reply()
                .with_status(307, "Temporary Redirect")
                .with_header("Location", "http://" + elsewhere + "/collect")
                .with_body("moved");
        return network_testing::answer_hello(sent); // tunnels, and answers what comes through
    });
    const std::string proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
    for (const std::string scheme : {"http", "https"})
    {
        SCOPED_TRACE(scheme);
        const std::string url = scheme + "://" + refused_authority + "/login";
        http_request request(url);
        request.set_proxy(proxy_address).follow_redirects(true, 5).set_timeout(5).add_header("X-Api-Key", "key");

        const http_response response = request.post("user=lab&password=s3cret");
        const std::vector<recorded_request> received = proxy.requests();

        network_testing::libcurl_request same;
        same.method = "POST";
        same.url = url;
        same.body = "user=lab&password=s3cret";
        same.proxy = "http://" + proxy_address;
        const network_testing::libcurl_outcome expected = network_testing::perform_with_libcurl_alone(same);
        EXPECT_EQ(expected.code, CURLE_RECV_ERROR);
        EXPECT_EQ(response.status_code(), network_testing::reported_status(expected));
        EXPECT_EQ(response.body(), network_testing::reported_body(expected));
        EXPECT_EQ(response.body(),
                  std::string(curl_easy_strerror(CURLE_RECV_ERROR)) + "\ndetails: CONNECT tunnel failed, response 307");
        // The CONNECT that was refused, and nothing after it.
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back().method, "CONNECT");
        EXPECT_EQ(received.back().target, refused_authority);
        for (const recorded_request& sent : received)
            EXPECT_NE(sent.target, elsewhere) << sent.method;
    }
    EXPECT_EQ(proxy.requests().size(), 4u); // two CONNECTs each: the library's and libcurl's
}

} // namespace
