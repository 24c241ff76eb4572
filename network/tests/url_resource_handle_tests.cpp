// The process-wide transport initialisation: once per process, through the current handle.
// Each case runs in a process of its own, so the counts start at zero.
#include "support/curl_init_counter.h"

#include <pembrix/http_request.h>
#include <pembrix/url_resource_handle.h>

#include <gtest/gtest.h>

namespace {

using network_testing::curl_global_init_calls;

// Puts the library's own handle back even when a check fails.
struct installed_handle
{
    explicit installed_handle(pembrix::url_resource_handle* handle) { pembrix::install_global_url_resource_handle(handle); }
    ~installed_handle() { pembrix::install_global_url_resource_handle(nullptr); }
};

TEST(url_resource_handle, starts_uninitialised_and_initialises_once)
{
    pembrix::url_resource_handle handle;
    EXPECT_FALSE(handle.is_initialized());
    handle.init_on_demand();
    handle.init_on_demand();
    EXPECT_TRUE(handle.is_initialized());
    EXPECT_EQ(curl_global_init_calls(), 1);
}

TEST(url_resource_handle, cleanup_allows_a_new_initialisation)
{
    pembrix::url_resource_handle handle;
    handle.cleanup_on_demand(); // nothing to clean yet
    handle.init_on_demand();
    handle.cleanup_on_demand();
    EXPECT_FALSE(handle.is_initialized());
    handle.init_on_demand();
    EXPECT_EQ(curl_global_init_calls(), 2);
}

TEST(url_resource_handle, two_requests_initialise_the_transport_once)
{
    pembrix::http_request first("http://127.0.0.1:9");
    pembrix::http_request second("http://127.0.0.1:9");
    EXPECT_EQ(curl_global_init_calls(), 1);
}

TEST(url_resource_handle, an_installed_initialised_handle_is_not_initialised_again)
{
    pembrix::url_resource_handle own;
    own.init_on_demand();
    ASSERT_EQ(curl_global_init_calls(), 1);
    {
        installed_handle installed(&own);
        pembrix::http_request request("http://127.0.0.1:9");
        EXPECT_EQ(curl_global_init_calls(), 1);
    }
    // Back to the library's handle, which never initialised and does so now.
    pembrix::http_request request("http://127.0.0.1:9");
    EXPECT_EQ(curl_global_init_calls(), 2);
    pembrix::http_request another("http://127.0.0.1:9");
    EXPECT_EQ(curl_global_init_calls(), 2);
}

TEST(url_resource_handle, a_request_initialises_through_the_installed_handle)
{
    pembrix::url_resource_handle own;
    installed_handle installed(&own);
    pembrix::install_global_url_resource_handle(&own); // installing the current one changes nothing
    pembrix::http_request request("http://127.0.0.1:9");
    EXPECT_TRUE(own.is_initialized());
    EXPECT_EQ(curl_global_init_calls(), 1);
}

} // namespace
