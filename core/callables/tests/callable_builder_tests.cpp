// Evaluating callable units made in the test process: the steps of an evaluation, its error
// codes and messages, what the unit's logger receives and the evaluation's history record.
#include "callable_test_support.h"

#include <ostrana/call_context.h>
#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_record.h>
#include <ostrana/flow_operation_builder.h>
#include <ostrana/history_observer.h>
#include <ostrana/history_storage_buffer.h>
#include <ostrana/history_storage_json.h>
#include <ostrana/logger.h>
#include <ostrana/schema_validation.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/history_recording.h>
#include <ostrana_testing/log_capture.h>

#include <pembrix/hash.h>
#include <pembrix/logger_registry.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

using callables_testing::fake_units;
using nlohmann::json;
using ostrana::callable_errc;
using strings = std::vector<std::string>;

const ostrana::callable_argument_api& arguments_of(ostrana::engine_call_function engine)
{
    return *static_cast<const ostrana::callable_argument_api*>(engine(ostrana::engine_api_id::callable_argument_v1));
}

const char* const malformed_declarations[] = {"Broken: nosuchtype", "Gain: number = 1", "Count: integer = x"};

void declare_threshold(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    arguments_of(engine).add_property(context, "FzThreshold: number = 10", false);
    arguments_of(engine).add_property(context, "Label: string", true);
}

void declare_malformed(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    for (const char* declaration : malformed_declarations)
        arguments_of(engine).add_property(context, declaration, false);
}

void declare_throwing(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    arguments_of(engine).add_property(context, "Gain: number = 1", false);
    throw std::runtime_error("no declarations today");
}

void declare_throwing_anything(ostrana::callable_builder_context*, ostrana::engine_call_function)
{
    throw 42;
}

// What the last run of evaluate_seeing found in its context.
struct sighting
{
    int runs = 0;
    double threshold = 0;
    bool provided = false;
    pembrix::uuid id = pembrix::uuid::nil;
    std::string group;
};
sighting seen;

// Reads its arguments and records one engine operation, as a unit that changes the store does.
bool evaluate_seeing(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    ++seen.runs;
    seen.threshold = arguments_of(engine).get_number(context, "FzThreshold");
    seen.provided = arguments_of(engine).is_provided(context, "FzThreshold");
    seen.id = context->id;
    seen.group = context->groups.front()->handle.name();
    ostrana::record_engine_operation(context->id, "create_attribute", "{}", pembrix::status::ok(), 1, 2);
    return true;
}

bool evaluate_failing(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    arguments_of(engine).add_contextual_message(context, "first reason");
    arguments_of(engine).add_contextual_message(context, "second reason: %d", 2);
    return false;
}

bool evaluate_noting(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    arguments_of(engine).add_contextual_message(context, "just a note");
    return true;
}

bool evaluate_throwing(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    arguments_of(engine).add_contextual_message(context, "before the throw");
    throw std::runtime_error("run aborted");
}

std::uint64_t now_ns()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

class CallableBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_ostrana_logger(core_log.stream());
        // The builder makes each unit's logger on the default sink at the default level.
        pembrix::install_default_log_sink(unit_log.sink());
        pembrix::set_default_log_level(pembrix::log_level::trace);
        seen = {};
        units.add("x.threshold", "1.0.0", "9999-12-30", &declare_threshold, &evaluate_seeing);
        units.add("x.threshold", "1.1.0", "9999-12-30", &declare_threshold, &evaluate_seeing);
        units.add("x.bad", "1.0.0", "9999-12-30", &declare_malformed);
        units.add("x.failing", "2.0.0", "9999-12-30", &declare_threshold, &evaluate_failing);
        units.add("x.noting", "1.0.0", "9999-12-30", &callables_testing::declare_nothing, &evaluate_noting);
        units.add("x.throwing", "1.0.0", "9999-12-30", &callables_testing::declare_nothing, &evaluate_throwing);
    }

    void TearDown() override { pembrix::install_default_log_sink(nullptr); }

    pembrix::status evaluate(const json& configuration) { return builder.evaluate(group, configuration); }

    static void start_recording() { ostrana_testing::start_recording(); }
    static std::vector<ostrana::history_operation> records() { return ostrana_testing::recorded_operations(); }

    // The unit logger's lines, less the name in brackets that log_capture keeps.
    strings unit_lines() const { return unit_log.messages(); }

    ostrana_testing::log_capture core_log{"ostrana"};
    ostrana_testing::log_capture unit_log{"units"};
    fake_units units;
    ostrana::data_store store;
    ostrana::data_group group = store.root().create_group("Trial/Forces");
    ostrana::callable_builder builder;
};

