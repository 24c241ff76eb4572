// Events of a type local to another source file, named like one of the dispatcher tests' own.
#pragma once

#include <pembrix/signal_dispatcher.h>

#include <vector>

void listen_to_other_progress(pembrix::signal_dispatcher& dispatcher, std::vector<double>& heard);
void enqueue_other_progress(pembrix::signal_dispatcher& dispatcher, double fraction);
