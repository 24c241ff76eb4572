// Transfers end to end: failures and their codes, redirects, response headers, replies cut
// inside their head, large bodies with "Expect: 100-continue", and the timings of a completed
// transfer.
#include "support/libcurl_alone.h"
#include "support/socket_server.h"
#include "support/test_http_server.h"

#include <ostrana_testing/temp_dir.h>
#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using network_testing::recorded_request;
using network_testing::refusing_port;
using network_testing::reply;
using network_testing::test_http_server;
using pembrix::http_request;
using pembrix::http_response;

// A failed transfer reports zeros even where libcurl had measured something: in the time-out test
// below the connection was made before the transfer failed.
void expect_no_timings(const http_response& response)
{
    EXPECT_EQ(response.total_time(), 0.0);
    EXPECT_EQ(response.connect_time(), 0.0);
    EXPECT_EQ(response.start_transfer_time(), 0.0);
    EXPECT_EQ(response.redirect_count(), 0);
}

// The server holds its reply for 5 seconds and the request gives up after 1. Code 28 is libcurl's
// time-out code, here reported as a positive status and with a text of the library's own instead
// of libcurl's.
TEST(http_transfer_failure, a_time_out_gives_code_28)
{
    test_http_server server([](const recorded_request&) { return reply().with_body("late").after(5s); });
    http_request request(server.url());
    request.set_timeout(1);
    const http_response response = request.get("/slow");
    EXPECT_EQ(response.status_code(), 28);
    EXPECT_EQ(response.body(), "Operation Timeout.");
    expect_no_timings(response);
}

TEST(http_transfer_failure, a_refused_connection_gives_minus_7_with_details)
{
    // Stays in scope until the request has ended, because the port the request is sent to belongs
    // to it.
    refusing_port closed;
    http_request request("http://127.0.0.1:" + std::to_string(closed.port()));
    request.set_timeout(2);
    const http_response response = request.get("/");
    EXPECT_EQ(response.status_code(), -7);
    // What follows the prefix is worded by libcurl and can differ between its releases, so the
    // checks below ask just for the fixed part and for something after it.
    const std::string prefix = std::string(curl_easy_strerror(CURLE_COULDNT_CONNECT)) + "\ndetails: ";
    EXPECT_TRUE(response.body().starts_with(prefix)) << response.body();
    EXPECT_GT(response.body().size(), prefix.size());
    expect_no_timings(response);
}

TEST(http_transfer_failure, an_unsupported_scheme_gives_minus_its_code)
{
    // The scheme is rejected before any connection, so no server is needed. The code is 1,
    // reported as -1.
    http_request request("nosuchscheme://127.0.0.1/");
    const http_response response = request.get("");
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_TRUE(response.body().starts_with(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL))) << response.body();
}

TEST(http_transfer_failure, a_scheme_other_than_http_is_refused)
{
    ostrana_testing::temp_dir folder;
    // The file exists and is readable, so if the scheme were let through its text would turn up in
    // the body, which the last check looks for.
    std::ofstream(folder / "local.txt") << "local secret";
    http_request request("file://" + (folder / "local.txt").string());
    const http_response response = request.get("");
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(response.body().find("local secret"), std::string::npos) << response.body();
}

TEST(http_redirects, to_a_scheme_other_than_http_are_refused)
{
    // The counter and its mutex are declared before the server whose callback uses them, so they
    // are destroyed after it.
    int connections = 0;
    std::mutex mutex;
    // Stands in for the FTP server and does nothing but count connections. A count of zero shows
    // that the redirect was refused before libcurl connected, not after a failed FTP exchange.
    network_testing::socket_server ftp([&](int) {
        std::lock_guard lock(mutex);
        ++connections;
    });
    test_http_server server([&ftp](const recorded_request&) {
        return reply()
            .with_status(302, "Found")
            .with_header("Location", "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/file");
    });
    http_request request(server.url());
    request.follow_redirects(true, 5).set_timeout(5);

    const http_response response = request.get("/");

    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_UNSUPPORTED_PROTOCOL)) << response.body();
    // The callback belongs to a server that runs beside the test, so the counter is read under the
    // same mutex.
    std::lock_guard lock(mutex);
    EXPECT_EQ(connections, 0);
}

// "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers.
reply hops(const recorded_request& request)
{
    // "/hop/" has five characters, so "/hop/3" leaves "3". A target of another form would make
    // std::stoi throw, so tests using this handler must ask for "/hop/" and a number.
    const int left = std::stoi(request.target.substr(5));
    if (left == 0)
        return reply().with_body("landed");
    // X-Hop holds the number of redirects left when the reply was made, so a test can tell from
    // its value which reply of the chain a header came from.
    return reply()
        .with_status(302, "Found")
        .with_header("Location", "/hop/" + std::to_string(left - 1))
        .with_header("X-Hop", std::to_string(left))
        .with_body("moved");
}

