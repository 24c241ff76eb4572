// Callable steps made from units of the test process: the task factory's choice, what init
// learns from the unit's declarations, the step's inputs kept for them (aliases included), and
// the configuration that execute hands to the callable builder.
#include "callable_test_support.h"
#include "pipeline_test_support.h"

#include <ostrana/call_context.h>
#include <ostrana/callable_errc.h>
#include <ostrana/callable_pipeline_callable_task.h>
#include <ostrana/callable_task_factory.h>
#include <ostrana/callable_task_sub_pipeline.h>
#include <ostrana/data_store.h>
#include <ostrana/history_observer.h>
#include <ostrana/history_storage_buffer.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pipeline_testing;
using callables_testing::fake_units;
using ostrana::callable_pipeline_callable_task;

namespace {

const ostrana::callable_argument_api& arguments_of(ostrana::engine_call_function engine)
{
    return *static_cast<const ostrana::callable_argument_api*>(engine(ostrana::engine_api_id::callable_argument_v1));
}

void declare_filter(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    for (const char* declaration : {"SourceGroup: string", "DestinationGroup: string", "Gain: number = 2.5",
                                    "Names: list(string) = [\"x\"]", "Order: integer = 2"})
        arguments_of(engine).add_property(context, declaration, true);
}

void declare_malformed(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    arguments_of(engine).add_property(context, "Broken: nosuchtype", false);
}

void declare_throwing(ostrana::callable_builder_context*, ostrana::engine_call_function)
{
    throw std::runtime_error("no declarations today");
}

bool fail(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    arguments_of(engine).add_contextual_message(context, "refused");
    return false;
}

// Units: acme.filter at 1.4.2 and 2.0.0, acme.gait.smooth (three parts), acme.failing, and two
// whose declarations do not finalise.
struct CallableTaskTest : ::testing::Test
{
    fake_units units;
    ostrana::data_store store;
    ostrana::data_group group = store.root();

    void SetUp() override
    {
        units.add("acme.filter", "1.4.2", "9999-12-30", &declare_filter);
        units.add("acme.filter", "2.0.0", "9999-12-30", &declare_filter);
        units.add("acme.gait.smooth", "1.0.0");
        units.add("acme.failing", "1.0.0", "9999-12-30", &callables_testing::declare_nothing, &fail);
        units.add("acme.malformed", "1.0.0", "9999-12-30", &declare_malformed);
        units.add("acme.throwing", "1.0.0", "9999-12-30", &declare_throwing);
    }

    // A callable task initialised from a step; false from init leaves the messages in errors.
    std::unique_ptr<callable_pipeline_callable_task> make(const ostrana::callable_task_summary_info& summary,
                                                          std::vector<std::string>& errors, bool& initialised)
    {
        auto task = std::make_unique<callable_pipeline_callable_task>();
        ostrana::callable_pipeline owner;
        initialised = task->init(summary, errors, owner);
        return task;
    }

    std::unique_ptr<callable_pipeline_callable_task> make(const ostrana::callable_task_summary_info& summary)
    {
        std::vector<std::string> errors;
        bool initialised = false;
        auto task = make(summary, errors, initialised);
        EXPECT_TRUE(initialised) << testing::PrintToString(errors);
        return task;
    }

    // The configurations that the callable builder was handed while the history recorded.
    std::vector<json> evaluated(const std::function<void()>& run)
    {
        auto& observer = ostrana::history_observer::instance();
        EXPECT_TRUE(observer.set_storage(std::make_unique<ostrana::history_storage_buffer>()));
        observer.activate();
        run();
        std::vector<json> configurations;
        for (const auto& record : observer.retrieve_history().value_or(std::vector<ostrana::history_operation>{}))
            configurations.push_back(json::parse(record.options()));
        observer.deactivate();
        return configurations;
    }
};

const ostrana::task_input_map groups_given = {{"SourceGroup", "Raw"}, {"DestinationGroup", "Filtered"}};

} // namespace

TEST_F(CallableTaskTest, LoadedCallablesWinOverThePipelineReading)
{
    const ostrana::callable_task_factory tasks;
    for (const char* text : {"acme.filter", "acme.filter@1", "acme.gait.smooth", "acme.gait.smooth@1.0.0"})
        EXPECT_NE(dynamic_cast<callable_pipeline_callable_task*>(tasks.make_task(text).get()), nullptr) << text;
    // Not loaded: a three-part name reads as a pipeline, a two-part one as nothing.
    EXPECT_NE(dynamic_cast<ostrana::callable_task_sub_pipeline*>(tasks.make_task("acme.gait.other").get()), nullptr);
    EXPECT_NE(dynamic_cast<ostrana::callable_task_sub_pipeline*>(tasks.make_task("acme.gait.smooth@2").get()), nullptr);
    EXPECT_EQ(tasks.make_task("acme.other"), nullptr);
}

