// ostrana::callable_pipeline_builder: turns a pipeline description (identity, parameters, steps)
// into a finished callable_pipeline: checks the name and version, makes one task per step and
// checks the template references of each step against the pipeline's parameters.
#pragma once

#include <ostrana/callable_pipeline_task.h>
#include <ostrana/export.h>
#include <ostrana/flow_property.h>
#include <ostrana/fwd.h>

#include <pembrix/status.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ostrana {

class OSTRANA_API callable_pipeline_builder
{
public:
    // The name is "publisher.extension.id"; nothing is checked before finalize.
    callable_pipeline_builder(const std::string& publisher, const std::string& extension, const std::string& id,
                              const std::string& version);
    callable_pipeline_builder(const callable_pipeline_builder&) = delete;
    callable_pipeline_builder& operator=(const callable_pipeline_builder&) = delete;
    ~callable_pipeline_builder();

    // Each appends a copy, in order.
    callable_pipeline_builder& add_parameter(const flow_property& parameter);
    // context_value, unless null, is what a run puts into its context when the caller gives the
    // parameter no value, in place of the JSON form of the parameter's default: exact integers
    // the property value holds only as numbers (beyond the signed 64-bit range).
    callable_pipeline_builder& add_parameter(const flow_property& parameter, const nlohmann::json& context_value);
    callable_pipeline_builder& add_task(const callable_task_summary_info& step);
    callable_pipeline_builder& set_display_name(const std::string& display_name);

    const std::string& name() const;

    // Fills the pipeline: refuses a null pipeline (load_failed), a name that is not
    // "publisher.extension.id" and a version that is not strict SemVer 2.0.0 (both
    // specification_exception, the pipeline untouched); then writes name, version, display name
    // and parameters, and makes, initialises and checks one task per step, appending each to the
    // pipeline's tasks. The first step refused ends it (specification_exception with every
    // message so far); the pipeline keeps what was written before, tasks of earlier steps
    // included. References of the steps outside "parameters" become the pipeline's variables.
    pembrix::status finalize(callable_pipeline* pipeline) const;

private:
    // Gathers the "${{ ... }}" references of the step's inputs and condition: a condition must
    // refer to something, a reference under "parameters" must contain the name of one of the
    // pipeline's parameters, every other reference is a variable the pipeline needs.
    bool validate_references(const callable_task_summary_info& step, callable_pipeline* pipeline,
                             std::vector<std::string>& errors) const;

    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace ostrana