// The redirect itself becomes the response, with its own status and body, and the server sees a
// single request.
TEST(http_redirects, are_not_followed_unless_asked)
{
    test_http_server server(hops);
    http_request request(server.url());
    const http_response response = request.get("/hop/3");
    EXPECT_EQ(response.status_code(), 302);
    EXPECT_EQ(response.body(), "moved");
    EXPECT_EQ(response.redirect_count(), 0);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Three redirects lead from /hop/3 through /hop/2 and /hop/1 to /hop/0, which makes four requests,
// within the maximum of 5.
TEST(http_redirects, are_followed_within_the_maximum)
{
    test_http_server server(hops);
    http_request request(server.url());
    request.follow_redirects(true, 5);
    const http_response response = request.get("/hop/3");
    EXPECT_EQ(response.status_code(), 200);
    EXPECT_EQ(response.body(), "landed");
    EXPECT_EQ(response.redirect_count(), 3);
    EXPECT_EQ(server.requests().size(), 4u);
    // The headers of every response land in one map; the first value of a name wins.
    EXPECT_EQ(response.headers().at("X-Hop"), "3");
    // The chain sent /hop/2, /hop/1 and /hop/0 under this name; the first is kept, so the map does
    // not tell where the transfer ended.
    EXPECT_EQ(response.headers().at("Location"), "/hop/2");
    // A status line has no name and value to split, so the whole line is the key and "present" the
    // value. The three 302 lines are equal and share one entry.
    EXPECT_EQ(response.headers().at("HTTP/1.1 302 Found"), "present");
    EXPECT_EQ(response.headers().at("HTTP/1.1 200 OK"), "present");
}

// With a maximum of 2 the requests for /hop/3, /hop/2 and /hop/1 are sent. The last of these
// replies asks for a third redirect, which fails the transfer before /hop/0 is requested.
TEST(http_redirects, beyond_the_maximum_fail)
{
    test_http_server server(hops);
    http_request request(server.url());
    request.follow_redirects(true, 2);
    const http_response response = request.get("/hop/3");
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_TOO_MANY_REDIRECTS));
    EXPECT_TRUE(response.body().starts_with(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS))) << response.body();
    EXPECT_EQ(server.requests().size(), 3u);
}

// A redirect that keeps the method makes libcurl rewind the body to send it again; before the
// body could be rewound, such a put or patch failed with -65.
TEST(http_redirects, that_keep_the_method_send_a_put_or_patch_body_again)
{
    // Statuses 307 and 308 require the client to repeat the method and body at the new address,
    // where a 302 or 303 may turn some methods into a GET.
    test_http_server server([](const recorded_request& sent) {
        if (sent.target == "/landing")
            return reply().with_body("landed");
        return reply().with_status(sent.target == "/307" ? 307 : 308, "Redirect").with_header("Location", "/landing");
    });
    http_request request(server.url());
    request.follow_redirects(true, 5).set_timeout(5);
    // Both verbs use the same request object, so the second also shows that the first left nothing
    // behind that spoils the next body.
    const http_response moved = request.put("/307", "stance phase");
    const http_response kept = request.patch("/308", "swing phase");
    EXPECT_EQ(moved.body(), "landed") << moved.status_code();
    EXPECT_EQ(kept.body(), "landed") << kept.status_code();
    const std::vector<recorded_request> received = server.requests();
    // The order is PUT /307, PUT /landing, PATCH /308, PATCH /landing. Indexes 1 and 3 are the
    // repeated sends, the ones that need the body rewound.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[1].method, "PUT");
    EXPECT_EQ(received[1].body, "stance phase");
    EXPECT_EQ(received[3].method, "PATCH");
    EXPECT_EQ(received[3].body, "swing phase");
}

TEST(http_redirects, a_negative_or_the_largest_maximum_follows_without_limit)
{
    test_http_server server(hops);
    // The extremes would show a careless narrowing: cut to 32 bits, INT64_MIN becomes 0, which
    // would allow no redirect at all, while here six must be followed.
    for (const std::int64_t maximum : {std::int64_t{-1}, std::int64_t{-2}, INT64_MIN, INT64_MAX})
    {
        http_request request(server.url());
        request.follow_redirects(true, maximum);
        EXPECT_EQ(request.get("/hop/6").body(), "landed") << maximum;
    }
}

