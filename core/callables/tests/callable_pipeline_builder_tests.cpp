// The pipeline builder: name and version checks, what finalize writes, one task per step, and
// the template references of each step against the pipeline's parameters.
#include "callable_test_support.h"
#include "pipeline_test_support.h"

#include <ostrana/call_context.h>
#include <ostrana/callable_pipeline_builder.h>
#include <ostrana/callable_task_sub_pipeline.h>

#include <hdf5.h>

#include <gtest/gtest.h>

using namespace pipeline_testing;
using ostrana::callable_pipeline;
using ostrana::callable_pipeline_builder;

namespace {

const std::string not_a_parameter = "Task acme.gait.inner referencing non-existent parent pipeline "
                                    "parameter ";

callable_pipeline_builder clean_builder(const std::string& version = "1.2.0")
{
    return callable_pipeline_builder("acme", "gait", "clean", version);
}

// The step names of a pipeline's tasks.
std::vector<std::string> task_names(const callable_pipeline& pipeline)
{
    std::vector<std::string> names;
    for (const auto& task : pipeline.operation_specifications())
        names.push_back(task->name());
    return names;
}

// The name of the file holding each group that a unit declared its properties against.
std::vector<std::string> declared_in;

void declare_recording_store(ostrana::callable_builder_context* context, ostrana::engine_call_function)
{
    const hid_t file = H5Iget_file_id(context->groups[0]->handle.id());
    std::string name(64, '\0');
    name.resize(static_cast<std::size_t>(std::max<ssize_t>(H5Fget_name(file, name.data(), name.size()), 0)));
    H5Fclose(file);
    declared_in.push_back(name);
}

} // namespace

TEST(PipelineBuilder, NameJoinsPublisherExtensionAndId)
{
    EXPECT_EQ(clean_builder().name(), "acme.gait.clean");
    EXPECT_EQ(callable_pipeline_builder("acme", "gait", "clean.v2", "1.0.0").name(), "acme.gait.clean.v2");
}

TEST(PipelineBuilder, FinalizeWritesTheFields)
{
    callable_pipeline_builder builder = clean_builder("1.2.0-rc.1");
    builder.set_display_name("Clean gait")
        .add_parameter(declared("Gain: number = 2.5"))
        .add_parameter(declared("Side: string", true))
        .add_task(step("acme.gait.inner"))
        .add_task(step("acme.gait.other@1.2"));
    callable_pipeline pipeline;
    EXPECT_TRUE(builder.finalize(&pipeline));
    EXPECT_EQ(pipeline.identifier(), "acme.gait.clean@1.2.0-rc.1");
    EXPECT_EQ(pipeline.display_name(), "Clean gait");
    ASSERT_EQ(pipeline.exposed_options().size(), 2u);
    EXPECT_EQ(pipeline.exposed_options()[0].name(), "Gain");
    EXPECT_EQ(pipeline.exposed_options()[1].name(), "Side");
    EXPECT_EQ(task_names(pipeline), (std::vector<std::string>{"acme.gait.inner", "acme.gait.other@1.2"}));
    for (const auto& task : pipeline.operation_specifications())
        EXPECT_NE(dynamic_cast<ostrana::callable_task_sub_pipeline*>(task.get()), nullptr);
}