TEST_F(CallableBuilder, RunsTheHighestVersionWithDefaultsFilledIn)
{
    const pembrix::status status = evaluate({{"callable_unit", "x.threshold"}, {"Label", "left"}});
    EXPECT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(status.value(), 0);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.threshold, 10.0);
    EXPECT_FALSE(seen.provided);
    EXPECT_FALSE(seen.id.is_nil());
    EXPECT_EQ(seen.group, "/Trial/Forces");
    EXPECT_EQ(unit_lines(), (strings{"info: Evaluating callable 'x.threshold@1.1.0'",
                                     "info: Finished running callable 'x.threshold@1.1.0'"}));
    EXPECT_TRUE(core_log.messages().empty());
}

TEST_F(CallableBuilder, GivenValuesAreSeenWithTheirProvidedFlag)
{
    const std::pair<json, double> cases[] = {
        {{{"callable_unit", "x.threshold@1.0"}, {"Label", "l"}, {"FzThreshold", 25.5}}, 25.5},
        {{{"callable_unit", "x.threshold"}, {"Label", "l"}, {"fzTHRESHOLD", 3}}, 3.0},
        {{{"callable_unit", "x.threshold"}, {"Label", "l"}, {"FzThreshold", -0.0}}, 0.0},
    };
    for (const auto& [configuration, threshold] : cases)
    {
        seen = {};
        EXPECT_TRUE(evaluate(configuration)) << configuration.dump();
        EXPECT_EQ(seen.threshold, threshold) << configuration.dump();
        EXPECT_TRUE(seen.provided) << configuration.dump();
    }
}

TEST_F(CallableBuilder, EachRunHasItsOwnIdentifier)
{
    const json configuration = {{"callable_unit", "x.threshold"}, {"Label", "l"}};
    ASSERT_TRUE(evaluate(configuration));
    const pembrix::uuid first = seen.id;
    ASSERT_TRUE(evaluate(configuration));
    EXPECT_NE(seen.id, first);
    EXPECT_EQ(seen.runs, 2);
}

TEST_F(CallableBuilder, MissingOrEmptyRequest)
{
    for (const json& configuration : {json::object(), json{{"callable_unit", ""}}, json{{"Callable_Unit", "x.threshold"}}})
    {
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 8) << configuration.dump();
        EXPECT_EQ(&status.category(), &ostrana::callable_errc_category::instance());
        EXPECT_EQ(status.category_message(), "No 'callable_unit' identifier found in the callable specifications");
        EXPECT_TRUE(status.contextual_messages().empty());
    }
    EXPECT_EQ(seen.runs, 0);
    EXPECT_TRUE(unit_lines().empty());
}

TEST_F(CallableBuilder, ConfigurationsOfTheWrongFormAreRefusedWithoutThrowing)
{
    const std::pair<json, const char*> cases[] = {
        {json::array({1, 2}), "The callable configuration must be a JSON object, not array"},
        {json("x.threshold"), "The callable configuration must be a JSON object, not string"},
        {json(5), "The callable configuration must be a JSON object, not number"},
        {json(nullptr), "The callable configuration must be a JSON object, not null"},
        {json{{"callable_unit", 5}}, "The member 'callable_unit' must be a string, not number"},
        {json{{"callable_unit", {"x.threshold"}}}, "The member 'callable_unit' must be a string, not array"},
        {json{{"callable_unit", nullptr}}, "The member 'callable_unit' must be a string, not null"},
    };
    for (const auto& [configuration, message] : cases)
    {
        pembrix::status status;
        EXPECT_NO_THROW(status = evaluate(configuration)) << configuration.dump();
        EXPECT_EQ(status.value(), 8) << configuration.dump();
        EXPECT_EQ(status.contextual_messages(), strings{message});
    }
    EXPECT_EQ(seen.runs, 0);
}

