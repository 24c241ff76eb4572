// Events of a type local to this source file, named like one of the dispatcher tests' own.
#include "signal_dispatcher_other_unit.h"

namespace {

struct progress
{
    double fraction = 0;
};

} // namespace

void listen_to_other_progress(pembrix::signal_dispatcher& dispatcher, std::vector<double>& heard)
{
    dispatcher.connect<progress>([&heard](const progress& p) { heard.push_back(p.fraction); });
}

void enqueue_other_progress(pembrix::signal_dispatcher& dispatcher, double fraction)
{
    dispatcher.enqueue(progress{fraction});
}
