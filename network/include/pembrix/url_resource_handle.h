// The process-wide initialisation of the HTTP transport (libcurl's global state): made on
// demand by the first request, and replaceable by a program that manages that state itself.
#pragma once

#include <pembrix/network_export.h>

#include <memory>

namespace pembrix {

// Initialises the transport at most once and cleans it up when destroyed. Neither call may
// race with another one or with the construction of a request.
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
PEMBRIX_NETWORK_API void install_global_url_resource_handle(url_resource_handle* handle);

} // namespace pembrix
