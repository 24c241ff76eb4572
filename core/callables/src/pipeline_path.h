// The pipelines that a walk through sub-pipelines is inside of, on this thread. A pipeline may
// name itself as a step, directly or through other pipelines; the walks that follow sub-pipeline
// steps (running, checking dependencies, gathering references, drawing) consult this path so
// that such a cycle stops at its first repeat instead of recursing until the stack overflows, and
// so that a long chain of distinct pipelines stops at max_pipeline_nesting.
#pragma once

#include <ostrana/callable_pipeline.h>

#include <cstddef>
#include <string>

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

private:
    pipeline_walk walk_;
};

// "Pipeline <identifier> would run inside 64 other pipelines: pipelines nest at most 64 deep".
std::string nests_too_deep(const callable_pipeline& pipeline);

} // namespace ostrana