TEST_F(CallableBuilder, UnknownUnitsAndBadRequests)
{
    for (const char* request : {"x.unknown", "X.THRESHOLD", "threshold", "x.threshold@2", "x.threshold@one",
                                "x.threshold@1@1", "x..threshold"})
    {
        const pembrix::status status = evaluate({{"callable_unit", request}, {"Label", "l"}});
        EXPECT_EQ(status.value(), 16) << request;
        EXPECT_EQ(status.category_message(), "No unit found to support the given callable specifications");
        EXPECT_TRUE(status.contextual_messages().empty()) << request;
    }
    EXPECT_EQ(seen.runs, 0);
    EXPECT_TRUE(core_log.messages().empty());
    EXPECT_TRUE(unit_lines().empty());
}

TEST_F(CallableBuilder, MalformedDeclarationsGiveTheParserMessages)
{
    ostrana::flow_operation_builder reference("x.bad");
    for (const char* declaration : malformed_declarations)
        reference.add_property(declaration, false);
    strings errors;
    ASSERT_FALSE(reference.finalize(&errors));
    ASSERT_EQ(errors.size(), 2u);

    const pembrix::status status = evaluate({{"callable_unit", "x.bad"}});
    EXPECT_EQ(status.value(), 64);
    EXPECT_EQ(status.category_message(), "At least one declaration in the definition of a callable unit is not correct");
    EXPECT_EQ(status.contextual_messages(), errors);
    EXPECT_EQ(unit_lines(), (strings{"error: Parsing error(s) when defining callable 'x.bad@1.0.0':",
                                     "error:  - " + errors[0], "error:  - " + errors[1]}));
}

TEST_F(CallableBuilder, ExceptionsWhileDeclaringAreDefinitionFailures)
{
    units.add("x.declare-throws", "1.0.0", "9999-12-30", &declare_throwing);
    units.add("x.declare-throws-anything", "1.0.0", "9999-12-30", &declare_throwing_anything);

    pembrix::status status;
    EXPECT_NO_THROW(status = evaluate({{"callable_unit", "x.declare-throws"}}));
    EXPECT_EQ(status.value(), 64);
    EXPECT_EQ(status.contextual_messages(),
              strings{"The unit threw an exception while declaring its properties: no declarations today"});
    EXPECT_NO_THROW(status = evaluate({{"callable_unit", "x.declare-throws-anything"}}));
    EXPECT_EQ(status.value(), 64);
    EXPECT_EQ(status.contextual_messages(),
              strings{"The unit threw an exception while declaring its properties: an exception of unknown type"});
    EXPECT_EQ(unit_lines().front(), "error: Parsing error(s) when defining callable 'x.declare-throws@1.0.0':");
}

