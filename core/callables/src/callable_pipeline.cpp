// Running a pipeline's tasks and checking what it needs from a caller's configuration.
#include <ostrana/callable_pipeline.h>

#include "callable_pipeline_pimpl.h"
#include "pipeline_path.h"

#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/callable_pipeline_task.h>
#include <ostrana/json_depth.h>
#include <ostrana/logger.h>
#include <ostrana/schema_validation.h>

#include <pembrix/log_stream.h>

#include <fmt/format.h>

#include <optional>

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
    const pipeline_path_entry entry(pipeline_walk::references, *this);
    std::set<std::string> variables = pimpl_->variable_references;
    for (const auto& task : pimpl_->operation_specifications)
        variables.merge(task->requested_variables());
    return variables;
}

pembrix::status callable_pipeline::execute(data_group& group, const json& context) const
{
    get_ostrana_logger()->info("Executing pipeline {}", identifier());
    // Sub-pipeline steps refuse to go deeper themselves; this covers pipelines run by other tasks.
    if (pipeline_path_entry::full(pipeline_walk::execution))
        return make_status(callable_pipeline_errc::parameters_failed, {nests_too_deep(*this)});
    if (json_deeper_than(context, max_json_depth))
        return make_status(callable_pipeline_errc::parameters_failed,
                           {fmt::format("In pipeline {}: {}", identifier(), json_too_deep_message("the context"))});
    std::optional<json> normalised = normalised_context(context);
    if (!normalised)
        return make_status(callable_pipeline_errc::parameters_failed,
                           {fmt::format("In pipeline {}: the context must be a JSON object or null, not {}",
                                        identifier(), context.type_name())});
    const pipeline_path_entry entry(pipeline_walk::execution, *this);
    json& parameters = (*normalised)["parameters"];
    // Only parameters with a default touch "parameters", so it stays null when none applies.
    for (const auto& parameter : pimpl_->exposed_options)
        if (parameter.has_default_value() && !parameters.contains(parameter.name()))
            insert_default_value(parameters, parameter);

    for (const auto& task : pimpl_->operation_specifications)
    {
        pembrix::status result;
        // A task's failure, thrown or returned, stops the run; nothing is thrown past this library.
        try
        {
            result = task->execute(group, *normalised);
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

pembrix::status callable_pipeline::validate_dependencies() const
{
    if (pipeline_path_entry::full(pipeline_walk::validation))
        return make_status(callable_pipeline_errc::specification_failed, {nests_too_deep(*this)});
    const pipeline_path_entry entry(pipeline_walk::validation, *this);
    for (const auto& task : pimpl_->operation_specifications)
    {
        pembrix::status result = task->validate_dependencies();
        if (!result)
            return make_status(callable_pipeline_errc::specification_failed,
                               {task_failure(pimpl_->name, task->name()), result.message("\n\t - ")});
    }
    return pembrix::status::ok();
}

void callable_pipeline::dump(std::ostream& out, dot_export_mode mode) const
{
    callable_pipeline_dot_exporter(this, mode).write_graph(out);
}

pembrix::status callable_pipeline::validate_variables_and_parameters(const json& configuration) const
{
    std::vector<std::string> errors;
    validate_variables(errors, configuration);
    validate_parameters(errors, configuration);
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
