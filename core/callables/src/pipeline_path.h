// The pipelines that a walk through sub-pipelines is inside of, on this thread. A pipeline may
// name itself as a step, directly or through other pipelines; the walks that follow sub-pipeline
// steps (running, checking dependencies, gathering references, drawing) consult this path so
// that such a cycle stops at its first repeat instead of recursing until the stack overflows, and
// so that a long chain of distinct pipelines stops at max_pipeline_nesting.
#pragma once

#include <ostrana/callable_pipeline.h>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace ostrana {

// Each walk has a path of its own, so that one kind of walk started inside another (say a
// dependency check made while a pipeline runs) does not see the other's pipelines as repeats.
enum class pipeline_walk
{
    execution,
    validation,
    references,
    drawing,
};

// Puts a pipeline on the path of a walk for the lifetime of the entry.
class pipeline_path_entry
{
public:
    pipeline_path_entry(pipeline_walk walk, const callable_pipeline& pipeline);
    pipeline_path_entry(const pipeline_path_entry&) = delete;
    pipeline_path_entry& operator=(const pipeline_path_entry&) = delete;
    ~pipeline_path_entry();

    // True when a pipeline of the same name and version is on the path: a registered pipeline and
    // a caller's own copy of it are one pipeline for this purpose.
    static bool contains(pipeline_walk walk, const callable_pipeline& pipeline);
    // The number of pipelines on the path. At max_pipeline_nesting a walk goes no deeper: each
    // level takes stack, and a chain of distinct pipelines has no repeat to stop at.
    static std::size_t depth(pipeline_walk walk);
    static bool full(pipeline_walk walk) { return depth(walk) >= max_pipeline_nesting; }

    // A pipeline whose walk succeeded at some depth of the outermost walk now under way succeeds
    // again at that depth or a shallower one, whichever way it is reached: its steps reach no
    // pipeline twice on one way (or it would have met itself), none above it (that would be a way
    // through itself), and none past the nesting limit from there. So a pipeline that many steps
    // share is walked once, not once per way to it. Kept by name and version until the
    // outermost walk ends, so that the next walk sees the factory as it is then.
    static bool succeeded(pipeline_walk walk, const callable_pipeline& pipeline, std::size_t depth);
    static void note_success(pipeline_walk walk, const callable_pipeline& pipeline, std::size_t depth);

private:
    pipeline_walk walk_;
};

// "Pipeline <identifier> would run inside 64 other pipelines: pipelines nest at most 64 deep".
std::string nests_too_deep(const callable_pipeline& pipeline);

} // namespace ostrana
