// The fields of a pipeline, written by the pipeline builder (and by tests) through
// callable_pipeline_access, read by everything else through the pipeline's accessors.
#pragma once

#include <ostrana/callable_pipeline.h>
#include <ostrana/callable_pipeline_task.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrana {

struct callable_pipeline_pimpl
{
    std::string name;
    semver::version version;
    std::string display_name;
    std::vector<std::unique_ptr<callable_pipeline_task>> operation_specifications;
    // References of the steps that do not begin with "parameters".
    std::set<std::string> variable_references;
    std::vector<flow_property> exposed_options;
    // What a run puts into the context for a parameter with a default the caller does not give,
    // where it is not the JSON form of the default (exact integers beyond the signed range).
    nlohmann::json parameter_defaults = nlohmann::json::object();
};

struct callable_pipeline_access
{
    static callable_pipeline_pimpl& fields(callable_pipeline& pipeline) { return *pipeline.pimpl_; }
};

} // namespace ostrana
