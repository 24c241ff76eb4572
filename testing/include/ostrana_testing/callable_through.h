// A callable evaluated as the callable builder evaluates it, but with another engine than the
// host's: one that counts or alters what the plug-in is handed, or one without the newest tables,
// as an earlier host offers them. For the core's tests only: it uses the core library.
#pragma once

#include <ostrana/call_context.h>
#include <ostrana/callable_errc.h>
#include <ostrana/callable_naming.h>
#include <ostrana/flow_operation.h>
#include <ostrana/flow_operation_builder.h>
#include <ostrana/schema_validation.h>

#include <pembrix/log_stream.h>
#include <pembrix/status.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ostrana_testing {

// The unit's declarations made and finalised, the configuration validated into arguments with
// their defaults, and the unit run on the group; the status carries the context's messages (no
// line of the builder's own before them).
inline pembrix::status evaluate_through(const std::string& unit_name, ostrana_engine_call_function engine,
                                        const nlohmann::json& configuration, const ostrana::data_group& group,
                                        std::shared_ptr<pembrix::log_stream> stream)
{
    const ostrana::callable_unit_api* unit = nullptr;
    if (!ostrana::find_callable_unit(unit_name, &unit))
        return ostrana::make_status(ostrana::callable_errc::unit_not_found, {unit_name});
    ostrana::flow_operation_builder declarations(unit_name);
    ostrana::callable_builder_context context(&declarations, group, std::move(stream));
    unit->declare_properties(&context, engine);
    std::vector<std::string> errors;
    const std::shared_ptr<const ostrana::flow_operation> operation = declarations.finalize_shared(errors);
    if (!operation)
        return ostrana::make_status(ostrana::callable_errc::definition_failed, std::move(errors));
    ostrana::json_to_arguments(context.arguments.values, configuration);
    ostrana::fill_default_arguments(context.arguments.values, context.arguments.provided, *operation, configuration);
    if (unit->evaluate(&context, engine))
        return pembrix::status();
    return ostrana::make_status(ostrana::callable_errc::evaluation_failed, std::move(context.messages));
}

} // namespace ostrana_testing
