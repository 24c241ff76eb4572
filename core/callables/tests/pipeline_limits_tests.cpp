// The limits that keep hostile contexts and pipelines from taking the stack down: how deeply a
// context may nest and how many pipelines may run one inside another. Each limit is checked just
// below and just past it in the test process, and far past it in a child process, where a run
// that overflowed the stack would end in a signal instead of ending the whole suite.
#include "pipeline_test_support.h"

#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/callable_task_inputs.h>
#include <ostrana/callable_task_sub_pipeline.h>
#include <ostrana/data_group.h>
#include <ostrana/json_depth.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace pipeline_testing;
using ostrana::callable_pipeline;
using strings = std::vector<std::string>;

namespace {

ostrana::callable_pipeline_factory& factory()
{
    return ostrana::get_callable_pipeline_factory();
}

// `levels` arrays one inside another around the number 1. Read from text: the parser keeps its
// own stack, so any depth can be made.
json nested_arrays(std::size_t levels)
{
    return json::parse(std::string(levels, '[') + "1" + std::string(levels, ']'));
}

// An object whose member `name` holds `levels` nested arrays: `levels` + 1 levels in all.
json context_with(const std::string& name, std::size_t levels)
{
    json context = json::object();
    context[name] = nested_arrays(levels);
    return context;
}

const std::string too_deep_context =
    "the context nests deeper than 256 levels of arrays and objects, the most the engine accepts";

ostrana::callable_task_summary_info condition_record(const std::string& condition)
{
    ostrana::callable_task_summary_info record;
    record.task = "acme.task";
    record.condition = condition;
    return record;
}

// Far past any limit: the engine's recursive walks overflowed the stack at this depth.
constexpr std::size_t far_too_deep = 100'000;

// The outcome of the body in a child process: its exit code, or why it did not exit.
void expect_child_exits_with(int expected, const std::function<int()>& body)
{
    const ostrana_testing::child_outcome outcome = ostrana_testing::run_in_child(120, body);
    EXPECT_TRUE(outcome.exited && outcome.exit_code == expected)
        << outcome.describe() << ", expected an exit with " << expected;
}

} // namespace

TEST(JsonDepthLimit, TheLimitIsTheDocumentedOne)
{
    EXPECT_EQ(ostrana::max_json_depth, 256u);
    EXPECT_EQ(ostrana::max_pipeline_nesting, 64u);
}

TEST(JsonDepthLimit, DeepContextIsRefusedBeforeAnyTaskRuns)
{
    task_journal journal;
    auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
    add_task(*pipeline, "probe", &journal);
    ostrana::data_group group;

    // 256 levels in all: accepted.
    EXPECT_TRUE(pipeline->execute(group, context_with("deep", 255)));
    EXPECT_EQ(journal.ran.size(), 1u);

    for (const json& context : {context_with("deep", 256), json{{"parameters", {{"Gain", nested_arrays(255)}}}}})
    {
        const pembrix::status result = pipeline->execute(group, context);
        expect_status(result, 16, {"In pipeline acme.gait.clean@1.0.0: " + too_deep_context});
    }
    EXPECT_EQ(journal.ran.size(), 1u);
}

TEST(JsonDepthLimit, ConditionsAndInputsRefuseADeepContext)
{
    bool run = false;
    strings errors;
    EXPECT_TRUE(ostrana::evaluate_condition(condition_record("${{ deep }}"), context_with("deep", 255), run, errors));
    EXPECT_TRUE(run);
    EXPECT_TRUE(errors.empty());

    EXPECT_FALSE(ostrana::evaluate_condition(condition_record("${{ deep }}"), context_with("deep", 256), run, errors));
    EXPECT_EQ(errors, (strings{"Condition for task 'acme.task'could not be evaluated.", "The context nests deeper than "
                                                                                         "256 levels of arrays and "
                                                                                         "objects, the most the engine "
                                                                                         "accepts"}));

    stub_task task("acme.task");
    task.declared_properties = {declared("P: list(number)")};
    task.inputs = {{"P", std::string("${{ deep }}")}};
    json out = json::object();
    errors.clear();
    EXPECT_TRUE(ostrana::resolve_task_inputs(task, context_with("deep", 1), out, errors));
    out = json::object();
    EXPECT_FALSE(ostrana::resolve_task_inputs(task, context_with("deep", 256), out, errors));
    EXPECT_EQ(errors, strings{"The context nests deeper than 256 levels of arrays and objects, the most the engine "
                              "accepts"});
    EXPECT_EQ(out, json::object());
}

