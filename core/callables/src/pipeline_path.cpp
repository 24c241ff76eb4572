// The per-thread paths of the walks through sub-pipelines.
#include "pipeline_path.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

namespace ostrana {

namespace {

using path = std::vector<const callable_pipeline*>;
// The deepest depth at which each pipeline's walk succeeded, by identifier.
using successes = std::unordered_map<std::string, std::size_t>;

// Every walk runs synchronously on its caller's thread, so a path per thread is the walk's path.
path& path_of(pipeline_walk walk)
{
    thread_local std::array<path, 4> paths;
    return paths[static_cast<std::size_t>(walk)];
}

successes& successes_of(pipeline_walk walk)
{
    thread_local std::array<successes, 4> noted;
    return noted[static_cast<std::size_t>(walk)];
}

} // namespace

pipeline_path_entry::pipeline_path_entry(pipeline_walk walk, const callable_pipeline& pipeline) : walk_(walk)
{
    path_of(walk).push_back(&pipeline);
}

pipeline_path_entry::~pipeline_path_entry()
{
    path& entries = path_of(walk_);
    entries.pop_back();
    if (entries.empty())
        successes_of(walk_).clear();
}

bool pipeline_path_entry::succeeded(pipeline_walk walk, const callable_pipeline& pipeline, std::size_t depth)
{
    const successes& noted = successes_of(walk);
    const auto found = noted.find(pipeline.identifier());
    return found != noted.end() && depth <= found->second;
}

void pipeline_path_entry::note_success(pipeline_walk walk, const callable_pipeline& pipeline, std::size_t depth)
{
    std::size_t& deepest = successes_of(walk)[pipeline.identifier()];
    deepest = std::max(deepest, depth);
}

std::size_t pipeline_path_entry::depth(pipeline_walk walk)
{
    return path_of(walk).size();
}

std::string nests_too_deep(const callable_pipeline& pipeline)
{
    return fmt::format("Pipeline {} would run inside {} other pipelines: pipelines nest at most {} deep",
                       pipeline.identifier(), max_pipeline_nesting, max_pipeline_nesting);
}

bool pipeline_path_entry::contains(pipeline_walk walk, const callable_pipeline& pipeline)
{
    const path& entries = path_of(walk);
    return std::any_of(entries.begin(), entries.end(), [&](const callable_pipeline* entry) {
        return entry->name() == pipeline.name() && entry->version() == pipeline.version();
    });
}

} // namespace ostrana
