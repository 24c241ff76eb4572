// Running a pipeline's tasks and checking what it needs from a caller's configuration.
#include <ostrana/callable_pipeline.h>

#include "callable_pipeline_pimpl.h"
#include "pipeline_context.h"
#include "pipeline_path.h"

#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/callable_pipeline_task.h>
#include <ostrana/callable_task_sub_pipeline.h>
#include <ostrana/json_depth.h>
#include <ostrana/logger.h>
#include <ostrana/schema_validation.h>

#include <pembrix/log_stream.h>

#include <fmt/format.h>

#include <ios>
#include <optional>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace ostrana {

namespace {

using nlohmann::json;

// The context that tasks see: a copy of the caller's whose "parameters" member is an object or
// null. Nothing else can serve as a context, so anything but an object or null gives nothing.
// The copy recurses once per level: callers check the depth first.
std::optional<json> normalised_context(const json& context)
{
    if (!context.is_null() && !context.is_object())
        return std::nullopt;
    json copy = context;
    const auto parameters = copy.find("parameters");
    if (parameters == copy.end() || !parameters->is_object())
        copy["parameters"] = nullptr;
    return copy;
}

std::string task_failure(const std::string& pipeline, const std::string& task)
{
    return fmt::format("In pipeline {}, at task {} : ", pipeline, task);
}

} // namespace

// Fills the parameters' defaults into the context the run owns and runs the tasks in order.
pembrix::status callable_pipeline::run_tasks(data_group& group, json& context) const
{
    const callable_pipeline_pimpl& fields = *pimpl_;
    const pipeline_path_entry entry(pipeline_walk::execution, *this);
    json& parameters = context["parameters"];
    // Only parameters with a default touch "parameters", so it stays null when none applies.
    for (const auto& parameter : fields.exposed_options)
    {
        if (!parameter.has_default_value() || parameters.contains(parameter.name()))
            continue;
        if (const auto exact = fields.parameter_defaults.find(parameter.name()); exact != fields.parameter_defaults.end())
        {
            if (parameters.is_null())
                parameters = json::object();
            parameters.emplace(parameter.name(), *exact);
        }
        else
            insert_default_value(parameters, parameter);
    }

    for (const auto& task : fields.operation_specifications)
    {
        pembrix::status result;
        // A task's failure, thrown or returned, stops the run; nothing is thrown past this library.
        try
        {
            result = task->execute(group, context);
        }
        catch (const std::exception& e)
        {
            return make_status(callable_pipeline_errc::execution_failed,
                               {task_failure(identifier(), task->identifier()),
                                std::string("An exception was thrown by the task: ") + e.what()});
        }
        if (!result)
            return make_status(callable_pipeline_errc::execution_failed,
                               {task_failure(identifier(), task->identifier()), result.message("\n\t - ")});
    }
    return pembrix::status::ok();
}

callable_pipeline::callable_pipeline() : pimpl_(std::make_unique<callable_pipeline_pimpl>()) {}

callable_pipeline::~callable_pipeline() = default;

const std::string& callable_pipeline::name() const
{
    return pimpl_->name;
}

const semver::version& callable_pipeline::version() const
{
    return pimpl_->version;
}

const std::string& callable_pipeline::display_name() const
{
    return pimpl_->display_name;
}

std::string callable_pipeline::version_string() const
{
    return pimpl_->version.to_string();
}

std::string callable_pipeline::identifier() const
{
    return pimpl_->name + "@" + version_string();
}

const std::vector<flow_property>& callable_pipeline::exposed_options() const
{
    return pimpl_->exposed_options;
}

const std::vector<std::unique_ptr<callable_pipeline_task>>& callable_pipeline::operation_specifications() const
{
    return pimpl_->operation_specifications;
}

std::set<std::string> callable_pipeline::requested_variables() const
{
    // The pipelines that sub-pipeline steps reach are asked once each, nearest first, level by
    // level. A way to a pipeline that repeats one, or that passes the nesting limit, adds nothing;
    // a pipeline has such ways only, and is left out, exactly when its nearest way is one.
    std::set<std::string> variables;
    std::unordered_set<std::string> reached{identifier()};
    std::vector<const callable_pipeline*> level{this};
    for (std::size_t depth = pipeline_path_entry::depth(pipeline_walk::references) + 1; !level.empty(); ++depth)
    {
        std::vector<const callable_pipeline*> next;
        for (const callable_pipeline* pipeline : level)
        {
            variables.insert(pipeline->pimpl_->variable_references.begin(),
                             pipeline->pimpl_->variable_references.end());
            // Tasks of other kinds may ask pipelines themselves; they see this one on the path.
            const pipeline_path_entry entry(pipeline_walk::references, *pipeline);
            for (const auto& task : pipeline->pimpl_->operation_specifications)
            {
                const auto* step = dynamic_cast<const callable_task_sub_pipeline*>(task.get());
                if (!step)
                {
                    variables.merge(task->requested_variables());
                    continue;
                }
                const callable_pipeline* found = step->registered_pipeline();
                if (found && depth < max_pipeline_nesting &&
                    !pipeline_path_entry::contains(pipeline_walk::references, *found) &&
                    reached.insert(found->identifier()).second)
                    next.push_back(found);
            }
        }
        level = std::move(next);
    }
    return variables;
}

