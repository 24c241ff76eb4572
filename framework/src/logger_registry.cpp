// The process-wide logger registry and the framework's own stream "pembrix".
#include <pembrix/log_sink.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <atomic>
#include <mutex>

namespace pembrix {
namespace {

// Set as the registry and the framework stream are destroyed at exit (or when the library is
// unloaded); plain flags outlive both. A call made later (from a destructor of an object made
// before this library was loaded, a handler registered before then) gets a silent stream of its
// own, never the released one.
constinit std::atomic<bool> registry_released{false};
constinit std::atomic<bool> framework_stream_released{false};

struct logger_registry
{
    log_level default_level = log_level::off;
    std::shared_ptr<log_sink> default_sink = std::make_shared<log_sink_null_threaded>();
    logger_map own_map;
    std::mutex mutex;
    logger_map* current = &own_map;

    ~logger_registry() { registry_released = true; }
};

// Null once the registry is released.
logger_registry* registry()
{
    static logger_registry instance;
    return registry_released ? nullptr : &instance;
}

// A stream for a caller that comes after the registry: level off, on a sink of its own.
std::shared_ptr<log_stream> released_stream(std::string_view name)
{
    return std::make_shared<log_stream>(std::string(name), std::make_shared<log_sink_null>());
}

// Runs f on the registry, under its mutex only when asked to; otherwise once it is released.
template <typename F, typename Released>
auto with_registry(bool lock, F&& f, Released&& released)
{
    logger_registry* r = registry();
    if (!r)
        return released();
    if (!lock)
        return f(*r);
    std::lock_guard guard(r->mutex);
    return f(*r);
}

} // namespace

std::shared_ptr<log_stream> make_default_logger(std::string_view name)
{
    logger_registry* r = registry();
    if (!r)
        return released_stream(name);
    auto stream = std::make_shared<log_stream>(std::string(name), r->default_sink);
    stream->set_level(r->default_level);
    return stream;
}

std::shared_ptr<log_stream> register_logger(std::shared_ptr<log_stream> stream, bool lock)
{
    std::string key = stream->name();
    return with_registry(
        lock,
        [&](logger_registry& r) {
            auto& entry = (*r.current)[key];
            entry = std::move(stream);
            return entry;
        },
        [&] { return stream; });
}

std::shared_ptr<log_stream> get_logger(std::string_view name, bool lock)
{
    return with_registry(
        lock,
        [&](logger_registry& r) {
            std::string key(name);
            auto found = r.current->find(key);
            if (found != r.current->end())
                return found->second;
            auto stream = make_default_logger(name);
            r.current->emplace(std::move(key), stream);
            return stream;
        },
        [&] { return released_stream(name); });
}

void unregister_logger(std::string_view name, bool lock)
{
    with_registry(
        lock,
        [&](logger_registry& r) {
            r.current->erase(std::string(name));
            return 0;
        },
        [] { return 0; });
}

void install_default_log_sink(std::shared_ptr<log_sink> sink)
{
    if (logger_registry* r = registry())
        r->default_sink = sink ? std::move(sink) : std::make_shared<log_sink_null_threaded>();
}

void set_default_log_level(log_level level)
{
    if (logger_registry* r = registry())
        r->default_level = level;
}

void install_logger_registry(logger_map* map)
{
    logger_registry* r = registry();
    if (!r || map == r->current)
        return;
    logger_map* target = map ? map : &r->own_map;
    if (target == r->current)
        return;
    for (const auto& [name, stream] : *r->current)
        (*target)[name] = stream;
    r->current = target;
}

namespace {

// The framework stream's place; the stream itself is made on first use.
struct framework_stream
{
    std::once_flag made;
    std::shared_ptr<log_stream> stream;

    ~framework_stream() { framework_stream_released = true; }
};

framework_stream& framework_stream_place()
{
    static framework_stream place;
    return place;
}

// The framework stream, made on first use at the defaults of that moment; null once released.
std::shared_ptr<log_stream>* pembrix_stream()
{
    framework_stream& place = framework_stream_place();
    if (framework_stream_released)
        return nullptr;
    std::call_once(place.made, [&] { place.stream = register_logger(make_default_logger("pembrix"), true); });
    return &place.stream;
}

// Both are made when the library loads, before any object of a program or library that uses
// it, so that they are destroyed after all of those: a destructor of such an object that logs
// still finds its stream (statics go in the reverse order of their making).
[[maybe_unused]] const bool made_at_load = (registry(), framework_stream_place(), true);

} // namespace

} // namespace pembrix

std::shared_ptr<pembrix::log_stream> get_pembrix_logger()
{
    if (auto* stream = pembrix::pembrix_stream())
        return *stream;
    return pembrix::released_stream("pembrix");
}

void set_pembrix_logger(std::shared_ptr<pembrix::log_stream> stream)
{
    if (auto* current = pembrix::pembrix_stream())
        *current = std::move(stream);
}
