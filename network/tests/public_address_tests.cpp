// The public address: the echo service's body on 200, "0.0.0.0" on anything else.
#include "support/socket_server.h"
#include "support/test_http_server.h"

#include <pembrix/system_network.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using network_testing::recorded_request;
using network_testing::refusing_port;
using network_testing::reply;
using network_testing::test_http_server;

TEST(public_ip_address, is_the_body_of_a_200_answer_unchanged)
{
    test_http_server echo([](const recorded_request&) { return reply().with_body("203.0.113.7\n"); });
    EXPECT_EQ(pembrix::system_network().public_ip_address(echo.url(), 2), "203.0.113.7\n");
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].method, "GET");
    EXPECT_EQ(echo.requests()[0].target, "/");
}

class public_ip_address_unknown : public testing::TestWithParam<int>
{
};

TEST_P(public_ip_address_unknown, for_any_other_status)
{
    const int status = GetParam();
    test_http_server echo([status](const recorded_request&) {
        return reply().with_status(status, "Other").with_body(status == 204 ? "" : "203.0.113.7");
    });
    EXPECT_EQ(pembrix::system_network().public_ip_address(echo.url(), 2), "0.0.0.0");
}

INSTANTIATE_TEST_SUITE_P(statuses, public_ip_address_unknown, testing::Values(204, 201, 404, 500));

TEST(public_ip_address, is_unknown_after_a_time_out)
{
    // The reply comes after 5 seconds and the call allows 1, so the time-out strikes first.
    test_http_server echo([](const recorded_request&) { return reply().with_body("203.0.113.7").after(5s); });
    EXPECT_EQ(pembrix::system_network().public_ip_address(echo.url(), 1), "0.0.0.0");
}

TEST(public_ip_address, is_unknown_when_the_connection_is_refused)
{
    // Must stay alive during the call: it holds the port, so no other process can start listening
    // there.
    refusing_port closed;
    EXPECT_EQ(pembrix::system_network().public_ip_address("http://127.0.0.1:" + std::to_string(closed.port()), 2),
              "0.0.0.0");
}

} // namespace
