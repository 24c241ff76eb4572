// A shared library of its own that queues and hears an event type it shares with the tests, so
// that one type used from two modules is seen to be one type.
#pragma once

#include <pembrix/signal_dispatcher.h>

#include <string>
#include <vector>

namespace event_probe {

// Declared here for both modules; each has its own type_info for it (hidden visibility).
struct shared_event
{
    std::string text;
};

// A specialisation shared alike.
template <typename Inner>
struct wrapped
{
    Inner inner;
};

__attribute__((visibility("default"))) void listen(pembrix::signal_dispatcher& dispatcher,
                                                   std::vector<std::string>& heard);
__attribute__((visibility("default"))) void enqueue(pembrix::signal_dispatcher& dispatcher, std::string text);

} // namespace event_probe
