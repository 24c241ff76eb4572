// The context tables, usable with any call context: its root group, its device (format handlers
// only), its messages, its log stream and the early release of a handle.
#include "context_access.h"
#include "engine_tables.h"
#include "printf_format.h"

#include <cstdarg>

namespace ostrana::engine {

data_group_contextualized** get_root_group(data_group_contextualized** out, void* context)
{
    local_context* local = as_local_context(context);
    *out = local && !local->groups.empty() ? local->groups.front() : nullptr;
    return out;
}

void add_contextual_message(void* context, const char* format, ...)
{
    local_context* local = as_local_context(context);
    if (!local)
        return;
    va_list arguments;
    va_start(arguments, format);
    try
    {
        local->messages.push_back(format_printf(format, arguments));
    }
    catch (...)
    {
        // Out of memory: the message is lost rather than thrown into plug-in code.
    }
    va_end(arguments);
}

log_stream_contextualized** get_log_stream(log_stream_contextualized** out, void* context)
{
    local_context* local = as_local_context(context);
    *out = local ? local->log.get() : nullptr;
    return out;
}

namespace {

// Only a format handler's context has a device; any other gets null.
pembrix::io_device** get_device(pembrix::io_device** out, void* context)
{
    data_format_handler_context* handler = as_format_handler_context(context);
    *out = handler ? handler->device : nullptr;
    return out;
}

void release_handle(void* context, void* handle)
{
    local_context* local = as_local_context(context);
    if (local)
        local->release_handle(handle);
}

constinit const context_api table_v1{&get_root_group, &get_device, &add_contextual_message};
constinit const context_api_v2 table_v2{&get_root_group, &get_device, &add_contextual_message, &get_log_stream};
constinit const context_api_v3 table_v3{&get_root_group, &get_device, &add_contextual_message, &get_log_stream,
                                        &release_handle};

} // namespace

const context_api& context_table_v1()
{
    return table_v1;
}

const context_api_v2& context_table_v2()
{
    return table_v2;
}

const context_api_v3& context_table_v3()
{
    return table_v3;
}

} // namespace ostrana::engine