TEST_F(CallableBuilder, InvalidConfigurationsGiveTheValidationMessages)
{
    ostrana::flow_operation_builder reference("x.threshold");
    reference.add_property("FzThreshold: number = 10", false).add_property("Label: string", true);
    const auto operation = reference.finalize(nullptr);
    ASSERT_TRUE(operation);

    for (const json& configuration : {json{{"callable_unit", "x.threshold"}},
                                      json{{"callable_unit", "x.threshold"}, {"Label", "l"}, {"FzThreshold", "high"}},
                                      json{{"callable_unit", "x.threshold"}, {"Label", 3}}})
    {
        strings expected;
        ASSERT_FALSE(ostrana::validate_schema_instance(*operation, configuration, expected));
        ASSERT_FALSE(expected.empty());
        unit_log.text(); // flush what came before
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 128) << configuration.dump();
        EXPECT_EQ(status.category_message(),
                  "At least one field required in a callable schema is not available or valid");
        EXPECT_EQ(status.contextual_messages(), expected) << configuration.dump();
        EXPECT_TRUE(unit_log.contains("[error] Failure(s) when validating the specs for the callable 'x.threshold@1.1.0':"));
        EXPECT_TRUE(unit_log.contains("[error]  - " + expected.front()));
    }
    EXPECT_EQ(seen.runs, 0);
}

TEST_F(CallableBuilder, ARunThatFailsReportsTheContextsMessages)
{
    const pembrix::status status = evaluate({{"callable_unit", "x.failing"}, {"Label", "l"}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.category_message(),
              "The evaluation of the unit failed maybe due to given specifications or given data");
    EXPECT_EQ(status.contextual_messages(),
              (strings{"Failure(s) when evaluating callable 'x.failing@2.0.0':", "first reason", "second reason: 2"}));
    EXPECT_EQ(unit_lines(), (strings{"info: Evaluating callable 'x.failing@2.0.0'",
                                     "info: Finished running callable 'x.failing@2.0.0'",
                                     "error: Failure(s) when evaluate callable 'x.failing@2.0.0':",
                                     "error:  - first reason", "error:  - second reason: 2"}));
}

TEST_F(CallableBuilder, MessagesOfASuccessfulRunAreOnlyLogged)
{
    const pembrix::status status = evaluate({{"callable_unit", "x.noting"}});
    EXPECT_TRUE(status);
    EXPECT_TRUE(status.contextual_messages().empty());
    EXPECT_EQ(unit_lines(), (strings{"info: Evaluating callable 'x.noting@1.0.0'",
                                     "info: Finished running callable 'x.noting@1.0.0'",
                                     "error: Failure(s) when evaluate callable 'x.noting@1.0.0':",
                                     "error:  - just a note"}));
}

TEST_F(CallableBuilder, ARunThatThrowsFails)
{
    pembrix::status status;
    EXPECT_NO_THROW(status = evaluate({{"callable_unit", "x.throwing"}}));
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages(),
              (strings{"Failure(s) when evaluating callable 'x.throwing@1.0.0':", "before the throw",
                       "The unit threw an exception while running: run aborted"}));
    EXPECT_EQ(unit_lines()[1], "info: Finished running callable 'x.throwing@1.0.0'");
}

TEST_F(CallableBuilder, EvaluationRecordsCarryEveryField)
{
    start_recording();
    const json configuration = {{"callable_unit", "x.threshold@1"}, {"Label", "Gauche \xC3\xA9"}, {"FzThreshold", 12}};
    const std::uint64_t before = now_ns();
    ASSERT_TRUE(evaluate(configuration));
    const std::uint64_t after = now_ns();

    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    const ostrana::history_operation& engine_operation = stored[0];
    const ostrana::history_operation& evaluation = stored[1];
    EXPECT_EQ(engine_operation.name(), "create_attribute");
    EXPECT_EQ(engine_operation.parent_id(), evaluation.id());

    EXPECT_EQ(evaluation.id(), seen.id);
    EXPECT_FALSE(evaluation.id().is_nil());
    EXPECT_EQ(evaluation.name(), "x.threshold@1");
    EXPECT_GE(evaluation.time(), before);
    EXPECT_LE(evaluation.time(), after);
    EXPECT_TRUE(evaluation.parent_id().is_nil());
    EXPECT_EQ(evaluation.source(), pembrix::hash_xxh64("/Trial/Forces"));
    EXPECT_EQ(evaluation.destination(), 0u);
    EXPECT_EQ(evaluation.options(), "{\"FzThreshold\":12,\"Label\":\"Gauche \xC3\xA9\",\"callable_unit\":\"x.threshold@1\"}");
    EXPECT_EQ(evaluation.status(), "");
    EXPECT_EQ(evaluation.environment(), "");
}

