// pembrix::signal_dispatcher: events queued by type during a frame and delivered to their
// listeners by update, which then runs the actions deferred meanwhile. Single-threaded.
#pragma once

#include <pembrix/custom_dispatcher.h>
#include <pembrix/export.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace pembrix {

namespace details {

// The number of an event type, one per type in the whole process: a type that every module
// names alike (external linkage) has one number in all of them, while types of one name local
// to different source files (anonymous namespaces) each have their own.
PEMBRIX_API std::uint32_t event_type_id(const std::type_info& type);
// Numbers by printed name, for modules built before types were numbered by identity.
PEMBRIX_API std::uint32_t event_type_id(std::string_view type_name);

template <typename Event>
std::uint32_t event_type()
{
    static const std::uint32_t id = event_type_id(typeid(Event));
    return id;
}

} // namespace details

// The handler of one event type: its queue and its listeners.
template <typename Event>
class event_queue final : public event_handler
{
public:
    using listener = std::function<void(const Event&)>;

    void connect(listener l) { listeners_.push_back(std::move(l)); }
    void enqueue(Event event) { events_.push_back(std::move(event)); }

    // Delivers each queued event to every listener; events queued meanwhile wait for the next
    // update, and listeners connected meanwhile hear from the next event batch on.
    void publish() override
    {
        const auto events = std::exchange(events_, {});
        const auto listeners = listeners_;
        for (const auto& event : events)
            for (const auto& l : listeners)
                l(event);
    }

private:
    std::vector<Event> events_;
    std::vector<listener> listeners_;
};

class PEMBRIX_API signal_dispatcher
{
public:
    signal_dispatcher();
    signal_dispatcher(const signal_dispatcher&) = delete;
    signal_dispatcher& operator=(const signal_dispatcher&) = delete;
    // Deferred actions that never ran are destroyed without running.
    ~signal_dispatcher();

    // Publishes every event type's queue in the order the types were first used, then runs the
    // actions deferred since the last update. Exceptions from listeners and actions reach the
    // caller (see custom_dispatcher::update).
    void update();

    template <typename Event>
    void connect(std::function<void(const Event&)> listener)
    {
        queue<Event>().connect(std::move(listener));
    }

    template <typename Event>
    void enqueue(Event event)
    {
        queue<Event>().enqueue(std::move(event));
    }

protected:
    // Runs the action at the end of the current update, or of the next one outside an update.
    void delay_event(std::function<void()> action);
    bool is_updating() const;

private:
    using table = custom_dispatcher<std::allocator<void>>;

    table* handle() const;

    template <typename Event>
    event_queue<Event>& queue()
    {
        const std::uint32_t type = details::event_type<Event>();
        if (event_handler* found = handle()->find(type))
            return static_cast<event_queue<Event>&>(*found);
        return static_cast<event_queue<Event>&>(handle()->insert(type, std::make_shared<event_queue<Event>>()));
    }

    std::unique_ptr<table> table_;
};

} // namespace pembrix
