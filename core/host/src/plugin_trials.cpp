// plugin_trials over the platform's trials ahead of their loads.
#include <ostrana/plugin_trials.h>

#include "platform/trials_ahead.h"

namespace ostrana {

plugin_trials::plugin_trials(const std::vector<std::string>& paths)
{
    try
    {
        trials_ = std::make_unique<platform::trials_ahead>(paths);
    }
    catch (...)
    {
        // The loads try their files themselves.
    }
}

plugin_trials::~plugin_trials() = default;

} // namespace ostrana
