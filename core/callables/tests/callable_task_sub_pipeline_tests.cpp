// Sub-pipeline steps: the task factory's choice, the lookup at every use, the context handed to
// the inner pipeline, conditions and continueOnError, dependency checks, and pipelines that
// would contain themselves.
#include "pipeline_test_support.h"

#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/callable_task_factory.h>
#include <ostrana/callable_task_sub_pipeline.h>
#include <ostrana/data_group.h>
#include <ostrana/data_store.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

using namespace pipeline_testing;
using ostrana::callable_pipeline;
using ostrana::callable_task_sub_pipeline;

namespace {

// The tasks under test look pipelines up in this same factory, so what a test registers here is
// what its steps find.
ostrana::callable_pipeline_factory& factory()
{
    return ostrana::get_callable_pipeline_factory();
}

// A sub-pipeline task initialised from a step.
std::unique_ptr<callable_task_sub_pipeline> sub_task(const ostrana::callable_task_summary_info& summary)
{
    // The owner ends with this function while the task lives on, so tests must not rely on the
    // task reaching its owner later.
    auto task = std::make_unique<callable_task_sub_pipeline>();
    std::vector<std::string> errors;
    callable_pipeline owner;
    EXPECT_TRUE(task->init(summary, errors, owner));
    EXPECT_TRUE(errors.empty());
    return task;
}

// The factory keeps ownership: the reference is good until the pipeline is unregistered, and the
// identifier must name a registered pipeline.
const callable_pipeline& registered_pipeline(const std::string& identifier)
{
    const callable_pipeline* found = nullptr;
    EXPECT_TRUE(factory().lookup_pipeline(&found, identifier));
    return *found;
}

// The pipeline acme.gait.inner@1.0.0, registered, with parameters Gain (number, required) and
// Side (string, default "left") and one stub task that records what it saw.
struct SubPipelineTest : ::testing::Test
{
    // The stub task writes here through a pointer. TearDown drops the registered pipelines before
    // the fixture's members are destroyed, so the journal outlives the task that uses it.
    task_journal journal;
    // Neither pointer owns anything. Both stay good while the factory holds the pipeline, so a
    // test that unregisters it must not use them afterwards.
    callable_pipeline* inner = nullptr;
    stub_task* inner_task = nullptr;
    ostrana::data_group group;

    void SetUp() override
    {
        auto pipeline = make_pipeline("acme.gait.inner", "1.0.0");
        // Both parameters are marked required, but Side has a default, so a step must give just
        // Gain.
        fields(*pipeline).exposed_options = {declared("Gain: number", true), declared("Side: string = 'left'", true)};
        inner_task = &add_task(*pipeline, "probe", &journal);
        // Taken before the move: handing over the unique_ptr changes the owner and leaves the
        // pipeline at the same address.
        inner = pipeline.get();
        ASSERT_TRUE(factory().register_pipeline(std::move(pipeline)));
    }
    // The factory outlives the test, so a pipeline left in it would still be found by the next
    // one.
    void TearDown() override { factory().unregister_all(); }

    // Runs the step on its own, outside an outer pipeline, so the statuses are the step's and
    // carry no place message of an outer run.
    pembrix::status run(const ostrana::callable_task_summary_info& summary, const json& context)
    {
        return sub_task(summary)->execute(group, context);
    }
};

} // namespace

// The choice rests on the form of the text alone: three dotted parts and an optional numeric
// version, which may be partial or start with "v". No lookup takes part, so an identifier that was
// never registered still makes a task and fails only when used.
TEST(TaskFactory, PipelineIdentifiersMakeSubPipelineTasks)
{
    const ostrana::callable_task_factory tasks;
    for (const char* text : {"acme.gait.inner", "acme.gait.inner@1", "acme.gait.inner@v2.1.0", "never.registered.pipeline"})
    {
        auto task = tasks.make_task(text);
        EXPECT_NE(dynamic_cast<callable_task_sub_pipeline*>(task.get()), nullptr) << text;
    }
    for (const char* text : {"", "acme.gait", "acme.gait.inner.more", "acme.gait.inner@x", "acme gait inner"})
        EXPECT_EQ(tasks.make_task(text), nullptr) << text;
}

