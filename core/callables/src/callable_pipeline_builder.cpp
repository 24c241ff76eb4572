// Checking a pipeline description and filling the pipeline with its tasks.
#include <ostrana/callable_pipeline_builder.h>

#include "callable_pipeline_pimpl.h"
#include "declaration_scratch.h"

#include <ostrana/callable_naming.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/callable_task_factory.h>
#include <ostrana/version.h>

#include <pembrix/frandle.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

namespace ostrana {

namespace {

void find_references(const std::string& text, std::set<std::string>& references)
{
    pembrix::frandle::find_references(text, references, "${{", "}}");
}

pembrix::status refuse(callable_pipeline_errc code, std::vector<std::string>&& messages)
{
    return make_status(code, std::move(messages));
}

} // namespace

struct callable_pipeline_builder::pimpl
{
    std::string id;
    std::string publisher;
    std::string extension;
    std::string display_name;
    std::string name;
    std::string version;
    std::vector<flow_property> parameters;
    // Exact context values of defaults, by parameter name.
    nlohmann::json parameter_defaults = nlohmann::json::object();
    std::vector<callable_task_summary_info> steps;
};

callable_pipeline_builder::callable_pipeline_builder(const std::string& publisher, const std::string& extension,
                                                     const std::string& id, const std::string& version)
    : pimpl_(std::make_unique<pimpl>())
{
    pimpl_->id = id;
    pimpl_->publisher = publisher;
    pimpl_->extension = extension;
    pimpl_->name = fmt::format("{}.{}.{}", publisher, extension, id);
    pimpl_->version = version;
}

callable_pipeline_builder::~callable_pipeline_builder() = default;

callable_pipeline_builder& callable_pipeline_builder::add_parameter(const flow_property& parameter)
{
    pimpl_->parameters.push_back(parameter);
    return *this;
}

callable_pipeline_builder& callable_pipeline_builder::add_parameter(const flow_property& parameter,
                                                                    const nlohmann::json& context_value)
{
    add_parameter(parameter);
    if (!context_value.is_null())
        pimpl_->parameter_defaults[parameter.name()] = context_value;
    else
        pimpl_->parameter_defaults.erase(parameter.name());
    return *this;
}

callable_pipeline_builder& callable_pipeline_builder::add_task(const callable_task_summary_info& step)
{
    pimpl_->steps.push_back(step);
    return *this;
}

callable_pipeline_builder& callable_pipeline_builder::set_display_name(const std::string& display_name)
{
    pimpl_->display_name = display_name;
    return *this;
}

const std::string& callable_pipeline_builder::name() const
{
    return pimpl_->name;
}

pembrix::status callable_pipeline_builder::finalize(callable_pipeline* pipeline) const
{
    const std::string& name = pimpl_->name;
    if (!pipeline)
        return refuse(callable_pipeline_errc::load_failed,
                      {"The object passed to set the pipeline '" + name + "' is null."});
    if (!validate_pipeline_name(name))
        return refuse(callable_pipeline_errc::specification_exception,
                      {"The pipeline's name, '" + name + "' does not match a publisher.extension.id pattern"});
    std::optional<semver::version> version;
    if (!parse_version(pimpl_->version, version, true))
        return refuse(callable_pipeline_errc::specification_exception,
                      {"The pipeline's version, '" + pimpl_->version +
                       "' does not match the Semantic Versioning 2.0.0 standard"});

    callable_pipeline_pimpl& fields = callable_pipeline_access::fields(*pipeline);
    fields.version = *version;
    fields.name = name;
    fields.display_name = pimpl_->display_name;
    fields.exposed_options = pimpl_->parameters;
    fields.parameter_defaults = pimpl_->parameter_defaults;

    std::vector<std::string> errors;
    const callable_task_factory factory;
    // The callable steps learn their units' declarations against one scratch store.
    const declaration_scratch scratch;
    for (const auto& step : pimpl_->steps)
    {
        std::unique_ptr<callable_pipeline_task> task = factory.make_task(step.task);
        if (!task)
        {
            errors.push_back("The task name '" + step.task +
                             "' could not be matched to an existing callable nor to a pipeline naming pattern.");
            return refuse(callable_pipeline_errc::specification_exception, std::move(errors));
        }
        if (!task->init(step, errors, *pipeline) || !validate_references(step, pipeline, errors))
            return refuse(callable_pipeline_errc::specification_exception, std::move(errors));
        fields.operation_specifications.push_back(std::move(task));
    }
    return pembrix::status::ok();
}

bool callable_pipeline_builder::validate_references(const callable_task_summary_info& step,
                                                    callable_pipeline* pipeline,
                                                    std::vector<std::string>& errors) const
{
    std::set<std::string> references;
    for (const auto& [input, value] : step.inputs)
    {
        if (const auto* text = std::get_if<std::string>(&value))
            find_references(*text, references);
        else if (const auto* texts = std::get_if<std::vector<std::string>>(&value))
            for (const auto& item : *texts)
                find_references(item, references);
    }

    bool valid = true;
    // A condition counts only by what it refers to itself, whatever the inputs share with it.
    std::set<std::string> condition_references;
    find_references(step.condition, condition_references);
    if (!step.condition.empty() && condition_references.empty())
    {
        errors.push_back(fmt::format("In task {}, condition does not reference any given parameter", step.task));
        valid = false;
    }
    references.merge(condition_references);

    callable_pipeline_pimpl& fields = callable_pipeline_access::fields(*pipeline);
    for (const auto& reference : references)
    {
        if (!std::string_view(reference).starts_with("parameters"))
        {
            fields.variable_references.insert(reference);
            continue;
        }
        const bool named = std::any_of(fields.exposed_options.begin(), fields.exposed_options.end(),
                                       [&](const flow_property& parameter) {
                                           return reference.find(parameter.name()) != std::string::npos;
                                       });
        if (!named)
        {
            errors.push_back(fmt::format("Task {} referencing non-existent parent pipeline parameter {}",
                                         step.task, reference));
            valid = false;
        }
    }
    return valid;
}

} // namespace ostrana