pembrix::status callable_pipeline::execute(data_group& group, const json& context) const
{
    // Whatever a run allocates may fail; the failure becomes the run's status.
    try
    {
        get_ostrana_logger()->info("Executing pipeline {}", identifier());
        // Sub-pipeline steps refuse to go deeper themselves; this covers pipelines run by other tasks.
        if (pipeline_path_entry::full(pipeline_walk::execution))
            return make_status(callable_pipeline_errc::parameters_failed, {nests_too_deep(*this)});
        // A sub-pipeline step hands over the context its run owns, already measured and normalised.
        if (json* handed = context_hand_over::take(context))
            return run_tasks(group, *handed);
        if (json_deeper_than(context, max_json_depth))
            return make_status(callable_pipeline_errc::parameters_failed,
                               {fmt::format("In pipeline {}: {}", identifier(), json_too_deep_message("the context"))});
        std::optional<json> normalised = normalised_context(context);
        if (!normalised)
            return make_status(callable_pipeline_errc::parameters_failed,
                               {fmt::format("In pipeline {}: the context must be a JSON object or null, not {}",
                                            identifier(), context.type_name())});
        const owned_context own(*normalised);
        return run_tasks(group, *normalised);
    }
    catch (const std::exception& e)
    {
        return make_status(callable_pipeline_errc::execution_failed,
                           {std::string("Executing the pipeline stopped: ") + e.what()});
    }
}

pembrix::status callable_pipeline::validate_dependencies() const
{
    if (pipeline_path_entry::full(pipeline_walk::validation))
        return make_status(callable_pipeline_errc::specification_failed, {nests_too_deep(*this)});
    // A pipeline that many steps share is checked once per outermost check.
    const std::size_t depth = pipeline_path_entry::depth(pipeline_walk::validation) + 1;
    if (pipeline_path_entry::succeeded(pipeline_walk::validation, *this, depth))
        return pembrix::status::ok();
    const pipeline_path_entry entry(pipeline_walk::validation, *this);
    for (const auto& task : pimpl_->operation_specifications)
    {
        pembrix::status result;
        try
        {
            result = task->validate_dependencies();
        }
        catch (const std::exception& e)
        {
            return make_status(callable_pipeline_errc::specification_failed,
                               {task_failure(pimpl_->name, task->name()),
                                std::string("An exception was thrown by the task: ") + e.what()});
        }
        if (!result)
            return make_status(callable_pipeline_errc::specification_failed,
                               {task_failure(pimpl_->name, task->name()), result.message("\n\t - ")});
    }
    pipeline_path_entry::note_success(pipeline_walk::validation, *this, depth);
    return pembrix::status::ok();
}

void callable_pipeline::dump(std::ostream& out, dot_export_mode mode) const
{
    try
    {
        callable_pipeline_dot_exporter(this, mode).write_graph(out);
    }
    catch (const std::exception& e)
    {
        // The text written so far is cut short: the stream says so, whatever its exception mask.
        try
        {
            get_ostrana_logger()->error("Drawing pipeline {} stopped: {}", pimpl_->name, e.what());
            out.setstate(std::ios::badbit);
        }
        catch (...)
        {
        }
    }
}

pembrix::status callable_pipeline::validate_variables_and_parameters(const json& configuration) const
{
    std::vector<std::string> errors;
    try
    {
        validate_variables(errors, configuration);
        validate_parameters(errors, configuration);
    }
    catch (const std::exception& e)
    {
        errors.push_back(fmt::format("In pipeline {}: the check stopped: {}", pimpl_->name, e.what()));
    }
    if (errors.empty())
        return pembrix::status::ok();
    return make_status(callable_pipeline_errc::specification_failed, std::move(errors));
}

void callable_pipeline::validate_parameters(std::vector<std::string>& errors, const json& configuration) const
{
    // A configuration that cannot be a context, or whose "parameters" is no object, sets no
    // parameter. Nothing is copied: the configuration may nest deeper than a copy can go.
    const json* parameters = nullptr;
    if (configuration.is_object())
        if (const auto member = configuration.find("parameters"); member != configuration.end() && member->is_object())
            parameters = &*member;
    for (const auto& parameter : pimpl_->exposed_options)
    {
        if (parameter.has_default_value())
            continue;
        if (!parameters || !parameters->contains(parameter.name()))
            errors.push_back(fmt::format("In pipeline {}: missing parameter \"{}\" in given configuration",
                                         pimpl_->name, parameter.name()));
    }
}

void callable_pipeline::validate_variables(std::vector<std::string>& errors, const json& configuration) const
{
    for (const auto& variable : requested_variables())
    {
        // Every "." splits, so "a..b" and "a." hold empty parts, which no member is named after.
        const json* current = &configuration;
        bool found = true;
        std::size_t start = 0;
        while (found)
        {
            const std::size_t dot = variable.find('.', start);
            const std::string part = variable.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            const auto member = current->is_object() ? current->find(part) : current->end();
            found = current->is_object() && member != current->end();
            if (found)
                current = &*member;
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (!found)
            errors.push_back(fmt::format("In pipeline {}: missing variable \"{}\" in given configuration",
                                         pimpl_->name, variable));
    }
}

} // namespace ostrana
