// Trials of several library files made at once, ahead of their loads (ostrana::plugin_trials):
// each outcome is kept for a load of the same path that finds the same file there, unchanged,
// which takes it instead of trying the file again.
#pragma once

#include "platform/file_stamp.h"
#include "platform/library_probe.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrana::platform {

class trials_ahead
{
public:
    // Starts trying the files (those the load's checks pass and not tried ahead already) and
    // returns at once.
    explicit trials_ahead(const std::vector<std::string>& paths);
    // Drops the outcomes that no load took, and stops trials still under way.
    ~trials_ahead();
    trials_ahead(const trials_ahead&) = delete;
    trials_ahead& operator=(const trials_ahead&) = delete;
};

// The outcome kept for this name (library_names.h: trials ahead take their paths' names when they
// are made) and the file found there (its stamp when checked), taken once (waiting for the trials
// of its batch to end); none when there is none.
std::optional<trial_outcome> take_trial_ahead(const std::string& name, const file_stamp& stamp);

} // namespace ostrana::platform
