// A shared library of its own that queues and hears an event type it shares with the tests.
#include "event_probe.h"

namespace event_probe {

void listen(pembrix::signal_dispatcher& dispatcher, std::vector<std::string>& heard)
{
    dispatcher.connect<shared_event>([&heard](const shared_event& e) { heard.push_back("probe heard " + e.text); });
}

void enqueue(pembrix::signal_dispatcher& dispatcher, std::string text)
{
    dispatcher.enqueue(shared_event{std::move(text)});
}

} // namespace event_probe
