// The counting curl_global_init. The executable exports it (see the suite's link options), so
// the dynamic linker binds the library's calls here before libcurl's own definition.
#include "support/curl_init_counter.h"

#include <curl/curl.h>

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<int> calls{0};

} // namespace

// Default visibility: the project builds with hidden symbols, executables included.
extern "C" __attribute__((visibility("default"))) CURLcode curl_global_init(long flags)
{
    using init_function = CURLcode (*)(long);
    static const auto real = reinterpret_cast<init_function>(dlsym(RTLD_NEXT, "curl_global_init"));
    ++calls;
    return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

namespace network_testing {

int curl_global_init_calls()
{
    return calls.load();
}

} // namespace network_testing