TEST_F(CallableBuilder, EveryEvaluationThatReturnsIsRecordedOnce)
{
    start_recording();
    struct record_case
    {
        json configuration;
        int value;
        const char* name;
        const char* status; // written out by hand
        bool ran;
    };
    const record_case cases[] = {
        {json::object(), 8, "na",
         R"({"CategoryMessage":"No 'callable_unit' identifier found in the callable specifications","ContextualMessages":[],"Value":8})",
         false},
        {{{"callable_unit", ""}}, 8, "", nullptr, false},
        {json::array(), 8, "na",
         R"({"CategoryMessage":"No 'callable_unit' identifier found in the callable specifications","ContextualMessages":["The callable configuration must be a JSON object, not array"],"Value":8})",
         false},
        {{{"callable_unit", true}}, 8, "na", nullptr, false},
        {{{"callable_unit", "x.unknown@1"}}, 16, "x.unknown@1",
         R"({"CategoryMessage":"No unit found to support the given callable specifications","ContextualMessages":[],"Value":16})",
         false},
        {{{"callable_unit", "x.bad"}}, 64, "x.bad", nullptr, false},
        {{{"callable_unit", "x.threshold"}}, 128, "x.threshold", nullptr, false},
        {{{"callable_unit", "x.failing"}, {"Label", "l"}}, 32, "x.failing",
         R"({"CategoryMessage":"The evaluation of the unit failed maybe due to given specifications or given data","ContextualMessages":["Failure(s) when evaluating callable 'x.failing@2.0.0':","first reason","second reason: 2"],"Value":32})",
         true},
        {{{"callable_unit", "x.throwing"}}, 32, "x.throwing", nullptr, true},
        {{{"callable_unit", "x.noting"}}, 0, "x.noting", "", true},
    };
    std::size_t expected_records = 0;
    for (const auto& c : cases)
    {
        const pembrix::status status = evaluate(c.configuration);
        EXPECT_EQ(status.value(), c.value) << c.configuration.dump();
        const auto stored = records();
        ASSERT_EQ(stored.size(), ++expected_records) << c.configuration.dump();
        const ostrana::history_operation& record = stored.back();
        EXPECT_EQ(record.name(), c.name);
        EXPECT_EQ(record.id().is_nil(), !c.ran) << c.configuration.dump();
        EXPECT_EQ(record.options(), c.configuration.dump());
        if (c.status)
        {
            EXPECT_EQ(record.status(), c.status) << c.configuration.dump();
        }
        EXPECT_EQ(record.status(), ostrana::history_status_text(status));
    }
}

TEST_F(CallableBuilder, NothingIsRecordedWhileTheObserverIsInactiveOrMuted)
{
    const json configuration = {{"callable_unit", "x.threshold"}, {"Label", "l"}};
    ASSERT_TRUE(evaluate(configuration));
    ASSERT_TRUE(ostrana::history_observer::instance().set_storage(std::make_unique<ostrana::history_storage_buffer>()));
    ASSERT_TRUE(evaluate(configuration));
    EXPECT_TRUE(records().empty());

    ostrana::history_observer::instance().activate();
    ostrana::history_observer::instance().mute();
    ASSERT_TRUE(evaluate(configuration));
    EXPECT_EQ(evaluate({{"callable_unit", "x.unknown"}}).value(), 16);
    EXPECT_TRUE(records().empty());
    ostrana::history_observer::instance().unmute();
    ASSERT_TRUE(evaluate(configuration));
    EXPECT_EQ(records().size(), 2u); // the engine operation and the evaluation
}

namespace {

// `levels` arrays one inside another around the number 1, read from text (the parser keeps its own
// stack) so that any depth can be made.
json nested_arrays(std::size_t levels)
{
    return json::parse(std::string(levels, '[') + "1" + std::string(levels, ']'));
}

std::string repeated(std::size_t count, char c)
{
    return std::string(count, c);
}

} // namespace

