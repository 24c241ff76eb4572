// Evaluating one callable unit from a JSON configuration, and the history record of each
// evaluation.
#include <ostrana/callable_builder.h>

#include "callable_unit_text.h"
#include "plugin_call.h"

#include <ostrana/call_context.h>
#include <ostrana/callable_naming.h>
#include <ostrana/engine_call.h>
#include <ostrana/engine_record.h>
#include <ostrana/flow_operation.h>
#include <ostrana/flow_operation_builder.h>
#include <ostrana/history_observer.h>
#include <ostrana/json_depth.h>
#include <ostrana/plugin_registry.h>
#include <ostrana/schema_validation.h>

#include <pembrix/hash.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace ostrana {

struct callable_builder::pimpl
{
};

namespace {

std::uint64_t now_in_nanoseconds()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// The evaluation's history record, while the observer records. Its id is nil for an evaluation
// that stopped before the unit ran; its name is the request as the caller wrote it.
void record_evaluation(const pembrix::uuid& id, const std::string& name, std::uint64_t time,
                       const data_group& group, const nlohmann::json& configuration, const pembrix::status& status)
{
    if (!engine_recording())
        return;
    history_observer::instance().emplace_operation(id, name, time, pembrix::uuid::nil,
                                                   pembrix::hash_xxh64(group.name()), 0,
                                                   engine_options_text(configuration), history_status_text(status),
                                                   std::string());
}

// A heading, then one " - " line per text, at error level; flushed so that a failure is on
// disk before the caller goes on.
void log_failures(pembrix::log_stream& log, const std::string& heading, const std::vector<std::string>& texts)
{
    log.error(heading);
    for (const std::string& text : texts)
        log.error(" - {}", text);
    log.flush();
}

} // namespace

callable_builder::callable_builder() : pimpl_(std::make_unique<pimpl>()) {}
callable_builder::~callable_builder() = default;
callable_builder::callable_builder(callable_builder&&) noexcept = default;
callable_builder& callable_builder::operator=(callable_builder&&) noexcept = default;

pembrix::status callable_builder::evaluate(data_group& group, const nlohmann::json& configuration) const
{
    static const std::string no_request = "na";
    const std::uint64_t start = now_in_nanoseconds();
    std::string request;
    const std::string* record_name = &no_request;
    const auto finish = [&](pembrix::status status, const pembrix::uuid& id) {
        record_evaluation(id, *record_name, start, group, configuration, status);
        return status;
    };

    // A configuration of the wrong form is the caller's mistake, reported like a missing request
    // rather than thrown at callers that cannot catch (the Python module, pipeline tasks).
    if (!configuration.is_object())
        return finish(make_status(callable_errc::unit_identifier_missing,
                                  {fmt::format("The callable configuration must be a JSON object, not {}",
                                               configuration.type_name())}),
                      pembrix::uuid::nil);
    if (const auto member = configuration.find("callable_unit"); member != configuration.end())
    {
        if (!member->is_string())
            return finish(make_status(callable_errc::unit_identifier_missing,
                                      {fmt::format("The member 'callable_unit' must be a string, not {}",
                                                   member->type_name())}),
                          pembrix::uuid::nil);
        request = member->get<std::string>();
        record_name = &request;
    }
    if (request.empty())
        return finish(make_status(callable_errc::unit_identifier_missing, {}), pembrix::uuid::nil);

    const callable_unit_api* unit = nullptr;
    if (!find_callable_unit(request, &unit))
        return finish(make_status(callable_errc::unit_not_found, {}), pembrix::uuid::nil);

    const std::string identifier = unit_text(unit->identifier, "");
    const char* const version = unit_text(unit->version, "0.0.0");
    // "identifier@version", which names the evaluation in failure messages; log lines format the
    // two parts themselves, so that nothing is formatted for a line the level filters out.
    const auto label = [&] { return fmt::format("{}@{}", identifier, version); };
    flow_operation_builder declarations(identifier);
    const std::shared_ptr<pembrix::log_stream> log = pembrix::make_default_logger(identifier);
    callable_builder_context context(&declarations, group, log);

    std::vector<std::string> errors;
    std::shared_ptr<const flow_operation> operation;
    if (auto thrown = exception_thrown_by([&] { unit->declare_properties(&context, &engine_call); }))
        errors.push_back("The unit threw an exception while declaring its properties: " + *thrown);
    else
        operation = declarations.finalize_shared(errors);
    if (!operation)
    {
        log_failures(*log, fmt::format("Parsing error(s) when defining callable '{}':", label()), errors);
        return finish(make_status(callable_errc::definition_failed, std::move(errors)), pembrix::uuid::nil);
    }

    // The checks and conversions below walk the configuration recursively.
    const bool too_deep = json_deeper_than(configuration, max_json_depth);
    if (too_deep)
        errors.push_back(json_too_deep_message("The callable configuration"));
    if (too_deep || !validate_schema_instance(*operation, configuration, errors))
    {
        log_failures(*log, fmt::format("Failure(s) when validating the specs for the callable '{}':", label()), errors);
        return finish(make_status(callable_errc::schema_validation_failed, std::move(errors)), pembrix::uuid::nil);
    }

    callable_arguments arguments;
    json_to_arguments(arguments.values, configuration);
    fill_default_arguments(arguments.values, arguments.provided, *operation, configuration);
    context.arguments = std::move(arguments);
    context.id = pembrix::uuid();

    log->info("Evaluating callable '{}@{}'", identifier, version);
    bool succeeded = false;
    if (auto thrown = exception_thrown_by([&] { succeeded = unit->evaluate(&context, &engine_call); }))
    {
        succeeded = false;
        context.messages.push_back("The unit threw an exception while running: " + *thrown);
    }
    log->info("Finished running callable '{}@{}'", identifier, version);

    if (!context.messages.empty())
        log_failures(*log, fmt::format("Failure(s) when evaluate callable '{}':", label()), context.messages);
    if (!succeeded)
    {
        std::vector<std::string> messages;
        messages.reserve(context.messages.size() + 1);
        messages.push_back(fmt::format("Failure(s) when evaluating callable '{}':", label()));
        messages.insert(messages.end(), context.messages.begin(), context.messages.end());
        return finish(make_status(callable_errc::evaluation_failed, std::move(messages)), context.id);
    }
    return finish(pembrix::status::ok(), context.id);
}

std::vector<std::string> callable_builder::available_units()
{
    std::vector<std::string> identifiers;
    for (const plugin_registration& registration : get_plugin_registry())
        for (const auto& [number, unit] : registration.callable_units)
            identifiers.emplace_back(unit_text(unit->identifier, ""));
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

} // namespace ostrana
