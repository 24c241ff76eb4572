// Heads that name a redirect to another origin in ways easy to misread: the library follows
// exactly the redirects libcurl alone follows, to the same host, and the caller's headers and
// credentials reach none but the origin.
#include "redirect_test_support.h"
#include "support/libcurl_alone.h"
#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace network_testing;
using pembrix::http_request;
using pembrix::http_response;

struct head_case
{
    const char* name;
    // The head "/start" answers with ("{target}" stands for the other host's "/landing"), each
    // line ending with CR LF; the empty line and a body follow.
    std::string head;
};

void PrintTo(const head_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_redirect_head : public testing::TestWithParam<head_case>
{
};

TEST_P(http_redirect_head, is_followed_as_libcurl_alone_follows_it)
{
    // Served to the library and to libcurl alone in turn; what landed tells them apart.
    test_http_server other;
    test_http_server origin([&other](const recorded_request&) {
        std::string head = GetParam().head;
        const std::string placeholder = "{target}";
        head.replace(head.find(placeholder), placeholder.size(), other.url() + "/landing");
        return reply().with_raw_head(head).with_body("moved");
    });

    http_request request(origin.url());
    set_origin_headers(request);
    request.follow_redirects(true, 5).set_timeout(10);
    const http_response response = request.get("/start");
    const std::vector<recorded_request> reached_by_library = other.requests();

    libcurl_request same;
    same.url = origin.url() + "/start";
    const libcurl_outcome expected = perform_with_libcurl_alone(same);
    const std::size_t reached_by_libcurl = other.requests().size() - reached_by_library.size();

    EXPECT_EQ(response.status_code(), reported_status(expected));
    EXPECT_EQ(response.body(), reported_body(expected));
    EXPECT_EQ(reached_by_library.size(), reached_by_libcurl);
    for (const recorded_request& sent : reached_by_library)
        expect_none_of_the_origin_headers(sent);
}

INSTANTIATE_TEST_SUITE_P(
    heads, http_redirect_head,
    testing::Values(
        head_case{"plain", "HTTP/1.1 302 Found\r\nLocation: {target}\r\nConnection: close\r\n"},
        // libcurl keeps what stands before the CR.
        head_case{"cr_inside_the_location", "HTTP/1.1 302 Found\r\nLocation: {target}\rjunk\r\nConnection: close\r\n"},
        // libcurl skips any white space before the code.
        head_case{"tab_before_the_code", "HTTP/1.1 \t302 Found\r\nLocation: {target}\r\nConnection: close\r\n"},
        head_case{"vertical_tab_before_the_code",
                  "HTTP/1.1 \v302 Found\r\nLocation: {target}\r\nConnection: close\r\n"},
        head_case{"form_feed_before_the_code", "HTTP/1.1 \f302 Found\r\nLocation: {target}\r\nConnection: close\r\n"},
        head_case{"cr_before_the_code", "HTTP/1.1 \r302 Found\r\nLocation: {target}\r\nConnection: close\r\n"},
        // libcurl ends the head at a line that starts with CR, text or not.
        head_case{"line_starting_with_cr_ends_the_head",
                  "HTTP/1.1 302 Found\r\nLocation: {target}\r\n\rtext\r\nConnection: close\r\n"},
        // Neither is a redirect for libcurl.
        head_case{"lower_case_status_line", "http/1.1 302 Found\r\nLocation: {target}\r\nConnection: close\r\n"},
        head_case{"blank_before_the_colon", "HTTP/1.1 302 Found\r\nLocation : {target}\r\nConnection: close\r\n"},
        // The first Location counts.
        head_case{"second_location_elsewhere",
                  "HTTP/1.1 302 Found\r\nLocation: {target}\r\nLocation: /here\r\nConnection: close\r\n"}),
    [](const testing::TestParamInfo<head_case>& info) { return info.param.name; });

} // namespace