TEST_F(CallableBuilder, ConfigurationsNestedTooDeepAreRefusedAndRecordedCut)
{
    start_recording();
    // 256 levels in all, the configuration counting as one: accepted.
    json configuration = {{"callable_unit", "x.threshold"}, {"Label", "l"}, {"Extra", nested_arrays(255)}};
    EXPECT_TRUE(evaluate(configuration));
    EXPECT_EQ(seen.runs, 1);

    configuration["Extra"] = nested_arrays(256);
    pembrix::status status;
    EXPECT_NO_THROW(status = evaluate(configuration));
    EXPECT_EQ(status.value(), 128);
    EXPECT_EQ(status.contextual_messages(), strings{"The callable configuration nests deeper than 256 levels of "
                                                    "arrays and objects, the most the engine accepts"});
    EXPECT_EQ(seen.runs, 1);
    const auto stored = records();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().name(), "x.threshold");
    EXPECT_EQ(stored.back().status(), ostrana::history_status_text(status));
    // The array at level 257 is recorded as null.
    EXPECT_EQ(stored.back().options(), "{\"Extra\":" + repeated(255, '[') + "null" + repeated(255, ']') +
                                           ",\"Label\":\"l\",\"callable_unit\":\"x.threshold\"}");
}

TEST_F(CallableBuilder, ConfigurationsFarTooDeepFailCleanly)
{
    start_recording();
    const json configuration = {{"callable_unit", "x.threshold"}, {"Label", "l"}, {"Extra", nested_arrays(100'000)}};
    const ostrana_testing::child_outcome outcome =
        ostrana_testing::run_in_child(120, [&] { return evaluate(configuration).value(); });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 128) << outcome.describe();
}

TEST_F(CallableBuilder, InvalidUtf8ReachesTheJsonHistoryWithoutThrowing)
{
    ostrana::history_observer& observer = ostrana::history_observer::instance();
    ASSERT_TRUE(observer.set_storage(std::make_unique<ostrana::history_storage_json>(store)));
    observer.activate();
    struct utf8_case
    {
        json configuration;
        int value;
        const char* recorded_name;
    };
    const utf8_case cases[] = {
        {{{"callable_unit", "a.b\xff"}}, 16, "a.b\xEF\xBF\xBD"},
        {{{"callable_unit", "x.threshold\xc3"}, {"Label", "l"}}, 16, "x.threshold\xEF\xBF\xBD"},
        {{{"callable_unit", "x.threshold"}, {"Label", "l\xff"}}, 0, "x.threshold"},
        {{{"callable_unit", "x.threshold"}, {"Label", "l"}, {"\xfe", 1}}, 0, "x.threshold"},
    };
    for (const auto& c : cases)
    {
        pembrix::status status;
        EXPECT_NO_THROW(status = evaluate(c.configuration)) << c.recorded_name;
        EXPECT_EQ(status.value(), c.value) << c.recorded_name;
    }
    ASSERT_TRUE(observer.flush_history());
    strings names;
    for (const auto& record : records())
        if (record.name() != "create_attribute")
            names.push_back(record.name());
    EXPECT_EQ(names, (strings{"a.b\xEF\xBF\xBD", "x.threshold\xEF\xBF\xBD", "x.threshold", "x.threshold"}));
}

TEST(CallableBuilderUnits, AvailableUnitsAreSortedWithDuplicatesKept)
{
    fake_units units;
    EXPECT_TRUE(ostrana::callable_builder::available_units().empty());
    units.add("b.x");
    units.add("c.z", "2.0.0");
    units.start_plugin();
    units.add("a.y");
    units.add("c.z", "1.0.0");
    units.add("B.x");
    EXPECT_EQ(ostrana::callable_builder::available_units(), (strings{"B.x", "a.y", "b.x", "c.z", "c.z"}));
}

} // namespace