TEST_F(SubPipelineTest, QuestionsAreAnsweredByThePipelineRegisteredAtThatMoment)
{
    // The step's version 1 is partial and matches both 1.0.0 and the later 1.2.0. The condition is
    // handed back as written, not evaluated.
    auto task = sub_task(step("acme.gait.inner@1", {{"Gain", "2"}}, "${{ parameters.Run }}"));
    EXPECT_EQ(task->name(), "acme.gait.inner@1");
    EXPECT_EQ(task->property_raw_values().size(), 1u);
    EXPECT_EQ(task->info().condition, "${{ parameters.Run }}");
    EXPECT_EQ(task->identifier(), "acme.gait.inner@1.0.0");
    EXPECT_EQ(task->version(), "1.0.0");
    EXPECT_EQ(task->properties().size(), 2u);

    // A higher version that the step's version matches answers from its registration on.
    auto higher = make_pipeline("acme.gait.inner", "1.2.0");
    // One parameter instead of two, so the count of properties tells which pipeline answered.
    fields(*higher).exposed_options = {declared("Gain: number", true)};
    ASSERT_TRUE(factory().register_pipeline(std::move(higher)));
    EXPECT_EQ(task->identifier(), "acme.gait.inner@1.2.0");
    EXPECT_EQ(task->version(), "1.2.0");
    EXPECT_EQ(task->properties().size(), 1u);

    // With none registered the task knows only its step.
    factory().unregister_all();
    // Without a pipeline, the identifier falls back to the text of the step, and version and
    // properties are empty rather than those of the last pipeline found.
    EXPECT_EQ(task->identifier(), "acme.gait.inner@1");
    EXPECT_EQ(task->version(), "");
    EXPECT_TRUE(task->properties().empty());
}

TEST_F(SubPipelineTest, AnUnregisteredPipelineLeavesNothingBehindInTheTasksThatRanIt)
{
    auto outer = make_pipeline("acme.gait.outer", "1.0.0");
    fields(*outer).operation_specifications.push_back(sub_task(step("acme.gait.inner", {{"Gain", "1"}})));
    // One successful run comes first, so that anything a task kept from its lookup would show up
    // after the pipeline is gone.
    ASSERT_TRUE(outer->execute(group, json::object()));
    ostrana::callable_pipeline_task& task = *outer->operation_specifications().front();
    EXPECT_EQ(task.identifier(), "acme.gait.inner@1.0.0");

    // Unregistering hands the pipeline to the caller. The reset below destroys it, so a pointer
    // kept in the task would now dangle.
    std::unique_ptr<callable_pipeline> removed = factory().unregister_pipeline("acme.gait.inner", "1.0.0");
    ASSERT_NE(removed, nullptr);
    removed.reset();
    inner = nullptr;
    inner_task = nullptr;
    EXPECT_EQ(task.identifier(), "acme.gait.inner");
    EXPECT_EQ(task.version(), "");
    EXPECT_TRUE(task.properties().empty());
    // The outer run wraps the step's failure: its first message gives the place, its second holds
    // the cause, with the lookup's own message indented below a heading. The step appears without
    // a version because no pipeline is there to supply one.
    expect_status(outer->execute(group, json::object()), 128,
                  {"In pipeline acme.gait.outer@1.0.0, at task acme.gait.inner : ",
                   "No pipeline found to support the given callable specifications\n\t - No pipeline with name "
                   "acme.gait.inner is registered"});
}

