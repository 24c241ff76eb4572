// Responses: a fresh one, copies that carry the message but not the timings, moves, and the
// parsing of single header lines.
#include "support/test_http_server.h"
#include "transfer_callbacks.h"

#include <pembrix/http_request.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using network_testing::recorded_request;
using network_testing::reply;
using network_testing::test_http_server;
using pembrix::http_response;

void expect_fresh(const http_response& response)
{
    EXPECT_EQ(response.status_code(), -1);
    EXPECT_EQ(response.body(), "");
    EXPECT_TRUE(response.headers().empty());
    EXPECT_EQ(response.total_time(), 0.0);
    EXPECT_EQ(response.name_lookup_time(), 0.0);
    EXPECT_EQ(response.connect_time(), 0.0);
    EXPECT_EQ(response.app_connect_time(), 0.0);
    EXPECT_EQ(response.pre_transfer_time(), 0.0);
    EXPECT_EQ(response.start_transfer_time(), 0.0);
    EXPECT_EQ(response.redirect_time(), 0.0);
    EXPECT_EQ(response.redirect_count(), 0);
}

class http_response_copies : public testing::Test
{
protected:
    // Two completed transfers, so that both carry timings.
    void SetUp() override
    {
        pembrix::http_request request(server.url());
        first = request.get("/first");
        second = request.get("/second");
        ASSERT_GT(first.total_time(), 0.0);
        ASSERT_GT(second.total_time(), 0.0);
    }

    test_http_server server{[](const recorded_request& request) {
        return reply().with_header("X-Target", request.target).with_body("body of " + request.target).after(5ms);
    }};
    http_response first;
    http_response second;
};

TEST(http_response, starts_fresh)
{
    expect_fresh(http_response());
}

TEST_F(http_response_copies, a_copy_has_the_message_and_no_timings)
{
    const http_response copy(first);
    EXPECT_EQ(copy.status_code(), 200);
    EXPECT_EQ(copy.body(), "body of /first");
    EXPECT_EQ(copy.headers(), first.headers());
    EXPECT_EQ(copy.total_time(), 0.0);
    EXPECT_EQ(copy.start_transfer_time(), 0.0);
    EXPECT_EQ(copy.redirect_count(), 0);
}

TEST_F(http_response_copies, copy_assignment_keeps_the_target_timings)
{
    const double total = first.total_time();
    const double start_transfer = first.start_transfer_time();
    first = second;
    EXPECT_EQ(first.body(), "body of /second");
    EXPECT_EQ(first.headers().at("X-Target"), "/second");
    EXPECT_EQ(first.total_time(), total);
    EXPECT_EQ(first.start_transfer_time(), start_transfer);

    const http_response& same = first;
    first = same; // self-assignment changes nothing
    EXPECT_EQ(first.body(), "body of /second");
}

TEST_F(http_response_copies, a_move_takes_everything_and_leaves_a_fresh_response)
{
    const double total = first.total_time();
    http_response moved(std::move(first));
    EXPECT_EQ(moved.body(), "body of /first");
    EXPECT_EQ(moved.total_time(), total);
    expect_fresh(first); // NOLINT(bugprone-use-after-move): reads as fresh by design

    http_response assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.total_time(), total);
    expect_fresh(moved); // NOLINT(bugprone-use-after-move)

    // A moved-from response can be assigned again.
    moved = second;
    EXPECT_EQ(moved.body(), "body of /second");
    EXPECT_EQ(moved.total_time(), 0.0);
}

struct header_line_case
{
    const char* label;
    const char* line;
    const char* name;
    const char* value;
};

void PrintTo(const header_line_case& c, std::ostream* os)
{
    *os << c.label;
}

class header_line : public testing::TestWithParam<header_line_case>
{
};

TEST_P(header_line, is_stored_trimmed)
{
    std::unordered_map<std::string, std::string> headers;
    pembrix::detail::store_header_line(GetParam().line, headers);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers.begin()->first, GetParam().name);
    EXPECT_EQ(headers.begin()->second, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    lines, header_line,
    testing::Values(header_line_case{"plain", "Content-Type: text/plain\r\n", "Content-Type", "text/plain"},
                    header_line_case{"padded", " \t X-Padded \t :  spaced value \t\r\n", "X-Padded", "spaced value"},
                    header_line_case{"colons_in_value", "X-Colons: a: b\r\n", "X-Colons", "a: b"},
                    header_line_case{"empty_value", "X-Empty:\r\n", "X-Empty", ""},
                    header_line_case{"status_line", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK", "present"},
                    header_line_case{"end_of_head", "\r\n", "", "present"}),
    [](const testing::TestParamInfo<header_line_case>& info) { return info.param.label; });

TEST(header_line, a_repeated_name_keeps_its_first_value)
{
    std::unordered_map<std::string, std::string> headers;
    pembrix::detail::store_header_line("Set-Cookie: a=1\r\n", headers);
    pembrix::detail::store_header_line("Set-Cookie: b=2\r\n", headers);
    pembrix::detail::store_header_line("set-cookie: c=3\r\n", headers); // names compare exactly
    EXPECT_EQ(headers.at("Set-Cookie"), "a=1");
    EXPECT_EQ(headers.at("set-cookie"), "c=3");
}

} // namespace
