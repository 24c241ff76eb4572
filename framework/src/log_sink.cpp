// The sink kinds over the back end's sinks, all writing the same line format:
// "[YYYY-mm-dd HH:MM:SS.mmm] [name] [level] text\r\n" in local time; the collector keeps texts.
#include "log_file_sink.h"
#include "log_sink_pimpl.h"
#include "platform/linux/regular_files.h"

#include <pembrix/log_sink.h>

#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <stdexcept>
#include <utility>

namespace pembrix {
namespace {

template <typename Sink>
std::shared_ptr<Sink> with_line_format(std::shared_ptr<Sink> sink)
{
    // The default pattern, with CR LF set explicitly: the back end's default on Linux is LF.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n"));
    return sink;
}

// A log goes to a regular file only: opening a FIFO for writing waits for a reader, and a device
// or a socket is no place for it. Told from the status alone, before anything is opened.
template <typename Sink>
std::shared_ptr<Sink> make_file_sink(const std::filesystem::path& path, bool truncate)
{
    if (const char* kind = platform::irregular_kind(path))
        throw std::runtime_error(path.string() + ": the path leads to " + kind +
                                 ", not to a regular file: a log is written only to a regular file");
    return with_line_format(std::make_shared<Sink>(path.string(), truncate));
}

template <typename Mutex>
std::shared_ptr<spdlog::sinks::sink> make_colour_sink()
{
    auto sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink<Mutex>>(spdlog::color_mode::automatic);
    sink->set_color(spdlog::level::trace, "\033[37m");              // white
    sink->set_color(spdlog::level::debug, "\033[36m");              // cyan
    sink->set_color(spdlog::level::info, "\033[32m");               // green
    sink->set_color(spdlog::level::warn, "\033[93m");               // bright yellow
    sink->set_color(spdlog::level::err, "\033[91m");                // bright red
    sink->set_color(spdlog::level::critical, "\033[97m\033[41m");   // bright white on red
    return with_line_format(std::move(sink));
}

log_sink_pimpl* wrap(std::shared_ptr<spdlog::sinks::sink> sink)
{
    return new log_sink_pimpl(std::move(sink));
}

std::vector<spdlog::sink_ptr> native_sinks(const std::vector<std::shared_ptr<log_sink>>& sinks)
{
    std::vector<spdlog::sink_ptr> natives;
    natives.reserve(sinks.size());
    for (const auto& s : sinks)
        natives.push_back(static_cast<log_sink_pimpl*>(s->handle())->sink);
    return natives;
}

// The records of one level from one thread, kept while collecting; base_sink holds the mutex.
class collector_sink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    collector_sink(log_level level, std::size_t limit)
        : level_(static_cast<spdlog::level::level_enum>(level)), limit_(limit)
    {
        // A distribution sink then skips this one for the lower levels, without taking its lock.
        set_level(level_);
    }

    void start()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_ = {};
        thread_ = spdlog::details::os::thread_id();
        collecting_ = true;
    }

    log_sink_collector_threaded::collected stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        collecting_ = false;
        return std::exchange(kept_, {});
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        if (!collecting_ || msg.level != level_ || msg.thread_id != thread_)
            return;
        if (kept_.texts.size() < limit_)
            kept_.texts.emplace_back(msg.payload.data(), msg.payload.size());
        else
            ++kept_.dropped;
    }
    void flush_() override {}

private:
    const spdlog::level::level_enum level_;
    const std::size_t limit_;
    bool collecting_ = false;
    std::size_t thread_ = 0;
    log_sink_collector_threaded::collected kept_;
};

} // namespace

log_sink::log_sink(log_sink_pimpl* pimpl) : pimpl_(pimpl) {}
log_sink::~log_sink() = default;

void* log_sink::handle() const
{
    return pimpl_.get();
}

log_sink_null::log_sink_null() : log_sink(wrap(std::make_shared<spdlog::sinks::null_sink_st>())) {}

log_sink_null_threaded::log_sink_null_threaded() : log_sink(wrap(std::make_shared<spdlog::sinks::null_sink_st>())) {}

log_sink_distribution::log_sink_distribution() : log_sink(wrap(std::make_shared<spdlog::sinks::dist_sink_st>())) {}

void log_sink_distribution::set_sinks(const std::vector<std::shared_ptr<log_sink>>& sinks)
{
    auto natives = native_sinks(sinks);
    auto& dist = static_cast<spdlog::sinks::dist_sink_st&>(*static_cast<log_sink_pimpl*>(handle())->sink);
    dist.set_sinks(std::move(natives));
}

log_sink_distribution_threaded::log_sink_distribution_threaded()
    : log_sink(wrap(std::make_shared<spdlog::sinks::dist_sink_mt>()))
{
}

void log_sink_distribution_threaded::set_sinks(const std::vector<std::shared_ptr<log_sink>>& sinks)
{
    auto natives = native_sinks(sinks);
    auto& dist = static_cast<spdlog::sinks::dist_sink_mt&>(*static_cast<log_sink_pimpl*>(handle())->sink);
    dist.set_sinks(std::move(natives)); // takes the sink's own mutex
}

log_sink_stdout::log_sink_stdout() : log_sink(wrap(with_line_format(std::make_shared<spdlog::sinks::stdout_sink_st>()))) {}

log_sink_stdout_threaded::log_sink_stdout_threaded()
    : log_sink(wrap(with_line_format(std::make_shared<spdlog::sinks::stdout_sink_mt>())))
{
}

log_sink_stdout_colour::log_sink_stdout_colour()
    : log_sink(wrap(make_colour_sink<spdlog::details::console_nullmutex>()))
{
}

log_sink_stdout_colour_threaded::log_sink_stdout_colour_threaded()
    : log_sink(wrap(make_colour_sink<spdlog::details::console_mutex>()))
{
}

log_sink_file::log_sink_file(const std::filesystem::path& path, bool truncate)
    : log_sink(wrap(make_file_sink<log_file_sink<spdlog::details::null_mutex>>(path, truncate)))
{
}

log_sink_file_threaded::log_sink_file_threaded(const std::filesystem::path& path, bool truncate)
    : log_sink(wrap(make_file_sink<log_file_sink<std::mutex>>(path, truncate)))
{
}

log_sink_collector_threaded::log_sink_collector_threaded(log_level level, std::size_t limit)
    : log_sink(wrap(std::make_shared<collector_sink>(level, limit)))
{
}

void log_sink_collector_threaded::start()
{
    static_cast<collector_sink&>(*static_cast<log_sink_pimpl*>(handle())->sink).start();
}

log_sink_collector_threaded::collected log_sink_collector_threaded::stop()
{
    return static_cast<collector_sink&>(*static_cast<log_sink_pimpl*>(handle())->sink).stop();
}

} // namespace pembrix
