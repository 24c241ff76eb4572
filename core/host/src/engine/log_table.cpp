// The log tables: version 1 writes into the core logger "ostrana", version 2 into the log stream
// of the call context whose handle the plug-in passes.
#include "engine_tables.h"
#include "printf_format.h"

#include <ostrana/log_stream_contextualized.h>
#include <ostrana/logger.h>

#include <pembrix/log_stream.h>

#include <cstdarg>

namespace ostrana::engine {
namespace {

using pembrix::log_level;

// Nothing may leave a log slot into plug-in code, not even a failure of the sink. A record the
// stream's level filters out is not formatted.
void log_formatted(pembrix::log_stream* stream, log_level level, const char* format, va_list arguments) noexcept
{
    if (!stream || !stream->should_log(level))
        return;
    try
    {
        // Written as it stands: braces and percent signs in the text are not format fields any more.
        stream->log(level, format_printf(format, arguments));
    }
    catch (...)
    {
    }
}

template <log_level level>
void log_v1(const char* format, ...)
{
    // A shared copy, so that the stream stays alive even if the core logger is replaced meanwhile.
    const std::shared_ptr<pembrix::log_stream> stream = get_ostrana_logger();
    va_list arguments;
    va_start(arguments, format);
    log_formatted(stream.get(), level, format, arguments);
    va_end(arguments);
}

template <log_level level>
void log_v2(log_stream_contextualized* handle, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    log_formatted(handle ? handle->stream.get() : nullptr, level, format, arguments);
    va_end(arguments);
}

constinit const log_api table_v1{&log_v1<log_level::trace>, &log_v1<log_level::debug>, &log_v1<log_level::info>,
                                 &log_v1<log_level::warning>, &log_v1<log_level::error>};

constinit const log_api_v2 table_v2{&log_v2<log_level::trace>, &log_v2<log_level::debug>, &log_v2<log_level::info>,
                                    &log_v2<log_level::warning>, &log_v2<log_level::error>};

} // namespace

const log_api& log_table_v1()
{
    return table_v1;
}

const log_api_v2& log_table_v2()
{
    return table_v2;
}

} // namespace ostrana::engine