TEST_F(CallableTaskTest, InitLearnsTheUnitFoundAndKeepsTheStep)
{
    auto summary = step("acme.filter@1", groups_given, "${{ parameters.Run == 1 }}");
    summary.display_name = "Filter";
    summary.continue_on_error = true;
    const auto task = make(summary);
    EXPECT_EQ(task->name(), "acme.filter");
    EXPECT_EQ(task->version(), "1.4.2");
    EXPECT_EQ(task->identifier(), "acme.filter@1.4.2");
    const ostrana::callable_operation_info& record = task->info();
    EXPECT_EQ(record.display_name, "Filter");
    EXPECT_EQ(record.condition, "${{ parameters.Run == 1 }}");
    EXPECT_TRUE(record.continue_on_error);
    std::vector<std::string> names;
    for (const auto& property : task->properties())
        names.push_back(property.name());
    EXPECT_EQ(names, (std::vector<std::string>{"SourceGroup", "DestinationGroup", "Gain", "Names", "Order"}));
    EXPECT_TRUE(same_inputs(task->property_raw_values(), groups_given));
    EXPECT_TRUE(task->validate_dependencies());
    EXPECT_TRUE(task->requested_variables().empty());
}

TEST_F(CallableTaskTest, InputsAreKeptUnderTheDeclaredNames)
{
    struct inputs_case
    {
        const char* what;
        ostrana::task_input_map given;
        ostrana::task_input_map kept;
    };
    const inputs_case cases[] = {
        {"a model input feeds both groups", {{"model", "Segments"}},
         {{"SourceGroup", "Segments"}, {"DestinationGroup", "Segments"}}},
        {"an own input wins over model", {{"MODEL", "Segments"}, {"sourcegroup", "Raw"}},
         {{"SourceGroup", "Raw"}, {"DestinationGroup", "Segments"}}},
        {"names in other letter case, undeclared inputs dropped",
         {{"sourceGROUP", "Raw"}, {"destinationgroup", "Out"}, {"gain", "${{ parameters.Gain }}"}, {"Unknown", "1"},
          {"names", std::vector<std::string>{"a", "b"}}},
         {{"SourceGroup", "Raw"}, {"DestinationGroup", "Out"}, {"Gain", "${{ parameters.Gain }}"},
          {"Names", std::vector<std::string>{"a", "b"}}}},
    };
    for (const auto& c : cases)
    {
        const auto task = make(step("acme.filter", c.given));
        EXPECT_TRUE(same_inputs(task->property_raw_values(), c.kept)) << c.what;
        // Kept under the declared spelling.
        std::vector<std::string> keys;
        for (const auto& [key, value] : task->property_raw_values())
            keys.push_back(key);
        std::vector<std::string> expected;
        for (const auto& [key, value] : c.kept)
            expected.push_back(key);
        EXPECT_EQ(keys, expected) << c.what;
    }
}