TEST(JsonDepthLimit, ValuesFarTooDeepFailCleanly)
{
    // The three walks that overflowed the stack: a condition rendering a deep member, a run whose
    // context holds a deep member no step uses, and the check of a configuration.
    // Exit codes other than 1, which is what the address sanitizer exits with.
    expect_child_exits_with(3, [] {
        bool run = true;
        strings errors;
        const bool evaluated = ostrana::evaluate_condition(condition_record("${{ deep }}"),
                                                           context_with("deep", far_too_deep), run, errors);
        return !evaluated && errors.size() == 2 ? 3 : 2;
    });
    expect_child_exits_with(16, [] {
        ostrana::data_group group;
        auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
        add_task(*pipeline, "probe");
        return pipeline->execute(group, context_with("unused", far_too_deep)).value();
    });
    expect_child_exits_with(4, [] {
        auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
        fields(*pipeline).exposed_options = {declared("Gain: number", true)};
        json configuration = context_with("unused", far_too_deep);
        configuration["parameters"] = json::object();
        return pipeline->validate_variables_and_parameters(configuration).value();
    });
}

namespace {

// A sub-pipeline step that runs the pipeline of that identifier.
std::unique_ptr<ostrana::callable_task_sub_pipeline> sub_step(const std::string& identifier,
                                                              bool continue_on_error = false)
{
    auto task = std::make_unique<ostrana::callable_task_sub_pipeline>();
    auto summary = step(identifier);
    summary.continue_on_error = continue_on_error;
    strings errors;
    callable_pipeline owner;
    EXPECT_TRUE(task->init(summary, errors, owner));
    return task;
}

std::string chain_link(std::size_t n)
{
    return "acme.chain.p" + std::to_string(n);
}

// Registers acme.chain.p1 to p<length> (version 1.0.0), each running the next as its one step; the
// last runs a stub task that notes its runs in the journal and asks for the variable
// "probe.value". The last sub-pipeline step may continue on error.
void register_chain(std::size_t length, task_journal* journal, bool last_continues = false)
{
    for (std::size_t n = 1; n <= length; ++n)
    {
        auto pipeline = make_pipeline(chain_link(n), "1.0.0");
        if (n < length)
        {
            const bool continues = last_continues && n + 1 == length;
            fields(*pipeline).operation_specifications.push_back(sub_step(chain_link(n + 1), continues));
        }
        else
            add_task(*pipeline, "probe", journal).variables = {"probe.value"};
        ASSERT_TRUE(factory().register_pipeline(std::move(pipeline)));
    }
}

const callable_pipeline& chain_start()
{
    const callable_pipeline* found = nullptr;
    EXPECT_TRUE(factory().lookup_pipeline(&found, chain_link(1)));
    return *found;
}

std::string nests_too_deep(std::size_t n)
{
    return "Pipeline " + chain_link(n) + "@1.0.0 would run inside 64 other pipelines: pipelines nest at most 64 deep";
}

struct PipelineNesting : ::testing::Test
{
    task_journal journal;
    ostrana::data_group group;
    void TearDown() override { factory().unregister_all(); }
};

} // namespace

TEST_F(PipelineNesting, ChainAtTheLimitRuns)
{
    register_chain(64, &journal);
    EXPECT_TRUE(chain_start().execute(group, json::object()));
    EXPECT_EQ(journal.ran.size(), 1u);
    EXPECT_TRUE(chain_start().validate_dependencies());
}

