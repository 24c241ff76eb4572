// The callable step: learning the unit's declarations, matching the step's inputs to them, and
// evaluating the unit with the inputs rendered.
#include <ostrana/callable_pipeline_callable_task.h>

#include "callable_unit_text.h"
#include "declaration_scratch.h"
#include "plugin_call.h"

#include <ostrana/call_context.h>
#include <ostrana/callable_builder.h>
#include <ostrana/callable_naming.h>
#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/callable_task_inputs.h>
#include <ostrana/engine_call.h>
#include <ostrana/flow_operation.h>
#include <ostrana/flow_operation_builder.h>

#include <fmt/format.h>

#include <map>

namespace ostrana {

namespace {

using nlohmann::json;

// Properties that a step may feed through one "model" input: the groups a unit reads from and
// writes to are usually the same. Keys with letter case.
const std::map<std::string, std::string>& input_aliases()
{
    static const std::map<std::string, std::string> aliases = {
        {"SourceGroup", "model"},
        {"DestinationGroup", "model"},
    };
    return aliases;
}

// The step's input for a property: under its name (letter case aside), else under its alias.
const flow_property_value* input_for(const task_input_map& inputs, const std::string& property)
{
    if (const auto input = inputs.find(property); input != inputs.end())
        return &input->second;
    if (const auto alias = input_aliases().find(property); alias != input_aliases().end())
        if (const auto input = inputs.find(alias->second); input != inputs.end())
            return &input->second;
    return nullptr;
}

} // namespace

struct callable_pipeline_callable_task::pimpl
{
    callable_operation_info record;
};

callable_pipeline_callable_task::callable_pipeline_callable_task() : pimpl_(std::make_unique<pimpl>()) {}

callable_pipeline_callable_task::~callable_pipeline_callable_task() = default;

const callable_operation_info& callable_pipeline_callable_task::info() const
{
    return pimpl_->record;
}

const std::string& callable_pipeline_callable_task::name() const
{
    return pimpl_->record.task;
}

std::string callable_pipeline_callable_task::version()
{
    return pimpl_->record.version;
}

std::string callable_pipeline_callable_task::identifier()
{
    return pimpl_->record.task + "@" + pimpl_->record.version;
}

const std::vector<flow_property>& callable_pipeline_callable_task::properties() const
{
    return pimpl_->record.properties;
}

const task_input_map& callable_pipeline_callable_task::property_raw_values() const
{
    return pimpl_->record.inputs;
}

bool callable_pipeline_callable_task::init(const callable_task_summary_info& summary, std::vector<std::string>& errors,
                                           callable_pipeline&)
{
    const callable_unit_api* unit = nullptr;
    if (!find_callable_unit(summary.task, &unit))
    {
        errors.push_back("No callable unit named " + summary.task);
        return false;
    }

    // The unit declares against a scratch group: declaring touches no data, but a context needs
    // a group.
    std::shared_ptr<const flow_operation> operation;
    {
        flow_operation_builder declarations(unit_text(unit->identifier, ""));
        callable_builder_context context(&declarations, declaration_group(), nullptr);
        if (auto thrown = exception_thrown_by([&] { unit->declare_properties(&context, &engine_call); }))
            errors.push_back("The unit threw an exception while declaring its properties: " + *thrown);
        else
            operation = declarations.finalize_shared(errors);
    }
    if (!operation)
    {
        errors.push_back("Could not validate operation " + summary.task);
        return false;
    }
    if (!parse_callable_properties(summary, *operation, errors))
        return false;

    callable_operation_info& record = pimpl_->record;
    record.task = operation->identifier();
    record.display_name = summary.display_name.empty() ? unit_text(unit->description, "") : summary.display_name;
    record.condition = summary.condition;
    record.continue_on_error = summary.continue_on_error;
    record.version = unit_text(unit->version, "");
    record.properties = operation->properties();
    return true;
}

bool callable_pipeline_callable_task::parse_callable_properties(const callable_task_summary_info& summary,
                                                                const flow_operation& operation,
                                                                std::vector<std::string>& errors)
{
    // Kept aside until every property passed, so that a refused step leaves no inputs behind.
    task_input_map inputs;
    for (const flow_property& property : operation.properties())
    {
        const flow_property_value* input = input_for(summary.inputs, property.name());
        if (!input)
        {
            if (property.is_required() && !property.has_default_value())
            {
                errors.push_back(fmt::format("In operation {}, fragment {} needs a value but was not given one",
                                             operation.identifier(), property.name()));
                return false;
            }
            continue;
        }
        const bool list_property = property.type().find("list") != std::string::npos;
        const bool text = std::holds_alternative<std::string>(*input);
        const bool texts = std::holds_alternative<std::vector<std::string>>(*input);
        if (!text && !(list_property && texts))
        {
            errors.push_back(fmt::format("In operation {}, fragment {} needs a scalar value but was given an array value",
                                         operation.identifier(), property.name()));
            return false;
        }
        inputs.emplace(property.name(), *input);
    }
    pimpl_->record.inputs = std::move(inputs);
    return true;
}

pembrix::status callable_pipeline_callable_task::execute(data_group& group, const json& context)
{
    json configuration = {{"callable_unit", identifier()}};
    std::vector<std::string> errors;
    if (!resolve_task_inputs(*this, context, configuration, errors))
        return make_status(callable_errc::definition_failed, std::move(errors));
    bool run = true;
    if (!evaluate_condition(pimpl_->record, context, run, errors))
        return make_status(callable_pipeline_errc::parameters_failed, std::move(errors));
    if (!run)
        return pembrix::status::ok();
    pembrix::status result = callable_builder().evaluate(group, configuration);
    if (pimpl_->record.continue_on_error)
        return pembrix::status::ok();
    return result;
}

pembrix::status callable_pipeline_callable_task::validate_dependencies()
{
    return pembrix::status::ok();
}

void callable_pipeline_callable_task::export_dot(callable_pipeline_dot_exporter* exporter)
{
    exporter->write_callable_task(this);
}

std::set<std::string> callable_pipeline_callable_task::requested_variables()
{
    return {};
}

} // namespace ostrana
