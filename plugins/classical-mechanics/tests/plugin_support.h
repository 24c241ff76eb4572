// The built plug-in loaded through the real host, and its callables evaluated from JSON on a
// group of an in-memory store.
#pragma once

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_call.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>

#include <ostrana_testing/callable_through.h>
#include <ostrana_testing/log_capture.h>

#include <pembrix/logger_registry.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace classical_mechanics_testing {

class ClassicalMechanicsPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pembrix::install_default_log_sink(unit_log.sink());
        pembrix::set_default_log_level(pembrix::log_level::trace);
        set_ostrana_logger(core_log.stream());
        ASSERT_TRUE(manager.load(&handle, CLASSICAL_MECHANICS_PLUGIN));
    }

    void TearDown() override { pembrix::install_default_log_sink(nullptr); }

    pembrix::status evaluate(const nlohmann::json& configuration)
    {
        return ostrana::callable_builder().evaluate(trial, configuration);
    }

    // The callable evaluated as the callable builder evaluates it, with another engine entry point
    // (an earlier host's, say).
    pembrix::status evaluate_through(ostrana_engine_call_function engine, const nlohmann::json& configuration)
    {
        return ostrana_testing::evaluate_through(configuration["callable_unit"].get<std::string>(), engine,
                                                 configuration, trial, core_log.stream());
    }

    // The warning of a run that left a set it did not write where its result goes.
    static std::string left_where_result_goes(const std::string& shown, const std::string& unit)
    {
        return "warning: The set '" + shown + "' was left as it is and this run's result was not written there: the "
               "set does not bear the mark of this callable (the attribute 'WrittenBy' = 'classical-mechanics." + unit +
               "'), so it may be a user's (remove it to have the result written; results of versions of the plug-in "
               "before the mark bear none)";
    }

    // The core logger's warnings and errors so far.
    std::vector<std::string> core_problems() const
    {
        std::vector<std::string> out;
        for (const std::string& line : core_log.messages())
            if (line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0 || line.rfind("critical: ", 0) == 0)
                out.push_back(line);
        return out;
    }

    // The contextual messages of the runs so far, as the units' loggers list them (a run that
    // succeeds returns none in its status).
    std::vector<std::string> reported() const { return unit_log.messages_starting_with("error:  - "); }

    ostrana_testing::log_capture core_log {"ostrana"};
    ostrana_testing::log_capture unit_log {"units"};
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
};

} // namespace classical_mechanics_testing