TEST(http_response_headers, padding_around_names_and_values_is_removed)
{
    test_http_server server([](const recorded_request&) {
        // The head is written by hand so that its odd spacing reaches the client unchanged. Its
        // Content-Length has to match the two bytes of the body.
        return reply().with_body("ok").with_raw_head("HTTP/1.1 200 OK\r\n"
                                 "X-Padded \t:  spaced value \t\r\n"
                                 "X-Dup: first\r\n"
                                 "X-Dup: second\r\n"
                                 "X-Empty:\r\n"
                                 "X-Colons: a: b: c\r\n"
                                 "Content-Length: 2\r\n"
                                                     "Connection: close\r\n");
    });
    http_request request(server.url());
    const http_response response = request.get("/");
    ASSERT_EQ(response.status_code(), 200) << response.body();
    const auto& headers = response.headers();
    EXPECT_EQ(headers.at("X-Padded"), "spaced value");
    EXPECT_EQ(headers.at("X-Dup"), "first");
    EXPECT_EQ(headers.at("X-Empty"), "");
    // The name ends at the first colon; later ones belong to the value.
    EXPECT_EQ(headers.at("X-Colons"), "a: b: c");
    EXPECT_EQ(headers.at("Content-Length"), "2");
    EXPECT_EQ(headers.at("HTTP/1.1 200 OK"), "present");
    EXPECT_EQ(headers.at(""), "present"); // the empty line closing the head
    // Eight entries: the status line, the six different header names (X-Dup counts once) and the
    // empty line. The exact size shows that no padded or duplicate name was stored on the side.
    EXPECT_EQ(headers.size(), 8u);
}

struct cut_head_case
{
    const char* name;
    // Everything the server sends before it closes the connection.
    const char* sent;
};

void PrintTo(const cut_head_case& c, std::ostream* os)
{
    *os << c.name;
}

// Each case is a reply that stops before its head is closed. The 200 already received must not be
// reported, since headers may be missing.
class http_cut_head : public testing::TestWithParam<cut_head_case>
{
};

TEST_P(http_cut_head, fails_as_a_partial_transfer)
{
    // The lambda captures nothing because GetParam() is a static member, so the server can call it
    // while the test is running.
    test_http_server server([](const recorded_request&) { return reply().with_raw_reply(GetParam().sent); });
    http_request request(server.url());
    const http_response response = request.get("/");
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_PARTIAL_FILE));
    EXPECT_EQ(response.body(), std::string(curl_easy_strerror(CURLE_PARTIAL_FILE)) +
                                   "\ndetails: the headers were cut: the reply ended before the empty line closing them");
    expect_no_timings(response);
}