TEST_F(CallableTaskTest, InitRefusals)
{
    struct refusal_case
    {
        ostrana::callable_task_summary_info summary;
        std::vector<std::string> messages;
    };
    const refusal_case cases[] = {
        {step("acme.missing"), {"No callable unit named acme.missing"}},
        {step("acme.filter@3"), {"No callable unit named acme.filter@3"}},
        {step("acme.malformed"),
         {"Trouble parsing type string at 'nosuchtype' from definition 'Broken: nosuchtype' for attribute "
          "'acme.malformed'",
          "Could not validate operation acme.malformed"}},
        {step("acme.throwing"),
         {"The unit threw an exception while declaring its properties: no declarations today",
          "Could not validate operation acme.throwing"}},
        {step("acme.filter", {{"SourceGroup", "Raw"}}),
         {"In operation acme.filter, fragment DestinationGroup needs a value but was not given one"}},
        {step("acme.filter", {{"model", "Raw"}, {"Gain", std::vector<std::string>{"1", "2"}}}),
         {"In operation acme.filter, fragment Gain needs a scalar value but was given an array value"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> errors;
        bool initialised = true;
        const auto task = make(c.summary, errors, initialised);
        EXPECT_FALSE(initialised) << c.summary.task;
        EXPECT_EQ(errors, c.messages) << c.summary.task;
        EXPECT_TRUE(task->property_raw_values().empty()) << c.summary.task;
    }
}

TEST_F(CallableTaskTest, ExecuteHandsTheRenderedInputsToTheBuilder)
{
    const auto task = make(step("acme.filter@1", {{"model", "${{ subject.name }}/Raw"},
                                                  {"Gain", "${{ parameters.Gain * 2 }}"},
                                                  {"Names", std::vector<std::string>{"${{ subject.name }}", "b"}},
                                                  {"Order", "3"}}));
    const json context = json::parse(R"({"parameters": {"Gain": 1.5}, "subject": {"name": "Ann"}})");
    pembrix::status result;
    const auto configurations = evaluated([&] { result = task->execute(group, context); });
    EXPECT_TRUE(result) << result.message(" ");
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations.front(), json::parse(R"({"callable_unit": "acme.filter@1.4.2", "SourceGroup": "Ann/Raw",
        "DestinationGroup": "Ann/Raw", "Gain": 3.0, "Names": ["Ann", "b"], "Order": 3})"));
}

TEST_F(CallableTaskTest, ConditionsAndFailures)
{
    const json context = json::parse(R"({"parameters": {"Run": 0.0}})");
    auto skipped = make(step("acme.failing", {}, "${{ parameters.Run == 1 }}"));
    EXPECT_TRUE(evaluated([&] { EXPECT_TRUE(skipped->execute(group, context)); }).empty());

    // Inputs are resolved before the condition, so a skipped step still needs them.
    auto unresolved = make(step("acme.filter", {{"model", "m"}, {"Gain", "${{ nowhere }}"}}, "${{ false }}"));
    const pembrix::status input_failure = unresolved->execute(group, context);
    EXPECT_EQ(input_failure.value(), 64);
    EXPECT_EQ(&input_failure.category(), &ostrana::callable_errc_category::instance());
    EXPECT_EQ(input_failure.contextual_messages(), std::vector<std::string>{"variable 'nowhere' not found"});

    expect_status(make(step("acme.failing", {}, "${{ parameters.Run }} then"))->execute(group, context), 16,
                  {"Condition for task 'acme.failing'could not be evaluated.",
                   "Could not parse condition value for task 'acme.failing'"});

    const pembrix::status failed = make(step("acme.failing"))->execute(group, context);
    EXPECT_EQ(failed.value(), 32);
    EXPECT_EQ(failed.contextual_messages(),
              (std::vector<std::string>{"Failure(s) when evaluating callable 'acme.failing@1.0.0':", "refused"}));

    auto tolerant = step("acme.failing");
    tolerant.continue_on_error = true;
    const pembrix::status tolerated = make(tolerant)->execute(group, context);
    EXPECT_TRUE(tolerated);
    EXPECT_TRUE(tolerated.contextual_messages().empty());
}

// A condition nested too deeply for the renderer loads and passes the dependency check, as
// nothing renders it before the run; the run then fails with the renderer's message.
TEST_F(CallableTaskTest, DeeplyNestedConditionFailsTheRunWithTheRenderersMessage)
{
    const std::string condition =
        "${{ " + std::string(10000, '(') + "parameters.Run == 1" + std::string(10000, ')') + " }}";
    const auto pipeline = load_yaml(
        "details: {publisher: acme, extension: gait, id: deep, version: 1.0.0, name: Deep}\n"
        "parameters:\n  - {name: Run, type: number, default: 1}\n"
        "steps:\n  - task: acme.failing\n    condition: \"" + condition + "\"\n");
    EXPECT_TRUE(pipeline->validate_dependencies());
    const pembrix::status result = pipeline->execute(group, json::object());
    EXPECT_EQ(result.value(), 128);
    ASSERT_EQ(result.contextual_messages().size(), 2u);
    EXPECT_EQ(result.contextual_messages().front(), "In pipeline acme.gait.deep@1.0.0, at task acme.failing@1.0.0 : ");
    EXPECT_TRUE(result.contextual_messages().back().ends_with(
        "\n\t - Condition for task 'acme.failing'could not be evaluated.\n\t - expressions nested deeper than 256 levels"))
        << result.contextual_messages().back();
}