// Both threads execute the same const pipeline objects, and while doing so look up the inner one
// in the shared factory. Each thread has its own data group. With three steps, 500 rounds and two
// threads, the inner pipeline runs 3000 times.
TEST_F(SubPipelineTest, TwoThreadsRunOneRegisteredPipeline)
{
    // The inner pipeline's own task notes nothing: the journal is not shared between threads.
    auto quiet = make_pipeline("acme.gait.quiet", "1.0.0");
    add_task(*quiet, "probe");
    ASSERT_TRUE(factory().register_pipeline(std::move(quiet)));
    auto outer = make_pipeline("acme.gait.outer", "1.0.0");
    for (int i = 0; i < 3; ++i)
        fields(*outer).operation_specifications.push_back(sub_task(step("acme.gait.quiet")));
    ASSERT_TRUE(factory().register_pipeline(std::move(outer)));
    const callable_pipeline& shared = registered_pipeline("acme.gait.outer");

    // Atomic because both threads count into it. It is read after both joins, when no thread can
    // change it any more.
    std::atomic<int> failures = 0;
    const auto run_many = [&] {
        ostrana::data_group own;
        // The identifier is asked in each round as well, so lookups for questions overlap with
        // lookups for runs in the other thread.
        for (int i = 0; i < 500; ++i)
            if (!shared.execute(own, json::object()) || shared.operation_specifications().front()->identifier() !=
                                                             "acme.gait.quiet@1.0.0")
                ++failures;
    };
    std::thread first(run_many);
    std::thread second(run_many);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
}

// Run directly, the step returns the status of the lookup unchanged, without the place and heading
// that an outer pipeline adds. Gathering variables has no status to return, so it just comes back
// empty.
TEST_F(SubPipelineTest, UnregisteredPipelineFailsWithTheLookupsStatus)
{
    auto task = sub_task(step("acme.gait.missing"));
    const std::vector<std::string> messages{"No pipeline with name acme.gait.missing is registered"};
    expect_status(task->execute(group, json::object()), 32, messages);
    expect_status(task->validate_dependencies(), 32, messages);
    EXPECT_TRUE(task->requested_variables().empty());
    EXPECT_EQ(task->identifier(), "acme.gait.missing");

    // The name is known here but version 2 does not match the registered 1.0.0, which gives a
    // different message from an unknown name.
    expect_status(sub_task(step("acme.gait.inner@2"))->execute(group, json::object()), 32,
                  {"Pipeline acme.gait.inner with version 2 is not registered."});
}

TEST_F(SubPipelineTest, InnerPipelineSeesOnlyTheStepsInputsAsParameters)
{
    // Outer parameters named Gain and Side are there on purpose: if they leaked through, the inner
    // task would see 9 and "right".
    const json context = json::parse(R"({"parameters": {"Outer": 4, "Gain": 9, "Side": "right"},
                                         "subject": {"mass": 70}})");
    // Inputs are rendered against the outer context, so Outer is usable here, 4 * 2 giving 8,
    // although the inner pipeline does not see it.
    ASSERT_TRUE(run(step("acme.gait.inner", {{"gain", "${{ parameters.Outer * 2 }}"}, {"Unknown", "1"}}), context));
    ASSERT_EQ(journal.contexts.size(), 1u);
    // Gain under its declared name, Side by its default; the outer parameters and the input that
    // names no parameter do not reach it.
    EXPECT_EQ(journal.contexts.front(),
              json::parse(R"({"parameters": {"Gain": 8, "Side": "left"}, "subject": {"mass": 70}})"));
}

// Inside a run, the step hands the inner pipeline the run's own context, neither copied nor
// measured again: only its "parameters" member is swapped for the step's inputs while the inner
// pipeline runs, and the outer parameters are back for the steps after it, a failing run too.
TEST_F(SubPipelineTest, InsideARunTheInnerPipelineSharesTheRunsContext)
{
    auto outer = make_pipeline("acme.gait.outer", "1.0.0");
    add_task(*outer, "before", &journal);
    // Added without the required Gain; the loop below initialises this task again with its inputs
    // before it runs.
    fields(*outer).operation_specifications.push_back(sub_task(step("acme.gait.inner")));
    add_task(*outer, "after", &journal);
    const json context = json::parse(R"({"parameters": {"Outer": 4}, "subject": {"mass": 70}})");

    for (const bool inner_fails : {false, true})
    {
        SCOPED_TRACE(inner_fails);
        // Assigned in place, since the stub tasks hold the journal's address.
        journal = {};
        inner_task->run = [inner_fails] {
            return inner_fails ? ostrana::make_status(ostrana::callable_pipeline_errc::parameters_failed, {"no"})
                               : pembrix::status::ok();
        };
        auto summary = step("acme.gait.inner", {{"Gain", "3"}});
        // In the failing round the error has to be tolerated, or the run would end at this step
        // and "after" could not show whether the parameters came back.
        summary.continue_on_error = inner_fails;
        std::vector<std::string> errors;
        // Index 1 is the sub-pipeline step, between "before" and "after". Initialising it again
        // swaps its inputs without rebuilding the outer pipeline.
        fields(*outer).operation_specifications[1]->init(summary, errors, *outer);
        ASSERT_TRUE(outer->execute(group, context));
        ASSERT_EQ(journal.ran, (std::vector<std::string>{"before", "probe", "after"}));
        // These compare which object was seen, not what it held: the three tasks got the same one,
        // although its parameters differed while "probe" ran.
        EXPECT_EQ(journal.context_objects[0], journal.context_objects[1]);
        EXPECT_EQ(journal.context_objects[1], journal.context_objects[2]);
        EXPECT_EQ(journal.contexts[0], context);
        EXPECT_EQ(journal.contexts[1],
                  json::parse(R"({"parameters": {"Gain": 3, "Side": "left"}, "subject": {"mass": 70}})"));
        // Equal to the original context again, so the swap was undone after success and after
        // failure alike.
        EXPECT_EQ(journal.contexts[2], context);
    }
}

