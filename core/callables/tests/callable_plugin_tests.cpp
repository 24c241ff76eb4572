// The test plug-in's callable units, loaded by path and evaluated from JSON on a group of an
// in-memory store, the way hosts run callables.
#include <ostrana/callable_builder.h>
#include <ostrana/callable_naming.h>
#include <ostrana/data_attribute.h>
#include <ostrana/data_store.h>
#include <ostrana/history_observer.h>
#include <ostrana/history_storage_buffer.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>

#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/temp_dir.h>

#include <pembrix/logger_registry.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using strings = std::vector<std::string>;

// Gives each test a freshly loaded plug-in, an empty in-memory store with one group, and two
// separate logs: one for lines of the core library, one for the loggers of the units.
class CallablePlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Units log through the default sink, which is process-wide; the trace level keeps lower
        // severities from being filtered out before they reach the capture.
        pembrix::install_default_log_sink(unit_log.sink());
        pembrix::set_default_log_level(pembrix::log_level::trace);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a plug-in that did not load.
        ASSERT_TRUE(manager.load(&handle, TEST_PLUGIN_THRESHOLD));
        // Lines from here on: loading has its own tests.
        set_ostrana_logger(core_log.stream());
    }

    // The default sink outlives the fixture while unit_log does not, so it is detached before the
    // members are destroyed.
    void TearDown() override { pembrix::install_default_log_sink(nullptr); }

    // A new builder for each call, so nothing is carried from one evaluation to the next except
    // what the unit leaves in the shared group.
    pembrix::status evaluate(const json& configuration)
    {
        return ostrana::callable_builder().evaluate(group, configuration);
    }

    ostrana_testing::log_capture core_log{"ostrana"};
    ostrana_testing::log_capture unit_log{"units"};
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    // Must stay above group, whose initializer uses it; destruction in reverse order also lets go
    // of the group before the store.
    ostrana::data_store store;
    ostrana::data_group group = store.root().create_group("Trial");
};

// The list holds bare names without versions, and a deprecated unit is listed like the other one.
TEST_F(CallablePlugin, UnitsAreListed)
{
    EXPECT_EQ(ostrana::callable_builder::available_units(),
              (strings{"test.threshold.detect", "test.threshold.legacy"}));
}

TEST_F(CallablePlugin, ArgumentsArriveThroughTheArgumentTable)
{
    // "Fail" makes the unit stop before it writes its result, so both cases can use the same
    // result name. The log line is where the argument becomes visible: left out, FzThreshold is 10
    // and marked as default; given, it is 42.5. The "@1" is a partial version that selects 1.2.0.
    const std::pair<json, const char*> cases[] = {
        {{{"callable_unit", "test.threshold.detect"}, {"ResultName", "Used"}, {"Fail", true}},
         "info: FzThreshold 10 (default)"},
        {{{"callable_unit", "test.threshold.detect@1"}, {"ResultName", "Used"}, {"Fail", true}, {"FzThreshold", 42.5}},
         "info: FzThreshold 42.5 (given)"},
    };
    for (const auto& [configuration, line] : cases)
    {
        EXPECT_EQ(evaluate(configuration).value(), 32);
        // The line is logged before the unit fails, and the failure text goes to the units' log,
        // so this stays the last line here.
        EXPECT_EQ(core_log.messages().back(), line);
    }
}

TEST_F(CallablePlugin, TheResultAttributeIsInTheStoreAfterwards)
{
    // Property names match without regard to letter case, unlike pipeline parameters: "resultname"
    // and "fzthreshold" work too. The third case also gives an integer, 7, which is stored as the
    // floating-point 7.0.
    const std::pair<json, double> cases[] = {
        {{{"callable_unit", "test.threshold.detect"}, {"ResultName", "Default"}}, 10.0},
        {{{"callable_unit", "test.threshold.detect@1.2"}, {"ResultName", "Given"}, {"FzThreshold", 25.5}}, 25.5},
        {{{"callable_unit", "test.threshold.detect"}, {"resultname", "Integer"}, {"fzthreshold", 7}}, 7.0},
    };
    for (const auto& [configuration, threshold] : cases)
    {
        const pembrix::status status = evaluate(configuration);
        ASSERT_TRUE(status) << status.message("\n - ");
        // Looking up a JSON key is exact about letter case, so the test has to pick the spelling
        // that the case used.
        const std::string name = configuration.contains("ResultName") ? configuration["ResultName"]
                                                                       : configuration["resultname"];
        ASSERT_TRUE(group.exists_attribute(name)) << name;
        const ostrana::data_attribute attribute = group.retrieve_attribute(name);
        EXPECT_EQ(attribute.type(), ostrana::data_type::dt_float64);
        EXPECT_EQ(attribute.read<double>(), threshold) << name;
    }
    // One line per evaluation, in order; comparing the whole list shows that successful runs log
    // nothing else in the core.
    EXPECT_EQ(core_log.messages(), (strings{"info: FzThreshold 10 (default)", "info: FzThreshold 25.5 (given)",
                                            "info: FzThreshold 7 (given)"}));
}

