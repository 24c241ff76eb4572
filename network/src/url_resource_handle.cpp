// libcurl's global initialisation behind one replaceable process-wide handle. Two locks: one
// serialises every global initialisation and clean-up (of any handle), the other keeps the
// current handle in place while a request initialises through it; they are always taken in
// that order (current handle, then transport), never the other way.
#include "current_url_resource_handle.h"

#include <pembrix/url_resource_handle.h>

#include <curl/curl.h>

#include <mutex>

namespace pembrix {

namespace {

// Never destroyed: handles of the caller's may be cleaned up by static destructors that run
// after this file's.
std::mutex& transport_mutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

} // namespace

url_resource_handle::url_resource_handle()
    : initialized(std::make_unique<bool>(false))
{
}

url_resource_handle::~url_resource_handle()
{
    cleanup_on_demand();
}

void url_resource_handle::init_on_demand()
{
    const std::lock_guard lock(transport_mutex());
    if (*initialized)
        return;
    // A failed initialisation shows up as failing transfers, which report their own codes.
    curl_global_init(CURL_GLOBAL_ALL);
    *initialized = true;
}

void url_resource_handle::cleanup_on_demand()
{
    const std::lock_guard lock(transport_mutex());
    if (!*initialized)
        return;
    curl_global_cleanup();
    *initialized = false;
}

bool url_resource_handle::is_initialized() const
{
    const std::lock_guard lock(transport_mutex());
    return *initialized;
}

namespace {

struct url_resource_slot
{
    std::mutex mutex; // guards current
    url_resource_handle built_in;
    url_resource_handle* current = &built_in;
};

url_resource_slot& slot()
{
    static url_resource_slot instance;
    return instance;
}

} // namespace

void install_global_url_resource_handle(url_resource_handle* handle)
{
    url_resource_slot& s = slot();
    const std::lock_guard lock(s.mutex);
    s.current = handle != nullptr ? handle : &s.built_in;
}

namespace detail {

void init_current_url_resource_handle()
{
    url_resource_slot& s = slot();
    // Held throughout, so that a handle replaced meanwhile is no longer touched once
    // install_global_url_resource_handle has returned.
    const std::lock_guard lock(s.mutex);
    s.current->init_on_demand();
}

} // namespace detail
} // namespace pembrix
