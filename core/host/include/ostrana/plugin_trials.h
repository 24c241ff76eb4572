// plugin_trials: trying several plug-in files ahead of their loads. plugin_manager::load tries
// each file in a separate process before it loads it, and waits for that trial; a caller about
// to load many files (a folder of plug-ins) has them tried in one such process instead, started
// at once and running while the caller goes on; each load of one of them then takes the outcome
// of its trial (waiting for it if need be) instead of starting one of its own.
#pragma once

#include <ostrana/export.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrana {

namespace platform {
class trials_ahead;
}

class OSTRANA_API plugin_trials
{
public:
    // Starts trying the files at the paths and returns at once. A file that the load's own
    // checks refuse, or that is being tried ahead already, is left out. The trials belong to the
    // process, not to the calling thread, which may end before they do; a child forked meanwhile
    // has none of them, and destroying its copy leaves them alone. Throws nothing: without
    // memory, the loads try their files themselves.
    explicit plugin_trials(const std::vector<std::string>& paths);
    // Outcomes that no load took are dropped, and trials still under way stopped.
    ~plugin_trials();
    plugin_trials(const plugin_trials&) = delete;
    plugin_trials& operator=(const plugin_trials&) = delete;

private:
    std::unique_ptr<platform::trials_ahead> trials_;
};

} // namespace ostrana