TEST(PipelineBuilder, RefusalsBeforeTheStepsLeaveThePipelineUntouched)
{
    struct refusal_case
    {
        callable_pipeline_builder builder;
        int code;
        std::string message;
    };
    refusal_case cases[] = {
        {callable_pipeline_builder("acme", "gait", "clean.v2", "1.0.0"), 2,
         "The pipeline's name, 'acme.gait.clean.v2' does not match a publisher.extension.id pattern"},
        {callable_pipeline_builder("acme", "", "clean", "1.0.0"), 2,
         "The pipeline's name, 'acme..clean' does not match a publisher.extension.id pattern"},
        {callable_pipeline_builder("acme", "gait", "9clean", "1.0.0"), 2,
         "The pipeline's name, 'acme.gait.9clean' does not match a publisher.extension.id pattern"},
        {clean_builder("1.0"), 2,
         "The pipeline's version, '1.0' does not match the Semantic Versioning 2.0.0 standard"},
        {clean_builder("v1.0.0"), 2,
         "The pipeline's version, 'v1.0.0' does not match the Semantic Versioning 2.0.0 standard"},
    };
    for (auto& c : cases)
    {
        c.builder.set_display_name("Shown").add_parameter(declared("Gain: number = 2.5")).add_task(step("acme.gait.inner"));
        callable_pipeline pipeline;
        expect_status(c.builder.finalize(&pipeline), c.code, {c.message});
        EXPECT_EQ(pipeline.identifier(), "@0.0.0") << c.message;
        EXPECT_EQ(pipeline.display_name(), "") << c.message;
        EXPECT_TRUE(pipeline.exposed_options().empty()) << c.message;
        EXPECT_TRUE(pipeline.operation_specifications().empty()) << c.message;
    }
}

TEST(PipelineBuilder, NullPipelineIsRefused)
{
    expect_status(clean_builder().finalize(nullptr), 64, {"The object passed to set the pipeline 'acme.gait.clean' is null."});
}

TEST(PipelineBuilder, UnknownTaskStopsAfterTheEarlierSteps)
{
    callable_pipeline_builder builder = clean_builder();
    builder.set_display_name("Clean gait")
        .add_parameter(declared("Gain: number = 2.5"))
        .add_task(step("acme.gait.inner", {{"Gain", "${{ subject.mass }}"}}))
        .add_task(step("not a task"))
        .add_task(step("acme.gait.after"));
    callable_pipeline pipeline;
    expect_status(builder.finalize(&pipeline), 2,
                  {"The task name 'not a task' could not be matched to an existing callable nor to a pipeline naming "
                   "pattern."});
    EXPECT_EQ(pipeline.identifier(), "acme.gait.clean@1.2.0");
    EXPECT_EQ(pipeline.display_name(), "Clean gait");
    EXPECT_EQ(pipeline.exposed_options().size(), 1u);
    EXPECT_EQ(task_names(pipeline), std::vector<std::string>{"acme.gait.inner"});
    EXPECT_EQ(pipeline.requested_variables(), std::set<std::string>{"subject.mass"});
}

