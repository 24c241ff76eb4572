// ostrana::callable_task_sub_pipeline: a pipeline step that runs another pipeline registered in
// the process-wide pipeline factory. The pipeline is looked up again at every run, check and
// question, so the step follows what the factory holds at that moment; the task keeps nothing of
// it and writes nothing after init, so one pipeline may run on several threads at once (the
// factory must not change meanwhile).
#pragma once

#include <ostrana/callable_pipeline_task.h>
#include <ostrana/export.h>

#include <memory>

namespace ostrana {

class OSTRANA_API callable_task_sub_pipeline final : public callable_pipeline_task
{
public:
    // Not initialised: an empty step and no pipeline found yet.
    callable_task_sub_pipeline();
    // Tasks are never shared or copied: each owns its step.
    callable_task_sub_pipeline(const callable_task_sub_pipeline&) = delete;
    callable_task_sub_pipeline& operator=(const callable_task_sub_pipeline&) = delete;
    ~callable_task_sub_pipeline() override;

    // The step as written; its `task` is the pipeline identifier, "publisher.extension.id"
    // optionally followed by "@" and a version.
    const callable_task_summary_info& info() const;

    // The pipeline registered for the step now, as the factory holds it; null when there is none.
    const callable_pipeline* registered_pipeline() const;

    // The step's pipeline identifier.
    const std::string& name() const override;
    // Of the pipeline registered for the step now; the empty text when there is none.
    std::string version() override;
    // Of the pipeline registered for the step now; the step's identifier when there is none.
    std::string identifier() override;
    // The parameters of the pipeline registered for the step now; empty when there is none. The
    // list belongs to that pipeline and lives only while it stays registered.
    const std::vector<flow_property>& properties() const override;
    // The step's inputs as written, by name.
    const task_input_map& property_raw_values() const override;
    // Keeps a copy of the step and succeeds; the pipeline is looked up only when it is needed.
    bool init(const callable_task_summary_info& summary, std::vector<std::string>& errors,
              callable_pipeline& owner) override;
    // Looks the pipeline up, renders the step's inputs into the sub-pipeline's "parameters" (the
    // rest of the context passes unchanged), evaluates the condition, then runs the pipeline.
    // A pipeline that is already running on this thread further out, that is one that would run
    // itself, and one that would run inside max_pipeline_nesting others, are refused
    // (parameters_failed) once the condition lets the step run, continueOnError or not. So is a
    // context nested deeper than max_json_depth (json_depth.h), before anything renders. Inside a
    // pipeline run the context is neither copied nor measured again: the sub-pipeline runs on
    // the run's own, its "parameters" swapped for the step's inputs while it runs.
    pembrix::status execute(data_group& group, const nlohmann::json& context) override;
    // Looks the pipeline up, reports every parameter without default that the step does not set
    // and a pipeline that would contain itself or nest past max_pipeline_nesting
    // (parameters_failed), then asks that pipeline.
    pembrix::status validate_dependencies() override;
    void export_dot(callable_pipeline_dot_exporter* exporter) override;
    // The variables of the pipeline found; none when there is none, when the pipeline is already
    // being asked further out (it would contain itself) or when it would nest past
    // max_pipeline_nesting.
    std::set<std::string> requested_variables() override;

private:
    // Renders the inputs and the condition with the context a run owns, then runs the pipeline
    // on that same context with its "parameters" swapped for the inputs until it returns.
    pembrix::status run_with(const callable_pipeline& pipeline, data_group& group, nlohmann::json& context);

    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace ostrana