TEST_F(CallablePlugin, EngineOperationsOfTheRunCarryTheEvaluationsId)
{
    ostrana::history_observer& observer = ostrana::history_observer::instance();
    // The storage is set before the observer is activated, so both evaluations are recorded in it
    // from the start.
    ASSERT_TRUE(observer.set_storage(std::make_unique<ostrana::history_storage_buffer>()));
    observer.activate();
    ASSERT_TRUE(evaluate({{"callable_unit", "test.threshold.detect"}, {"ResultName", "Used"}}));
    ASSERT_TRUE(evaluate({{"callable_unit", "test.threshold.detect"}, {"ResultName", "Again"}}));

    const auto history = observer.retrieve_history();
    ASSERT_TRUE(history);
    // Two entries per evaluation: the attribute the unit creates, and the evaluation itself.
    ASSERT_EQ(history->size(), 4u);
    for (std::size_t run = 0; run < 2; ++run)
    {
        // The inner operation comes first, as it ends before the evaluation around it. Run 0 has
        // entries 0 and 1, run 1 has entries 2 and 3.
        const ostrana::history_operation& created = (*history)[2 * run];
        const ostrana::history_operation& evaluation = (*history)[2 * run + 1];
        EXPECT_EQ(created.name(), "create_attribute");
        EXPECT_EQ(evaluation.name(), "test.threshold.detect");
        EXPECT_FALSE(evaluation.id().is_nil());
        // The link that matters: an operation made inside the unit points to the evaluation that
        // caused it, while the evaluation, started from outside, has a nil parent.
        EXPECT_EQ(created.parent_id(), evaluation.id());
        EXPECT_TRUE(evaluation.parent_id().is_nil());
        EXPECT_EQ(evaluation.status(), "");
    }
    // The two runs use the same unit but get different ids, so their operations can be told apart.
    EXPECT_NE((*history)[1].id(), (*history)[3].id());
}

TEST_F(CallablePlugin, AMessageOfASuccessfulRunIsOnlyLogged)
{
    // "Remark" makes the unit leave a message although it succeeds. The message is logged at error
    // level under the unit's name, but the status returned to the host stays successful and empty.
    const pembrix::status status =
        evaluate({{"callable_unit", "test.threshold.detect"}, {"ResultName", "Used"}, {"Remark", "calibrated today"}});
    EXPECT_TRUE(status);
    EXPECT_TRUE(status.contextual_messages().empty());
    EXPECT_TRUE(group.exists_attribute("Used"));
    EXPECT_TRUE(unit_log.contains("[test.threshold.detect] [error]  - Remark: calibrated today"));
}

TEST_F(CallablePlugin, FailsOnRequestWithItsMessages)
{
    const pembrix::status status = evaluate(
        {{"callable_unit", "test.threshold.detect"}, {"ResultName", "Used"}, {"Fail", true}, {"FzThreshold", 7}});
    EXPECT_EQ(status.value(), 32);
    // A heading comes first, with the full version 1.2.0 although the request named none, then the
    // unit's messages in order. They have no dash here; the " - " appears only in the log.
    EXPECT_EQ(status.contextual_messages(),
              (strings{"Failure(s) when evaluating callable 'test.threshold.detect@1.2.0':",
                       "Failure requested with FzThreshold 7", "Nothing was written as 'Used'"}));
    // The failure leaves no half-made result in the group.
    EXPECT_FALSE(group.exists_attribute("Used"));
    EXPECT_TRUE(unit_log.contains("[test.threshold.detect] [error]  - Failure requested with FzThreshold 7"));
}