TEST_F(SubPipelineTest, ConditionsAndContinueOnError)
{
    // The condition reads the outer parameters, which the inner pipeline does not get. With Outer
    // 4 the step is skipped and still reports success; with 6 it runs.
    auto skipped = step("acme.gait.inner", {{"Gain", "1"}}, "${{ parameters.Outer > 5 }}");
    EXPECT_TRUE(run(skipped, json::parse(R"({"parameters": {"Outer": 4}})")));
    EXPECT_TRUE(journal.ran.empty());
    EXPECT_TRUE(run(skipped, json::parse(R"({"parameters": {"Outer": 6}})")));
    // Nothing clears the journal between the two runs, so one entry means that just the second run
    // reached the inner task.
    EXPECT_EQ(journal.ran.size(), 1u);

    // Inputs are resolved before the condition, so a skipped step still needs them.
    expect_status(run(step("acme.gait.inner", {}, "${{ false }}"), json::object()), 16,
                  {"Parameter 'Gain' in pipeline task 'acme.gait.inner' does not have a default value and was not "
                   "given one"});
    expect_status(run(step("acme.gait.inner", {{"Gain", "1"}}, "${{ nowhere }}"), json::object()), 16,
                  {"Condition for task 'acme.gait.inner'could not be evaluated.", "variable 'nowhere' not found"});

    // The inner task fails from here on. The next run shows the failure with its place; the one
    // after it shows the same failure tolerated.
    inner_task->run = [] { return ostrana::make_status(ostrana::callable_pipeline_errc::parameters_failed, {"bad"}); };
    const pembrix::status failed = run(step("acme.gait.inner", {{"Gain", "1"}}), json::object());
    EXPECT_EQ(failed.value(), 128);
    EXPECT_EQ(failed.contextual_messages().front(), "In pipeline acme.gait.inner@1.0.0, at task probe@1.0.0 : ");

    auto tolerant = step("acme.gait.inner", {{"Gain", "1"}});
    tolerant.continue_on_error = true;
    const pembrix::status tolerated = run(tolerant, json::object());
    EXPECT_TRUE(tolerated);
    // A tolerated failure leaves no trace in the status: it is a plain success without messages.
    EXPECT_TRUE(tolerated.contextual_messages().empty());
}

TEST_F(SubPipelineTest, UnresolvableInputFailsWithTheParametersCode)
{
    expect_status(run(step("acme.gait.inner", {{"Gain", "two"}}), json::object()), 16,
                  {"An error occurred while parsing the value for the fragment Gain, which is of type number"});
    // The context's kind is checked even though this input is a constant and reads nothing from
    // it.
    expect_status(run(step("acme.gait.inner", {{"Gain", "1"}}), json::array()), 16,
                  {"In pipeline task 'acme.gait.inner': the context must be a JSON object or null, not array"});
}