TEST(PipelineBuilder, ReferencesOfInputsAndConditions)
{
    struct reference_case
    {
        const char* what;
        ostrana::callable_task_summary_info step;
        std::vector<std::string> messages;
        std::set<std::string> variables;
    };
    const reference_case cases[] = {
        {"a parameter reference", step("acme.gait.inner", {{"Gain", "${{ parameters.Gain }}"}}), {}, {}},
        {"a reference whose text contains a parameter name",
         step("acme.gait.inner", {{"Gain", "${{ parameters.GainLeft * 2 }}"}}), {}, {}},
        {"an unknown parameter", step("acme.gait.inner", {{"Gain", "${{ parameters.Offset }}"}}),
         {not_a_parameter + "parameters.Offset"}, {}},
        {"a text beginning with parameters", step("acme.gait.inner", {{"Gain", "${{ parametersX }}"}}),
         {not_a_parameter + "parametersX"}, {}},
        {"variables outside parameters",
         step("acme.gait.inner", {{"Gain", "${{ subject.mass }}"}, {"Side", "${{ run.parameters }}"}}), {},
         {"run.parameters", "subject.mass"}},
        {"each item of a list", step("acme.gait.inner", {{"Names", std::vector<std::string>{"${{ a }}", "b ${{ c.d }}"}}}),
         {}, {"a", "c.d"}},
        {"text without expressions", step("acme.gait.inner", {{"Gain", "2.5"}}), {}, {}},
        {"a condition repeating an input's reference",
         step("acme.gait.inner", {{"Gain", "${{ parameters.Gain }}"}}, "${{ parameters.Gain > 1 }}"), {}, {}},
        {"a condition of plain text", step("acme.gait.inner", {}, "true"),
         {"In task acme.gait.inner, condition does not reference any given parameter"}, {}},
        {"a condition with only literals", step("acme.gait.inner", {{"Gain", "${{ parameters.Gain }}"}}, "${{ 1 > 2 }}"),
         {"In task acme.gait.inner, condition does not reference any given parameter"}, {}},
        {"messages in order, variables kept on refusal",
         step("acme.gait.inner", {{"A", "${{ parameters.Zeta }}"}, {"B", "${{ parameters.Alpha }} ${{ trial.name }}"}},
              "plain"),
         {"In task acme.gait.inner, condition does not reference any given parameter",
          not_a_parameter + "parameters.Alpha", not_a_parameter + "parameters.Zeta"},
         {"trial.name"}},
    };
    for (const auto& c : cases)
    {
        callable_pipeline_builder builder = clean_builder();
        builder.add_parameter(declared("Gain: number = 2.5")).add_task(c.step);
        callable_pipeline pipeline;
        const pembrix::status result = builder.finalize(&pipeline);
        EXPECT_EQ(result.value(), c.messages.empty() ? 0 : 2) << c.what;
        EXPECT_EQ(result.contextual_messages(), c.messages) << c.what;
        EXPECT_EQ(fields(pipeline).variable_references, c.variables) << c.what;
        EXPECT_EQ(pipeline.operation_specifications().size(), c.messages.empty() ? 1u : 0u) << c.what;
    }
}

TEST(PipelineBuilder, EveryParameterReferenceNeedsAParameter)
{
    callable_pipeline_builder builder = clean_builder();
    builder.add_task(step("acme.gait.inner", {{"Gain", "${{ parameters.Gain }}"}}));
    callable_pipeline pipeline;
    expect_status(builder.finalize(&pipeline), 2, {not_a_parameter + "parameters.Gain"});
}

TEST(PipelineBuilder, FinalizingTwiceAppendsTheTasksAgain)
{
    callable_pipeline_builder builder = clean_builder();
    builder.add_task(step("acme.gait.inner")).add_task(step("acme.gait.other"));
    callable_pipeline pipeline;
    ASSERT_TRUE(builder.finalize(&pipeline));
    ASSERT_TRUE(builder.finalize(&pipeline));
    EXPECT_EQ(task_names(pipeline), (std::vector<std::string>{"acme.gait.inner", "acme.gait.other", "acme.gait.inner",
                                                              "acme.gait.other"}));
}

TEST(PipelineBuilder, CallableStepsOfOneBuildDeclareAgainstOneScratchStore)
{
    callables_testing::fake_units units;
    units.add("acme.filter", "1.0.0", "9999-12-30", &declare_recording_store);
    units.add("acme.smooth", "1.0.0", "9999-12-30", &declare_recording_store);
    callable_pipeline_builder builder = clean_builder();
    builder.add_task(step("acme.filter")).add_task(step("acme.smooth")).add_task(step("acme.filter"));
    const ssize_t open_files = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);

    declared_in.clear();
    callable_pipeline first;
    ASSERT_TRUE(builder.finalize(&first));
    ASSERT_EQ(declared_in.size(), 3u);
    EXPECT_EQ(declared_in[1], declared_in[0]);
    EXPECT_EQ(declared_in[2], declared_in[0]);
    // Nothing of it is left once the build is over.
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE), open_files);

    const std::string first_store = declared_in[0];
    declared_in.clear();
    callable_pipeline second;
    ASSERT_TRUE(builder.finalize(&second));
    ASSERT_EQ(declared_in.size(), 3u);
    EXPECT_NE(declared_in[0], first_store);
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE), open_files);
    EXPECT_EQ(second.operation_specifications().size(), 3u);
}
