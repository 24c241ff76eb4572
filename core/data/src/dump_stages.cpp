// The stages of a dump that tests stop at.
#include "dump_stages.h"

#include <atomic>

namespace ostrana::details {

namespace {

std::atomic<dump_stage_hook> stage_hook{nullptr};

} // namespace

dump_stage_hook set_dump_stage_hook(dump_stage_hook hook)
{
    return stage_hook.exchange(hook);
}

void reach_dump_stage(dump_stage stage, const std::string& path)
{
    if (const dump_stage_hook hook = stage_hook.load())
        hook(stage, path);
}

} // namespace ostrana::details