// The configuration lacks ResultName. The value is 128 and not the 32 of a unit that ran and
// failed. The wording of the messages is left open; only their presence is checked.
TEST_F(CallablePlugin, ARequiredPropertyMissingIsAValidationFailure)
{
    const pembrix::status status = evaluate({{"callable_unit", "test.threshold.detect"}});
    EXPECT_EQ(status.value(), 128);
    EXPECT_FALSE(status.contextual_messages().empty());
}

TEST_F(CallablePlugin, ADeprecatedUnitRunsWithAWarning)
{
    EXPECT_TRUE(evaluate({{"callable_unit", "test.threshold.legacy"}}));
    // The warning precedes the unit's own line, and deprecation does not change the outcome: the
    // evaluation still succeeds.
    EXPECT_EQ(core_log.messages(),
              (strings{"warning: Callable found with name test.threshold.legacy and version 0.9.0 is currently deprecated.",
                       "info: The legacy unit ran"}));
}

TEST_F(CallablePlugin, OneLibraryLoadedTwiceOffersEveryUnitTwice)
{
    ostrana::plugin_handle second;
    ASSERT_TRUE(manager.load(&second, TEST_PLUGIN_THRESHOLD));
    ASSERT_EQ(ostrana::get_plugin_registry().size(), 2u);
    const ostrana::callable_unit_api* unit = nullptr;
    // The name alone is ambiguous now, so the lookup fails instead of picking one of the two
    // copies.
    EXPECT_FALSE(ostrana::find_callable_unit("test.threshold.detect", &unit));

    // Naming the exact version does not help, because both copies are 1.2.0.
    const pembrix::status status = evaluate({{"callable_unit", "test.threshold.detect@1.2.0"}, {"ResultName", "Used"}});
    EXPECT_EQ(status.value(), 16);
    // The status has value 16 and no messages; the reason is found only in the log.
    EXPECT_TRUE(status.contextual_messages().empty());
    EXPECT_EQ(core_log.messages().back(),
              "warning: Duplicate version 1.2.0 found for requested callable test.threshold.detect -- could not load "
              "the callable.");
}

// The store refuses a result name longer than an attribute name can be (65,534 bytes) before
// making anything: the run fails, and the group keeps the results it held, also in a file read
// again.
TEST_F(CallablePlugin, AResultNameTooLongForTheStoreFailsAndTheGroupKeepsItsResults)
{
    // Declared before the stores so that it is destroyed after them, when the file is no longer
    // open.
    ostrana_testing::temp_dir dir;
    const std::string file = (dir / "results.h5").string();
    for (const bool in_file : {false, true})
    {
        SCOPED_TRACE(in_file ? "file" : "memory");
        ostrana::data_store results = in_file ? ostrana::data_store(file, ostrana::data_store::openmode::create)
                                              : ostrana::data_store();
        ostrana::data_group trial = results.root().create_group("Trial");
        strings kept;
        // Each result gets its own index as its value, so Result3 holds 3.0 and a mixed-up or
        // overwritten attribute would be noticed.
        for (int i = 0; i < 8; ++i)
        {
            kept.push_back("Result" + std::to_string(i));
            ASSERT_TRUE(ostrana::callable_builder().evaluate(
                trial, {{"callable_unit", "test.threshold.detect"}, {"ResultName", kept.back()}, {"FzThreshold", i}}));
        }

        // One byte more than the longest name allowed.
        const std::string name(65535, 'r');
        const pembrix::status status = ostrana::callable_builder().evaluate(
            trial, {{"callable_unit", "test.threshold.detect"}, {"ResultName", name}});
        // This is the value of a failed run, not of failed validation: the name passes the
        // property checks and is refused when the unit writes.
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(trial.list_attributes_name(), kept);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(trial.retrieve_attribute(kept[i]).read<double>(), i);
        if (!in_file)
            continue;

        // The group goes first, then the store, so that nothing still holds the file when it is
        // opened again. What is read next then comes from the file, not from the objects that
        // wrote it.
        trial = ostrana::data_group();
        results = ostrana::data_store();
        ostrana::data_store again(file, ostrana::data_store::openmode::read_only);
        EXPECT_EQ(again.root().retrieve_group("Trial").list_attributes_name(), kept);
    }
}

} // namespace
