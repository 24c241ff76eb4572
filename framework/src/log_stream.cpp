// Log streams: one back-end logger with exactly one sink, silent until its level is lowered.
#include "log_msg_record.h"
#include "log_sink_pimpl.h"
#include "sdplog_logger.h"

#include <pembrix/log_msg.h>
#include <pembrix/log_stream.h>
#include <pembrix/string_utils.h>

#include <fmt/format.h>

#include <cassert>

namespace pembrix {
namespace {

std::shared_ptr<spdlog::sinks::sink> native_of(const log_sink& sink)
{
    return static_cast<log_sink_pimpl*>(sink.handle())->sink;
}

} // namespace

log_stream::log_stream(std::string name, std::shared_ptr<log_sink> sink)
{
    assert(sink && "a log stream needs a sink");
    auto native = native_of(*sink);
    logger_ = std::make_unique<details::sdplog_logger>(std::move(name), std::move(native), std::move(sink));
    logger_->set_level(spdlog::level::off);
}

log_stream::log_stream(std::string name, log_sink* sink)
    : log_stream(std::move(name), std::shared_ptr<log_sink>(sink, [](log_sink*) {}))
{
}

log_stream::~log_stream()
{
    if (logger_)
        logger_->drop_sink();
}

log_level log_stream::level() const
{
    return static_cast<log_level>(logger_->level());
}

void log_stream::set_level(log_level level)
{
    logger_->set_level(static_cast<spdlog::level::level_enum>(level));
}

const std::string& log_stream::name() const
{
    return logger_->name();
}

void log_stream::flush()
{
    logger_->flush();
}

void log_stream::vlog(log_level level, fmt::string_view format, fmt::format_args args)
{
    std::string text;
    fmt::vformat_to(std::back_inserter(text), format, args);
    // A final line break only ends the record, which the sink ends anyway. Texts quoted from files
    // and callers may hold other line breaks and terminal commands: a record stays one line of
    // valid UTF-8 that no terminal acts on.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::string shown = escaped_text(text);
    const log_msg record(name(), level, shown);
    sink_it(level, record);
}

void log_stream::sink_it(log_level, const log_msg& record)
{
    logger_->write(record.native());
}

} // namespace pembrix
