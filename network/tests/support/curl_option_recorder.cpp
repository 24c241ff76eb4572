// The recording curl_easy_setopt. The executable exports it (see the suite's link options), so
// the dynamic linker binds the library's calls here before libcurl's own definition.
#define CURL_DISABLE_TYPECHECK // the definition below must not meet curl.h's checking macro
#include "support/curl_option_recorder.h"

#include <dlfcn.h>

#include <cstdarg>

namespace network_testing {

namespace {

thread_local curl_option_recorder* active = nullptr;

} // namespace

curl_option_recorder::curl_option_recorder()
{
    active = this;
}

curl_option_recorder::~curl_option_recorder()
{
    active = nullptr;
}

void curl_option_recorder::refuse(CURLoption option, CURLcode code)
{
    refused_option = option;
    refused_code = code;
}

std::optional<option_call> curl_option_recorder::last(CURLoption option) const
{
    for (auto call = recorded.rbegin(); call != recorded.rend(); ++call)
        if (call->option == option)
            return *call;
    return std::nullopt;
}

curl_option_recorder* curl_option_recorder::current()
{
    return active;
}

std::optional<CURLcode> curl_option_recorder::refusal_for(CURLoption option) const
{
    if (refused_option == option)
        return refused_code;
    return std::nullopt;
}

} // namespace network_testing

using network_testing::curl_option_recorder;
using network_testing::option_call;

// Default visibility: the project builds with hidden symbols, executables included. The type of
// the argument follows from the option's number, as libcurl itself reads it.
extern "C" __attribute__((visibility("default"))) CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    using setopt_function = CURLcode (*)(CURL*, CURLoption, ...);
    static const auto real = reinterpret_cast<setopt_function>(dlsym(RTLD_NEXT, "curl_easy_setopt"));
    option_call call{option};
    std::va_list arguments;
    va_start(arguments, option);
    curl_off_t large = 0;
    const bool takes_long = option < CURLOPTTYPE_OBJECTPOINT;
    const bool takes_off_t = option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB;
    if (takes_long)
        call.number = va_arg(arguments, long);
    else if (takes_off_t)
        call.number = static_cast<long>(large = va_arg(arguments, curl_off_t));
    else
        call.pointer = va_arg(arguments, void*);
    va_end(arguments);

    curl_option_recorder* recorder = curl_option_recorder::current();
    if (recorder != nullptr)
        if (const auto refusal = recorder->refusal_for(option))
        {
            call.result = *refusal;
            recorder->record(call);
            return *refusal;
        }
    if (real == nullptr)
        call.result = CURLE_FAILED_INIT;
    else if (takes_long)
        call.result = real(handle, option, call.number);
    else if (takes_off_t)
        call.result = real(handle, option, large);
    else
        call.result = real(handle, option, call.pointer);
    if (recorder != nullptr)
        recorder->record(call);
    return call.result;
}
