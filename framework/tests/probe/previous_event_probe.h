// A shared library of its own built against the signal dispatcher's header as it was before event
// types were numbered by identity (a copy under tests/fixtures/previous_include), as a module built
// then is: it queues and hears the event types it shares with the tests and the event probe.
#pragma once

#include "event_probe.h"

#include <string>
#include <vector>

namespace previous_event_probe {

__attribute__((visibility("default"))) void listen(pembrix::signal_dispatcher& dispatcher,
                                                   std::vector<std::string>& heard);
__attribute__((visibility("default"))) void enqueue(pembrix::signal_dispatcher& dispatcher, std::string text);

} // namespace previous_event_probe
