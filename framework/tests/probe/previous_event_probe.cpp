// Built against the earlier header: each event type is numbered by its compiler's printed name.
#include "previous_event_probe.h"

namespace previous_event_probe {

void listen(pembrix::signal_dispatcher& dispatcher, std::vector<std::string>& heard)
{
    dispatcher.connect<event_probe::shared_event>(
        [&heard](const event_probe::shared_event& e) { heard.push_back("previous heard " + e.text); });
    dispatcher.connect<event_probe::wrapped<event_probe::shared_event>>(
        [&heard](const auto& e) { heard.push_back("previous heard wrapped " + e.inner.text); });
}

void enqueue(pembrix::signal_dispatcher& dispatcher, std::string text)
{
    dispatcher.enqueue(event_probe::shared_event{text});
    dispatcher.enqueue(event_probe::wrapped<event_probe::shared_event>{{std::move(text)}});
}

} // namespace previous_event_probe