// Unlike a run, which stops at the first missing input, this check lists them all at once. The
// inner pipeline is asked only when the inputs are complete.
TEST_F(SubPipelineTest, DependenciesReportEveryMissingParameterThenAskThePipeline)
{
    // Added to the pipeline already registered; the task looks it up when asked, so it sees the
    // new parameter.
    fields(*inner).exposed_options.push_back(declared("Count: integer", true));
    auto task = sub_task(step("acme.gait.inner"));
    expect_status(task->validate_dependencies(), 16,
                  {"Parameter 'Gain' in pipeline task 'acme.gait.inner' does not have a default value and was not "
                   "given one",
                   "Parameter 'Count' in pipeline task 'acme.gait.inner' does not have a default value and was not "
                   "given one"});

    // Input keys match parameters without regard to case here as well.
    auto given = sub_task(step("acme.gait.inner", {{"GAIN", "1"}, {"count", "2"}}));
    EXPECT_TRUE(given->validate_dependencies());
    inner_task->dependencies = ostrana::make_status(ostrana::callable_pipeline_errc::parameters_failed, {"inner"});
    expect_status(given->validate_dependencies(), 4,
                  {"In pipeline acme.gait.inner, at task probe : ", "Internal error when filling callable pipeline "
                                                                     "parameters\n\t - inner"});
}

namespace {

// Loads and registers a pipeline acme.gait.<id>@1.0.0 with a boolean parameter Again (default
// false) and the given steps.
void register_yaml(const std::string& id, const std::string& steps)
{
    // The steps are pasted below "steps:", so callers pass list items indented by two blanks, or "
    // []" for none. ASSERT_TRUE returns from the function on failure, which is why it returns
    // void.
    ASSERT_TRUE(factory().register_pipeline(load_yaml("details: {publisher: acme, extension: gait, id: " + id +
                                                      ", version: 1.0.0, name: " + id + "}\n"
                                                      "parameters:\n  - {name: Again, type: boolean, default: false}\n"
                                                      "steps:\n" + steps)));
}

const callable_pipeline& registered(const std::string& identifier)
{
    const callable_pipeline* found = nullptr;
    EXPECT_TRUE(factory().lookup_pipeline(&found, identifier));
    return *found;
}

// The step passes Again on to itself. By default Again is false, false == 1 does not hold, and the
// step is skipped; a context with Again set to 1 lets it run.
const std::string self_step = R"(  - task: acme.gait.loop
    condition: "${{ parameters.Again == 1 }}"
    inputs: {Again: "${{ parameters.Again }}"}
)";

// The identifier must carry the full version, as the message names the pipeline found and not the
// text of the step.
std::string contains_itself(const std::string& identifier)
{
    return "Pipeline " + identifier + " would run inside itself: a pipeline cannot contain itself, directly or "
                                      "through other pipelines";
}

struct RecursionTest : ::testing::Test
{
    ostrana::data_group group;
    void TearDown() override { factory().unregister_all(); }
};

} // namespace

// During a run a pipeline that contains itself is refused only when the step would really run, so
// a condition that skips it is enough for success.
TEST_F(RecursionTest, SelfStepSkippedByItsConditionSucceeds)
{
    register_yaml("loop", self_step);
    EXPECT_TRUE(registered("acme.gait.loop").execute(group, json::object()));
}

TEST_F(RecursionTest, SelfStepThatWouldRunIsRefused)
{
    register_yaml("loop", self_step);
    // Given as the number 1, Again makes the condition 1 == 1, so the step goes on to run its own
    // pipeline.
    const pembrix::status result =
        registered("acme.gait.loop").execute(group, json::parse(R"({"parameters": {"Again": 1}})"));
    expect_status(result, 128,
                  {"In pipeline acme.gait.loop@1.0.0, at task acme.gait.loop@1.0.0 : ",
                   "Internal error when filling callable pipeline parameters\n\t - " +
                       contains_itself("acme.gait.loop@1.0.0")});

    // A caller's own copy of the registered pipeline is the same pipeline.
    const auto copy = load_yaml("details: {publisher: acme, extension: gait, id: loop, version: 1.0.0, name: copy}\n"
                                "steps:\n  - task: acme.gait.loop\n    inputs: {Again: 'true'}\n");
    // The copy is another object with another display name, and it is not registered. It is
    // recognised by publisher, extension, id and version, so its first step is already refused
    // instead of starting the registered one.
    EXPECT_EQ(copy->execute(group, json::object()).contextual_messages().back(),
              "Internal error when filling callable pipeline parameters\n\t - " +
                  contains_itself("acme.gait.loop@1.0.0"));
}