// The cuts fall inside a line and between lines, since a head that ends on a whole line is just as
// incomplete. In the last case the empty line of the interim reply closes that reply's head and
// must not count for the 200 that follows.
INSTANTIATE_TEST_SUITE_P(
    replies, http_cut_head,
    testing::Values(cut_head_case{"inside_a_header_name", "HTTP/1.1 200 OK\r\nContent-Le"},
                    cut_head_case{"after_the_status_line", "HTTP/1.1 200 OK\r\n"},
                    cut_head_case{"after_a_whole_header_line", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"},
                    cut_head_case{"inside_the_head_after_an_interim_reply",
                                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-A: 1\r\n"}),
    [](const testing::TestParamInfo<cut_head_case>& info) { return info.param.name; });

// The redirect's head is complete and the one after it is cut. Having seen an empty line must
// therefore be forgotten when a new head begins, or this transfer would pass as a success.
TEST(http_cut_head_after_redirect, fails_as_a_partial_transfer)
{
    test_http_server server([](const recorded_request& request) {
        if (request.target == "/moved")
            return reply().with_status(302, "Found").with_header("Location", "/cut");
        return reply().with_raw_reply("HTTP/1.1 200 OK\r\nX-A: 1\r\n");
    });
    http_request request(server.url());
    request.follow_redirects(true, 3);
    EXPECT_EQ(request.get("/moved").status_code(), -static_cast<std::int64_t>(CURLE_PARTIAL_FILE));
    EXPECT_EQ(server.requests().size(), 2u);
}

// libcurl ends a head at a line that starts with CR, whatever text follows on it; what comes after
// is the body.
TEST(http_transfer, a_head_ended_by_a_line_starting_with_cr_is_whole)
{
    // The third line of this reply starts with CR, so the head ends there, and the X-B line and
    // the empty line after it are body text.
    test_http_server server([](const recorded_request&) {
        return reply().with_raw_reply("HTTP/1.1 200 OK\r\nX-A: 1\r\n\rtext\r\nX-B: 2\r\n\r\nbody");
    });
    http_request request(server.url());
    const http_response response = request.get("/");
    // The expected result comes from a plain libcurl run against the same server and address, not
    // from a fixed text, so the test follows whatever the libcurl in use does with such a head.
    network_testing::libcurl_request same;
    same.url = server.url() + "/";
    const network_testing::libcurl_outcome expected = network_testing::perform_with_libcurl_alone(same);
    // Makes sure that the comparison is with a transfer that succeeded, not with two equal
    // failures.
    EXPECT_EQ(expected.code, CURLE_OK);
    EXPECT_EQ(response.status_code(), network_testing::reported_status(expected)) << response.body();
    EXPECT_EQ(response.body(), network_testing::reported_body(expected));
}

TEST(http_transfer, a_whole_head_without_a_body_succeeds)
{
    // Closing the connection ends a body of unknown length: that is a complete reply.
    test_http_server server([](const recorded_request&) { return reply().with_raw_reply("HTTP/1.1 204 No Content\r\n\r\n"); });
    http_request request(server.url());
    const http_response response = request.get("/");
    EXPECT_EQ(response.status_code(), 204) << response.body();
    EXPECT_EQ(response.body(), "");
    // The entry with the empty name comes from the line closing the head, which is what sets this
    // reply apart from the cut ones above.
    EXPECT_EQ(response.headers().at(""), "present");
}

TEST(http_transfer, a_large_upload_waits_for_100_continue_and_arrives_whole)
{
    test_http_server server;
    // Over 2 MiB, large enough for libcurl to ask with "Expect: 100-continue" before sending. The
    // three extra bytes leave an incomplete last piece for any buffer whose size is a power of
    // two.
    std::string body(2 * 1024 * 1024 + 3, '\0');
    // i * 7 alone would repeat every 256 bytes. Adding i / 4096 shifts each block of 4096 by one:
    // byte 0 is 0 and byte 4096 is 1. A lost or swapped block therefore changes the content and
    // not just the length.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 + i / 4096);
    http_request request(server.url());
    request.set_timeout(10);

    const http_response put = request.put("/big", body);
    const http_response post = request.post("/big", body);

    for (const http_response* response : {&put, &post})
    {
        EXPECT_EQ(response->status_code(), 200) << response->body();
        // libcurl sends the body anyway after waiting a while in vain, so success alone proves
        // little. The interim status line among the headers shows that the server's go-ahead was
        // received.
        EXPECT_EQ(response->headers().at("HTTP/1.1 100 Continue"), "present");
    }
    const std::vector<recorded_request> received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    for (const recorded_request& sent : received)
    {
        EXPECT_EQ(sent.header("Expect"), "100-continue");
        // Compared inside EXPECT_TRUE so that a failure prints the size and not two bodies of 2
        // MiB each.
        EXPECT_TRUE(sent.body == body) << sent.method << " body of " << sent.body.size() << " bytes";
    }
}

// The delay of 20 ms puts a measurable wait between sending the request and the first byte of the
// reply.
TEST(http_transfer, a_completed_transfer_reports_its_timings)
{
    test_http_server server([](const recorded_request&) { return reply().with_body("timed").after(20ms); });
    http_request request(server.url());
    const http_response response = request.get("/");
    ASSERT_EQ(response.status_code(), 200);
    EXPECT_GT(response.total_time(), 0.0);
    // Each time is counted from the start of the transfer, not from the previous phase, so they
    // can only grow: name lookup, connect, pre-transfer, first byte, total.
    EXPECT_GE(response.total_time(), response.start_transfer_time());
    EXPECT_GE(response.start_transfer_time(), response.pre_transfer_time());
    EXPECT_GE(response.pre_transfer_time(), response.connect_time());
    EXPECT_GE(response.connect_time(), response.name_lookup_time());
    EXPECT_EQ(response.app_connect_time(), 0.0); // no TLS
    EXPECT_EQ(response.redirect_time(), 0.0);
    EXPECT_EQ(response.redirect_count(), 0);
}

// To libcurl a 404 is a completed transfer, so status and body pass through unchanged. A caller
// has to check for HTTP errors separately from the negative codes.
TEST(http_transfer, an_http_error_status_is_returned_as_is)
{
    test_http_server server([](const recorded_request&) {
        return reply().with_status(404, "Not Found").with_body("missing");
    });
    http_request request(server.url());
    const http_response response = request.get("/nothing");
    EXPECT_EQ(response.status_code(), 404);
    EXPECT_EQ(response.body(), "missing");
}

} // namespace
