// ostrana::callable_pipeline: a finished pipeline, a named and versioned list of tasks with the
// parameters a caller may set. Built once by the pipeline builder, then only read: run on a data
// group with a JSON context, asked what it needs, checked against a configuration.
#pragma once

#include <ostrana/export.h>
#include <ostrana/flow_property.h>
#include <ostrana/fwd.h>

#include <pembrix/status.h>

#include <nlohmann/json.hpp>
#include <semver/semver.hpp>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrana {

// The most pipelines that may run one inside another on a thread, the outermost counting as one.
// Each level takes a few kilobytes of stack (more in sanitizer builds), so far deeper chains
// would overflow it; no real pipeline nests anywhere near this.
inline constexpr std::size_t max_pipeline_nesting = 64;

struct callable_pipeline_pimpl;
struct callable_pipeline_access;

class OSTRANA_API callable_pipeline
{
public:
    // No name, version 0.0.0, no tasks, no parameters.
    callable_pipeline();
    callable_pipeline(const callable_pipeline&) = delete;
    callable_pipeline& operator=(const callable_pipeline&) = delete;
    ~callable_pipeline();

    // "publisher.extension.id".
    const std::string& name() const;
    const semver::version& version() const;
    const std::string& display_name() const;
    std::string version_string() const;
    // name "@" version.
    std::string identifier() const;
    // The parameters, in declaration order.
    const std::vector<flow_property>& exposed_options() const;
    // The tasks, in step order.
    const std::vector<std::unique_ptr<callable_pipeline_task>>& operation_specifications() const;
    // The dotted context paths that the steps refer to outside "parameters", with those of
    // sub-pipelines. Each pipeline that sub-pipeline steps reach is asked once, however many
    // steps share it; one that would contain itself or nest past max_pipeline_nesting adds nothing.
    std::set<std::string> requested_variables() const;

    // Runs the tasks in order on the group. Each sees the context with its "parameters" member
    // completed by the defaults of parameters it does not set. Stops at the first failing task
    // (execution_failed: "In pipeline <identifier>, at task <identifier> : " and the task's status
    // text). Refused (parameters_failed) before any task runs: a context that is neither an object
    // nor null, one nested deeper than max_json_depth (json_depth.h), and a run inside
    // max_pipeline_nesting pipelines already running on this thread. The context is copied and
    // measured once per call; sub-pipeline steps hand their pipelines that copy without copying
    // it again. Exceptions, memory running out included, become execution_failed.
    pembrix::status execute(data_group& group, const nlohmann::json& context) const;
    // Asks each task in order; the first failure gives specification_failed, as does a check
    // inside max_pipeline_nesting others. A sub-pipeline that many steps share is checked once
    // per call (each step still checks the inputs it gives it).
    pembrix::status validate_dependencies() const;
    // specification_failed with one message per missing variable, then per parameter without
    // default that the configuration's "parameters" does not set.
    pembrix::status validate_variables_and_parameters(const nlohmann::json& configuration) const;

    // Writes the pipeline as a Graphviz DOT graph: its parameters, its callable steps in order
    // and the steps of its sub-pipelines in clusters of their own (callable_pipeline_dot_exporter).
    // A failure to write (the stream's own, or memory running out while the text is made) sets
    // the stream's badbit and is logged; nothing is thrown.
    void dump(std::ostream& out, dot_export_mode mode) const;

private:
    // Completes the parameters' defaults in the context the run owns and runs the tasks.
    pembrix::status run_tasks(data_group& group, nlohmann::json& context) const;
    void validate_parameters(std::vector<std::string>& errors, const nlohmann::json& configuration) const;
    void validate_variables(std::vector<std::string>& errors, const nlohmann::json& configuration) const;

    // The builder fills the fields through this door.
    friend struct callable_pipeline_access;

    std::unique_ptr<callable_pipeline_pimpl> pimpl_;
};

} // namespace ostrana
