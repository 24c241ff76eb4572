// libcurl's global initialisation behind one replaceable process-wide handle.
#include "current_url_resource_handle.h"

#include <pembrix/url_resource_handle.h>

#include <curl/curl.h>

namespace pembrix {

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
    if (*initialized)
        return;
    // A failed initialisation shows up as failing transfers, which report their own codes.
    curl_global_init(CURL_GLOBAL_ALL);
    *initialized = true;
}

void url_resource_handle::cleanup_on_demand()
{
    if (!*initialized)
        return;
    curl_global_cleanup();
    *initialized = false;
}

bool url_resource_handle::is_initialized() const
{
    return *initialized;
}

namespace {

struct url_resource_slot
{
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
    s.current = handle != nullptr ? handle : &s.built_in;
}

namespace detail {

url_resource_handle& current_url_resource_handle()
{
    return *slot().current;
}

} // namespace detail
} // namespace pembrix