TEST_F(RecursionTest, CycleThroughAnotherPipelineIsRefusedAtItsRepeat)
{
    // The step names a pipeline that is not registered yet. That is fine, because the lookup waits
    // until the step is used.
    register_yaml("ping", "  - task: acme.gait.pong\n");
    register_yaml("pong", "  - task: acme.gait.ping\n");
    const pembrix::status result = registered("acme.gait.ping").execute(group, json::object());
    EXPECT_EQ(result.value(), 128);
    // Stops the test if the count is wrong, since the lines below index both messages. The whole
    // failure of pong is nested as text in the second one, so they search it rather than compare
    // it.
    ASSERT_EQ(result.contextual_messages().size(), 2u);
    EXPECT_EQ(result.contextual_messages()[0], "In pipeline acme.gait.ping@1.0.0, at task acme.gait.pong@1.0.0 : ");
    // ping fails at pong, which fails at its step that would run ping again.
    EXPECT_NE(result.contextual_messages()[1].find("In pipeline acme.gait.pong@1.0.0, at task acme.gait.ping@1.0.0 : "),
              std::string::npos);
    EXPECT_NE(result.contextual_messages()[1].find(contains_itself("acme.gait.ping@1.0.0")), std::string::npos);
}

// What counts is whether a pipeline is still running further out, not whether it ran before. Here
// leaf runs three times, twice through "twice" and once directly, but never inside itself. The
// dependency check draws the same line.
TEST_F(RecursionTest, OnePipelineTwiceInARowIsNoCycle)
{
    register_yaml("leaf", "  []\n");
    register_yaml("twice", "  - task: acme.gait.leaf\n  - task: acme.gait.leaf\n");
    register_yaml("outer", "  - task: acme.gait.twice\n  - task: acme.gait.leaf\n");
    EXPECT_TRUE(registered("acme.gait.outer").execute(group, json::object()));
    EXPECT_TRUE(registered("acme.gait.outer").validate_dependencies());
}

TEST_F(RecursionTest, DependencyCheckRefusesACycle)
{
    register_yaml("ping", "  - task: acme.gait.pong\n");
    register_yaml("pong", "  - task: acme.gait.ping\n    condition: '${{ parameters.Again == 1 }}'\n");
    // Bounded by a condition or not, a pipeline that contains itself is refused.
    const pembrix::status result = registered("acme.gait.ping").validate_dependencies();
    // The step back to ping would be skipped, as Again defaults to false, yet the check refuses
    // it. The code is 4 here, where a run that meets the cycle gives 128.
    EXPECT_EQ(result.value(), 4);
    ASSERT_EQ(result.contextual_messages().size(), 2u);
    EXPECT_EQ(result.contextual_messages()[0], "In pipeline acme.gait.ping, at task acme.gait.pong : ");
    EXPECT_NE(result.contextual_messages()[1].find(contains_itself("acme.gait.ping@1.0.0")), std::string::npos);
}

TEST_F(RecursionTest, ReferenceGatheringSkipsTheRepeat)
{
    // Both steps lead back to the pipeline itself. Gathering must stop at that repeat or it would
    // not end, but it still has to collect what the steps' own inputs ask for.
    register_yaml("loop", self_step + "  - task: acme.gait.loop\n    inputs: {Again: '${{ subject.mass }}'}\n");
    // The step's input yields subject.mass, while parameters.Again, which the pipeline declares
    // itself, is not among the variables.
    EXPECT_EQ(registered("acme.gait.loop").requested_variables(), std::set<std::string>{"subject.mass"});
    // The variable is reported once, although the pipeline that asks for it also appears inside
    // itself.
    EXPECT_EQ(registered("acme.gait.loop").validate_variables_and_parameters(json::object()).contextual_messages(),
              std::vector<std::string>{"In pipeline acme.gait.loop: missing variable \"subject.mass\" in given "
                                       "configuration"});
}
