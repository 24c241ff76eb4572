// A redirect loop followed without a maximum and without a time-out: libcurl's bound on the
// response heads of a transfer covers the whole chain, so the loop ends where libcurl alone ends
// it, with its code and text, and the headers gathered along the chain stay within that bound.
#include "redirect_test_support.h"
#include "support/libcurl_alone.h"
#include "support/test_http_server.h"

#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

namespace {

using namespace network_testing;
using pembrix::http_request;
using pembrix::http_response;

// libcurl's bound on the response heads of one transfer, 300 KiB.
constexpr std::size_t head_bound = 300 * 1024;

struct loop_case
{
    const char* name;
    // Each redirect also carries a header of this many bytes of value...
    std::size_t filler = 0;
    // ... named "X-U-<N>" for the N-th redirect (a new name each time) or "X-Fill" for all.
    bool distinct_names = false;
    bool through_proxy = false;
    // The server stops redirecting after this many requests (an escape, never reached while the
    // bound holds).
    int escape_after = 0;
    // The escape's body is chunked and followed by this many trailer lines of 2,000 bytes.
    int trailer_lines = 0;
    // Each redirect's body is chunked and followed by this many trailer lines of 1,000 bytes,
    // named "X-R-<N>-<line>" for the N-th redirect.
    int redirect_trailer_lines = 0;
};

void PrintTo(const loop_case& c, std::ostream* os)
{
    *os << c.name;
}

// "/loop/N" redirects with 302 to "/loop/N+1", each reply with the case's filler header, until
// the escape answers 200.
reply loop_answer(const loop_case& c, const recorded_request& sent)
{
    if (sent.method == "CONNECT")
        return reply();
    const int step = std::stoi(sent.target.substr(sent.target.rfind('/') + 1));
    if (step >= c.escape_after && c.trailer_lines == 0)
        return reply().with_body("escaped");
    if (step >= c.escape_after)
    {
        std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                              "7\r\nescaped\r\n0\r\n";
        for (int line = 0; line < c.trailer_lines; ++line)
            chunked += "X-T-" + std::to_string(line) + ": " + std::string(1992, 't') + "\r\n";
        return reply().with_raw_reply(chunked + "\r\n");
    }
    const std::string next = "/loop/" + std::to_string(step + 1);
    const std::string filler_name = c.distinct_names ? "X-U-" + std::to_string(step) : "X-Fill";
    if (c.redirect_trailer_lines > 0)
    {
        // Kept open: libcurl then reads the reply to its end, trailers included, to use the
        // connection again (it stops after the head of a redirect on a connection that closes).
        std::string chunked = "HTTP/1.1 302 Moved\r\nLocation: " + next + "\r\nTransfer-Encoding: chunked\r\n";
        if (c.filler > 0)
            chunked += filler_name + ": " + std::string(c.filler, 'u') + "\r\n";
        chunked += "\r\n5\r\nmoved\r\n0\r\n";
        for (int line = 0; line < c.redirect_trailer_lines; ++line)
        {
            const std::string name = "X-R-" + std::to_string(step) + "-" + std::to_string(line);
            chunked += name + ": " + std::string(1000 - name.size() - 4, 'r') + "\r\n";
        }
        return reply().with_raw_reply(chunked + "\r\n").kept_open();
    }
    reply answer = moved_to(next);
    if (c.filler > 0)
        answer.with_header(filler_name, std::string(c.filler, 'u'));
    return answer;
}

// The names of the trailers of followed redirects among the headers.
std::size_t redirect_trailer_names(const http_response& response)
{
    std::size_t found = 0;
    for (const auto& header : response.headers())
        found += header.first.starts_with("X-R-") ? 1 : 0;
    return found;
}

// One run of the loop on a server of its own: the response, and the requests that reached it
// (CONNECT requests not counted).
struct loop_run
{
    std::int64_t status = 0;
    std::string body;
    std::size_t requests = 0;
};

template <typename Perform>
loop_run run_loop(const loop_case& c, Perform perform)
{
    test_http_server server([&c](const recorded_request& sent) { return loop_answer(c, sent); });
    loop_run run;
    std::tie(run.status, run.body) = perform(server.url(), c.through_proxy ? server.url() : std::string());
    for (const recorded_request& sent : server.requests())
        run.requests += sent.method == "CONNECT" ? 0 : 1;
    return run;
}

// libcurl alone following the loop from "/loop/0" without a maximum or a time-out.
libcurl_outcome loop_with_libcurl_alone(const std::string& url, const std::string& proxy = {})
{
    libcurl_request same;
    same.url = url + "/loop/0";
    same.maximum_redirects = -1;
    same.timeout = 0;
    same.proxy = proxy;
    return perform_with_libcurl_alone(same);
}

// The number N of libcurl's text "... Too large response headers: N > 307200".
std::size_t reported_head_bytes(const std::string& body)
{
    const std::string marker = "Too large response headers: ";
    const std::size_t at = body.find(marker);
    return at == std::string::npos ? 0 : std::stoul(body.substr(at + marker.size()));
}

class http_redirect_bound : public testing::TestWithParam<loop_case>
{
};

TEST_P(http_redirect_bound, a_loop_without_a_maximum_ends_where_libcurl_alone_ends_it)
{
    const loop_case& c = GetParam();
    std::unique_ptr<http_response> held;
    const loop_run by_library = run_loop(c, [&held](const std::string& url, const std::string& proxy) {
        http_request request(url);
        request.follow_redirects(true, -1);
        if (!proxy.empty())
            request.set_proxy(proxy);
        held = std::make_unique<http_response>(request.get("/loop/0"));
        return std::pair(held->status_code(), held->body());
    });
    const loop_run by_libcurl = run_loop(c, [](const std::string& url, const std::string& proxy) {
        const libcurl_outcome outcome = loop_with_libcurl_alone(url, proxy);
        return std::pair(reported_status(outcome), reported_body(outcome));
    });

    ASSERT_EQ(by_libcurl.status, -static_cast<std::int64_t>(CURLE_RECV_ERROR)) << by_libcurl.body;
    EXPECT_EQ(by_library.status, by_libcurl.status) << by_library.body;
    EXPECT_EQ(by_library.body, by_libcurl.body);
    EXPECT_EQ(by_library.requests, by_libcurl.requests);
    EXPECT_LT(by_library.requests, static_cast<std::size_t>(c.escape_after));

    // What the response holds of the heads: at most the bound and the one line that crossed it.
    const std::size_t counted = reported_head_bytes(by_library.body);
    EXPECT_GT(counted, head_bound);
    EXPECT_LE(counted, head_bound + c.filler + 64);
    std::size_t held_bytes = 0;
    std::size_t distinct = 0;
    for (const auto& [name, value] : held->headers())
    {
        held_bytes += name.size() + value.size();
        distinct += name.starts_with("X-U-") ? 1 : 0;
    }
    EXPECT_LT(held_bytes, counted);
    EXPECT_EQ(redirect_trailer_names(*held), 0u);
    if (c.distinct_names)
    {
        EXPECT_EQ(distinct, by_library.requests); // one name from each reply received, no more
    }
}

INSTANTIATE_TEST_SUITE_P(
    loops, http_redirect_bound,
    testing::Values(loop_case{"a_filler_header_in_each", 4000, false, false, 1000},
                    loop_case{"a_new_20_kB_header_in_each", 20000, true, false, 200},
                    loop_case{"through_a_proxy", 4000, false, true, 1000},
                    // Trailers are in no head: about 7.5 MB of them along the loop, none kept.
                    loop_case{"chunked_redirects_with_100_kB_of_trailers_each", 4000, false, false, 1000, 0, 100}),
    [](const testing::TestParamInfo<loop_case>& info) { return info.param.name; });

// The bound is libcurl's, no nearer: with heads of about 4,090 bytes, a chain of 75 redirects
// (some 306,800 bytes of heads) lands, one of 76 fails, for the library as for libcurl alone;
// trailers after the last body are no part of the heads, for libcurl as for the library, and are
// the response's headers, while those of the redirects followed are not.
TEST(http_redirect_bound_chain, a_chain_under_the_bound_lands_and_one_more_redirect_fails)
{
    struct chain_case
    {
        int redirects;
        int trailer_lines;
        std::int64_t status;
        int redirect_trailer_lines = 0;
    };
    for (const chain_case& chain : {chain_case{75, 0, 200}, chain_case{76, 0, -CURLE_RECV_ERROR},
                                    chain_case{75, 3, 200}, chain_case{50, 3, 200, 100}})
    {
        SCOPED_TRACE(std::to_string(chain.redirects) + " redirects, trailer lines: " +
                     std::to_string(chain.trailer_lines) + ", of each redirect: " +
                     std::to_string(chain.redirect_trailer_lines));
        const loop_case c{"", 4000, false, false, chain.redirects, chain.trailer_lines, chain.redirect_trailer_lines};
        test_http_server server([&c](const recorded_request& sent) { return loop_answer(c, sent); });
        http_request request(server.url());
        request.follow_redirects(true, -1);
        const http_response response = request.get("/loop/0");

        const libcurl_outcome outcome = loop_with_libcurl_alone(server.url());

        EXPECT_EQ(reported_status(outcome), chain.status) << reported_body(outcome);
        EXPECT_EQ(response.status_code(), reported_status(outcome)) << response.body();
        EXPECT_EQ(response.body(), reported_body(outcome));
        if (chain.status == 200)
        {
            EXPECT_EQ(response.redirect_count(), chain.redirects);
            EXPECT_EQ(response.headers().count("X-T-0"), chain.trailer_lines > 0 ? 1u : 0u);
            EXPECT_EQ(redirect_trailer_names(response), 0u);
        }
    }
}

} // namespace
