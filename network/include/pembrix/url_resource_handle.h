// The process-wide initialisation of the HTTP transport (libcurl's global state): made on
// demand by the first request, and replaceable by a program that manages that state itself.
#pragma once

#include <pembrix/network_export.h>

#include <memory>

namespace pembrix {

// Initialises the transport at most once and cleans it up when destroyed.
//
// Threads: init_on_demand, cleanup_on_demand, is_initialized and
// install_global_url_resource_handle may be called from several threads at once, on one handle
// or on several, and alongside the construction of requests; every initialisation and clean-up
// of the transport, whichever handle makes it, runs alone. So requests may be built, used and
// destroyed on several threads at once, the first ones of the process included (each request by
// one thread at a time). What stays the caller's to order: a clean-up (cleanup_on_demand or
// destroying an initialised handle) must not run while any request exists, and a handle must
// not be destroyed while it is installed or while another thread is still calling it.
class PEMBRIX_NETWORK_API url_resource_handle
{
public:
    url_resource_handle();
    ~url_resource_handle();
    url_resource_handle(const url_resource_handle&) = delete;
    url_resource_handle& operator=(const url_resource_handle&) = delete;

    void init_on_demand();
    void cleanup_on_demand();
    bool is_initialized() const;

private:
    std::unique_ptr<bool> initialized;
};

// Makes the handle the one every later request initialises through; it stays the caller's and
// must outlive the requests made while it is installed. Null restores the library's own handle.
// Once this returns, no request under construction still uses the handle it replaced.
PEMBRIX_NETWORK_API void install_global_url_resource_handle(url_resource_handle* handle);

} // namespace pembrix
