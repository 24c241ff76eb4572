// The sub-pipeline step: lookup, inputs into the sub-pipeline's parameters, condition, run.
#include <ostrana/callable_task_sub_pipeline.h>

#include "pipeline_context.h"
#include "pipeline_path.h"

#include <ostrana/callable_pipeline.h>
#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/callable_task_inputs.h>
#include <ostrana/json_depth.h>

#include <fmt/format.h>

namespace ostrana {

namespace {

using nlohmann::json;

pembrix::status parameters_failed(std::vector<std::string>&& messages)
{
    return make_status(callable_pipeline_errc::parameters_failed, std::move(messages));
}

std::string contains_itself(const callable_pipeline& pipeline)
{
    return fmt::format("Pipeline {} would run inside itself: a pipeline cannot contain itself, directly or through "
                       "other pipelines",
                       pipeline.identifier());
}

} // namespace

// Only the step is kept: the pipeline is looked up at each use, so that nothing refers to a
// pipeline after it leaves the factory, and so that tasks of a pipeline run on several threads
// at once write nothing.
struct callable_task_sub_pipeline::pimpl
{
    callable_task_summary_info summary;

    // The pipeline belongs to the factory and stays valid while it stays registered.
    pembrix::status lookup(const callable_pipeline*& found) const
    {
        return get_callable_pipeline_factory().lookup_pipeline(&found, summary.task);
    }
    // The same, for questions that need no reason: null when there is none.
    const callable_pipeline* registered() const
    {
        const callable_pipeline* found = nullptr;
        lookup(found);
        return found;
    }
};

callable_task_sub_pipeline::callable_task_sub_pipeline() : pimpl_(std::make_unique<pimpl>()) {}

callable_task_sub_pipeline::~callable_task_sub_pipeline() = default;

const callable_task_summary_info& callable_task_sub_pipeline::info() const
{
    return pimpl_->summary;
}

const callable_pipeline* callable_task_sub_pipeline::registered_pipeline() const
{
    return pimpl_->registered();
}

const std::string& callable_task_sub_pipeline::name() const
{
    return pimpl_->summary.task;
}

std::string callable_task_sub_pipeline::version()
{
    const callable_pipeline* pipeline = pimpl_->registered();
    return pipeline ? pipeline->version_string() : std::string();
}

std::string callable_task_sub_pipeline::identifier()
{
    const callable_pipeline* pipeline = pimpl_->registered();
    return pipeline ? pipeline->identifier() : pimpl_->summary.task;
}

const std::vector<flow_property>& callable_task_sub_pipeline::properties() const
{
    static const std::vector<flow_property> none;
    const callable_pipeline* pipeline = pimpl_->registered();
    return pipeline ? pipeline->exposed_options() : none;
}

const task_input_map& callable_task_sub_pipeline::property_raw_values() const
{
    return pimpl_->summary.inputs;
}

bool callable_task_sub_pipeline::init(const callable_task_summary_info& summary, std::vector<std::string>&,
                                      callable_pipeline&)
{
    pimpl_->summary = summary;
    return true;
}

pembrix::status callable_task_sub_pipeline::execute(data_group& group, const json& context)
{
    const callable_pipeline* pipeline = nullptr;
    if (pembrix::status found = pimpl_->lookup(pipeline); !found)
        return found;
    // Inside a run, the context is the run's own: measured, normalised, and changed below only in
    // its "parameters" member, for the time the sub-pipeline runs.
    if (json* own = owned_context::find(context))
        return run_with(*pipeline, group, *own);

    // A direct caller's context: checked and copied once, then handled as a run's own.
    if (!context.is_object() && !context.is_null())
        return parameters_failed({fmt::format("In pipeline task '{}': the context must be a JSON object or null, not {}",
                                              name(), context.type_name())});
    // The copy below recurses once per level.
    if (json_deeper_than(context, max_json_depth))
        return parameters_failed({fmt::format("In pipeline task '{}': {}", name(), json_too_deep_message("the context"))});
    json copy = context;
    json& parameters = copy["parameters"];
    if (!parameters.is_object())
        parameters = nullptr;
    const owned_context own(copy);
    return run_with(*pipeline, group, copy);
}

pembrix::status callable_task_sub_pipeline::run_with(const callable_pipeline& pipeline, data_group& group,
                                                     json& context)
{
    // The sub-pipeline's parameters are exactly the step's inputs, rendered with the outer context,
    // in an object when the outer parameters are one (as if they were emptied).
    const auto outer = context.find("parameters");
    json parameters = outer != context.end() && outer->is_object() ? json::object() : json();
    std::vector<std::string> errors;
    if (!resolve_task_inputs(*this, context, parameters, errors))
        return parameters_failed(std::move(errors));
    bool run = true;
    if (!evaluate_condition(pimpl_->summary, context, run, errors))
        return parameters_failed(std::move(errors));
    if (!run)
        return pembrix::status::ok();
    // Refused here rather than by the pipeline's own run, so that continueOnError, which covers
    // the run only, does not hide it.
    if (pipeline_path_entry::contains(pipeline_walk::execution, pipeline))
        return parameters_failed({contains_itself(pipeline)});
    if (pipeline_path_entry::full(pipeline_walk::execution))
        return parameters_failed({nests_too_deep(pipeline)});
    // Values rendered from the context may nest; "parameters" sits one level below the context.
    if (json_deeper_than(parameters, max_json_depth - 1))
        return parameters_failed(
            {fmt::format("In pipeline task '{}': {}", name(), json_too_deep_message("the context with these inputs"))});

    pembrix::status result;
    {
        const swapped_parameters swapped(context, parameters);
        const context_hand_over hand_over(context);
        result = pipeline.execute(group, context);
    }
    if (pimpl_->summary.continue_on_error)
        return pembrix::status::ok();
    return result;
}

pembrix::status callable_task_sub_pipeline::validate_dependencies()
{
    const callable_pipeline* pipeline = nullptr;
    if (pembrix::status found = pimpl_->lookup(pipeline); !found)
        return found;
    std::vector<std::string> errors;
    for (const auto& property : pipeline->exposed_options())
        check_input_given(*this, property, errors);
    if (pipeline_path_entry::contains(pipeline_walk::validation, *pipeline))
        errors.push_back(contains_itself(*pipeline));
    else if (pipeline_path_entry::full(pipeline_walk::validation))
        errors.push_back(nests_too_deep(*pipeline));
    if (!errors.empty())
        return parameters_failed(std::move(errors));
    return pipeline->validate_dependencies();
}

void callable_task_sub_pipeline::export_dot(callable_pipeline_dot_exporter* exporter)
{
    exporter->write_sub_pipeline_task(this);
}

std::set<std::string> callable_task_sub_pipeline::requested_variables()
{
    const callable_pipeline* pipeline = pimpl_->registered();
    // Past the nesting limit the pipeline would not run, so it needs nothing.
    if (!pipeline || pipeline_path_entry::contains(pipeline_walk::references, *pipeline) ||
        pipeline_path_entry::full(pipeline_walk::references))
        return {};
    return pipeline->requested_variables();
}

} // namespace ostrana
