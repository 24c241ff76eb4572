// Run under ThreadSanitizer: the process-wide transport initialisation reached from several
// threads at once. Each case runs in a process of its own, so nothing is initialised before it.
#include "support/curl_init_counter.h"
#include "support/test_http_server.h"

#include <pembrix/http_request.h>
#include <pembrix/url_resource_handle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

namespace {

using network_testing::curl_global_init_calls;
using network_testing::test_http_server;

// Drives the library's shared initialisation and handle switching from eight threads released
// together, then checks the outcome once all are joined. The helper lines the threads up on a
// latch and runs the given work with each thread's index. The cases send requests to local
// servers, follow redirect chains, mix calls on one handle, and swap the installed handle while
// requests are built. Results go into slots owned by one thread each, so the tests add no races of
// their own.
constexpr int thread_count = 8;

// Starts the work on every thread at once and waits for all of them.
template <typename Work>
void on_threads_at_once(Work work)
{
    // Without the latch, early threads could finish before late ones start and the calls would
    // hardly overlap.
    std::latch start(thread_count);
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

TEST(first_requests, built_on_several_threads_at_once_initialise_the_transport_once)
{
    test_http_server server;
    // Sized in advance: each thread writes only its own element, and the joins make the values
    // visible to the checks below.
    std::vector<std::int64_t> statuses(thread_count, 0);
    on_threads_at_once([&](int i) {
        pembrix::http_request request(server.url());
        statuses[i] = request.get("/").status_code();
    });
    for (std::int64_t status : statuses)
        EXPECT_EQ(status, 200);
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(thread_count));
    EXPECT_EQ(curl_global_init_calls(), 1);
}

// Each request follows its redirects itself, out of the origin too: nothing of a chain is shared.
TEST(first_requests, follow_redirects_out_of_the_origin_on_several_threads_at_once)
{
    // Declared before the origin, whose responder refers to it, so it is also destroyed after it.
    test_http_server target;
    // Each chain is /start, then /within on the same server, then /landing on the target, which
    // answers 200. The two redirects fit the limit of 5.
    test_http_server origin([&target](const network_testing::recorded_request& sent) {
        if (sent.target == "/start")
            return network_testing::reply().with_status(302, "Found").with_header("Location", "/within");
        return network_testing::reply().with_status(307, "Moved").with_header("Location", target.url() + "/landing");
    });
    std::vector<std::int64_t> statuses(thread_count, 0);
    on_threads_at_once([&](int i) {
        pembrix::http_request request(origin.url());
        request.add_header("X-Api-Key", "key").follow_redirects(true, 5).set_timeout(20);
        statuses[i] = request.post("/start", "body").status_code();
    });
    for (std::int64_t status : statuses)
        EXPECT_EQ(status, 200);
    EXPECT_EQ(target.requests().size(), static_cast<std::size_t>(thread_count));
    for (const network_testing::recorded_request& sent : target.requests())
    {
        // The 302 turns the POST into a GET, and the 307 keeps that method.
        EXPECT_EQ(sent.method, "GET");
        // The target's different port makes it another origin, so the custom header must not
        // travel there.
        EXPECT_FALSE(sent.header("X-Api-Key").has_value());
    }
}

TEST(url_resource_handle, calls_from_several_threads_at_once_keep_one_state)
{
    pembrix::url_resource_handle own;
    on_threads_at_once([&](int i) {
        for (int round = 0; round < 20; ++round)
        {
            // Offsets the threads from each other: in round 0 thread 0 initialises, thread 1
            // cleans up and thread 2 queries, and each moves to the next call every round.
            switch ((i + round) % 3)
            {
            case 0: own.init_on_demand(); break;
            case 1: own.cleanup_on_demand(); break;
            default: (void)own.is_initialized(); break;
            }
        }
    });
    // The state left by the threads depends on their timing, so a cleanup brings it to a known
    // point before the checks.
    own.cleanup_on_demand();
    EXPECT_FALSE(own.is_initialized());
    own.init_on_demand();
    EXPECT_TRUE(own.is_initialized());
}

TEST(url_resource_handle, installing_while_requests_are_built_on_other_threads)
{
    // Counted as a difference, so initialisations made before this test do not matter.
    const int calls_before = curl_global_init_calls();
    pembrix::url_resource_handle own;
    own.init_on_demand();
    on_threads_at_once([&](int i) {
        for (int round = 0; round < 20; ++round)
        {
            // Even threads alternate between installing this handle and restoring the library's;
            // odd threads only construct requests and send nothing.
            if (i % 2 == 0)
                pembrix::install_global_url_resource_handle(round % 2 == 0 ? &own : nullptr);
            else
                pembrix::http_request request("http://127.0.0.1:9");
        }
    });
    // The installed pointer refers to a local object, so it is withdrawn before that object goes
    // out of scope.
    pembrix::install_global_url_resource_handle(nullptr);
    // The library's handle and this one each initialise at most once.
    EXPECT_LE(curl_global_init_calls() - calls_before, 2);
}

} // namespace