TEST_F(PipelineNesting, ChainPastTheLimitIsRefusedAtTheLevelPastIt)
{
    // The last step continues on error, which covers the run but not the refusal to start it.
    register_chain(65, &journal, true);
    const pembrix::status result = chain_start().execute(group, json::object());
    EXPECT_EQ(result.value(), 128);
    ASSERT_EQ(result.contextual_messages().size(), 2u);
    EXPECT_EQ(result.contextual_messages()[0], "In pipeline acme.chain.p1@1.0.0, at task acme.chain.p2@1.0.0 : ");
    const std::string& nested = result.contextual_messages()[1];
    EXPECT_NE(nested.find("In pipeline acme.chain.p64@1.0.0, at task acme.chain.p65@1.0.0 : "), std::string::npos);
    EXPECT_NE(nested.find(nests_too_deep(65)), std::string::npos) << nested.substr(nested.size() - 300);
    EXPECT_TRUE(journal.ran.empty());

    // The failure is over: the same thread runs a shorter chain again.
    const callable_pipeline* middle = nullptr;
    ASSERT_TRUE(factory().lookup_pipeline(&middle, chain_link(2)));
    EXPECT_TRUE(middle->execute(group, json::object()));
    EXPECT_EQ(journal.ran.size(), 1u);
}

TEST_F(PipelineNesting, DependencyCheckRefusesAChainPastTheLimit)
{
    register_chain(65, &journal);
    const pembrix::status result = chain_start().validate_dependencies();
    EXPECT_EQ(result.value(), 4);
    ASSERT_EQ(result.contextual_messages().size(), 2u);
    EXPECT_EQ(result.contextual_messages()[0], "In pipeline acme.chain.p1, at task acme.chain.p2 : ");
    EXPECT_NE(result.contextual_messages()[1].find(nests_too_deep(65)), std::string::npos);
}

TEST_F(PipelineNesting, AnExecuteNestedPastTheLimitByAnyTaskIsRefused)
{
    // A task of the caller's own that runs a pipeline, not through a sub-pipeline step.
    auto inner = make_pipeline("acme.chain.self", "1.0.0");
    stub_task& again = add_task(*inner, "again");
    std::size_t runs = 0;
    const callable_pipeline& pipeline = *inner;
    ostrana::data_group& target = group;
    again.run = [&] {
        ++runs;
        return pipeline.execute(target, json::object());
    };
    const pembrix::status result = pipeline.execute(group, json::object());
    EXPECT_EQ(runs, 64u);
    EXPECT_EQ(result.value(), 128);
    const std::string text = result.message("\n");
    EXPECT_NE(text.find("Pipeline acme.chain.self@1.0.0 would run inside 64 other pipelines: pipelines nest at most "
                        "64 deep"),
              std::string::npos);
}

TEST_F(PipelineNesting, VariablesAndDrawingStopAtTheLimit)
{
    register_chain(64, &journal);
    EXPECT_EQ(chain_start().requested_variables(), std::set<std::string>{"probe.value"});
    factory().unregister_all();

    // Past the limit, the pipelines left out are the ones that would not run.
    register_chain(70, &journal);
    EXPECT_TRUE(chain_start().requested_variables().empty());
    std::ostringstream drawn;
    chain_start().dump(drawn, dot_export_mode::simple);
    // The 64 pipelines of the limit are drawn, the ones past it left out.
    EXPECT_NE(drawn.str().find("<acme.chain.p64@1.0.0>"), std::string::npos);
    EXPECT_EQ(drawn.str().find("<acme.chain.p65@1.0.0>"), std::string::npos);
}

TEST_F(PipelineNesting, ChainsFarPastTheLimitFailCleanly)
{
    register_chain(20'000, &journal);
    expect_child_exits_with(128, [] {
        ostrana::data_group group;
        return chain_start().execute(group, json::object()).value();
    });
    expect_child_exits_with(4, [] { return chain_start().validate_dependencies().value(); });
    expect_child_exits_with(0, [] { return static_cast<int>(chain_start().requested_variables().size()); });
    expect_child_exits_with(0, [] {
        std::ostringstream drawn;
        chain_start().dump(drawn, dot_export_mode::compound);
        return drawn.str().empty() ? 2 : 0;
    });
}
