// Running a pipeline with stub tasks: the context the tasks see, the order of the tasks, the
// stop at the first failure with its two messages; and the checks of dependencies, variables
// and parameters.
#include "pipeline_test_support.h"

#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/data_group.h>
#include <ostrana/logger.h>

#include <ostrana_testing/log_capture.h>

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

using namespace pipeline_testing;
using ostrana::callable_pipeline;
using ostrana::callable_pipeline_errc;

namespace {

// Wraps messages in the status a stub task returns. Its code supplies the category text "Internal
// error when filling callable pipeline parameters" expected further down; the pipeline reports its
// own value instead, 128 from execute and 4 from validate_dependencies.
pembrix::status failure(std::vector<std::string> messages)
{
    return ostrana::make_status(callable_pipeline_errc::parameters_failed, std::move(messages));
}

// The context that a one-task pipeline hands its task.
json context_seen(callable_pipeline& pipeline, const json& context)
{
    // The journal is local, yet the probe task keeps writing to it whenever the pipeline runs. The
    // pipeline therefore must not be executed again after this function returns, and callers make
    // a new pipeline for each context.
    task_journal journal;
    add_task(pipeline, "probe", &journal);
    ostrana::data_group group;
    EXPECT_TRUE(pipeline.execute(group, context));
    EXPECT_EQ(journal.contexts.size(), 1u);
    // EXPECT_EQ does not leave the function, so an unrecorded context still reaches this line;
    // front() on an empty vector would be undefined, hence the null fallback.
    return journal.contexts.empty() ? json() : journal.contexts.front();
}

// The messages of validate_variables_and_parameters for missing "variable"s or "parameter"s.
std::vector<std::string> missing(const char* kind, const std::vector<std::string>& names)
{
    // One message per name, in the order given. The pipeline name is fixed in the text and carries
    // no version, so a pipeline checked against this helper has to be called acme.gait.clean.
    std::vector<std::string> messages;
    for (const auto& name : names)
        messages.push_back("In pipeline acme.gait.clean: missing " + std::string(kind) + " \"" + name +
                           "\" in given configuration");
    return messages;
}

// A configuration and the names it lacks.
struct validation_case
{
    // JSON text; expect_validation parses it and prints it when a check fails.
    const char* configuration;
    // Names in the order their messages are expected, which is the sorted order for variables. An
    // empty list means that the configuration is accepted.
    std::vector<std::string> missing;
};

// Checks messages and value together: an empty expectation means value 0, and one or more missing
// names give the single value 4, however many there are.
void expect_validation(const callable_pipeline& pipeline, const char* configuration,
                       const std::vector<std::string>& expected)
{
    const pembrix::status result = pipeline.validate_variables_and_parameters(json::parse(configuration));
    EXPECT_EQ(result.contextual_messages(), expected) << configuration;
    EXPECT_EQ(result.value(), expected.empty() ? 0 : 4) << configuration;
}

} // namespace

TEST(CallablePipeline, DefaultConstructedPipelineRunsNothingAndSucceeds)
{
    ostrana_testing::log_capture capture;
    set_ostrana_logger(capture.stream());
    callable_pipeline pipeline;
    EXPECT_EQ(pipeline.name(), "");
    EXPECT_EQ(pipeline.version_string(), "0.0.0");
    // The identifier is the name, "@" and the version string, so an empty name leaves "@0.0.0".
    EXPECT_EQ(pipeline.identifier(), "@0.0.0");
    EXPECT_EQ(pipeline.display_name(), "");
    EXPECT_TRUE(pipeline.operation_specifications().empty());
    EXPECT_TRUE(pipeline.exposed_options().empty());
    ostrana::data_group group;
    EXPECT_TRUE(pipeline.execute(group, json::object()));
    // Comparing the whole list also proves that a run without tasks logs nothing beyond its
    // opening line.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"info: Executing pipeline @0.0.0"}));
}

TEST(CallablePipeline, AccessorsReadTheFields)
{
    auto pipeline = make_pipeline("acme.gait.clean", "1.2.3-rc.1+build.5");
    fields(*pipeline).display_name = "Clean gait";
    EXPECT_EQ(pipeline->name(), "acme.gait.clean");
    // The expected version is built without "build.5" and still compares equal, as build metadata
    // does not count in semantic version precedence. The version string and the identifier do keep
    // it.
    EXPECT_EQ(pipeline->version(), semver::version(1, 2, 3, "rc.1"));
    EXPECT_EQ(pipeline->version_string(), "1.2.3-rc.1+build.5");
    EXPECT_EQ(pipeline->identifier(), "acme.gait.clean@1.2.3-rc.1+build.5");
    EXPECT_EQ(pipeline->display_name(), "Clean gait");
}

TEST(CallablePipeline, TasksSeeTheContextWithParameterDefaults)
{
    // A context as the caller passes it, and the one the task then records, both as JSON text.
    struct context_case
    {
        const char* given;
        const char* seen;
    };
    // A "parameters" value that is not an object is dropped and rebuilt from the defaults, just as
    // if it were absent. Given values win: A stays 7 instead of 2.5, and Flag stays null, because
    // a null counts as given. B has no default, so it is simply absent from the results where the
    // caller left it out; execute does not refuse the run for that.
    const context_case cases[] = {
        {R"({})", R"({"parameters": {"A": 2.5, "Flag": 1.0, "Count": 3.0, "Names": ["x"]}})"},
        {R"(null)", R"({"parameters": {"A": 2.5, "Flag": 1.0, "Count": 3.0, "Names": ["x"]}})"},
        {R"({"parameters": [1, 2]})", R"({"parameters": {"A": 2.5, "Flag": 1.0, "Count": 3.0, "Names": ["x"]}})"},
        {R"({"parameters": "text"})", R"({"parameters": {"A": 2.5, "Flag": 1.0, "Count": 3.0, "Names": ["x"]}})"},
        {R"({"parameters": {"A": 7, "B": "given", "Flag": null}, "subject": {"mass": 70}})",
         R"({"parameters": {"A": 7, "B": "given", "Flag": null, "Count": 3.0, "Names": ["x"]},
             "subject": {"mass": 70}})"},
        // Names compare with letter case: "gain" does not set "A".
        {R"({"parameters": {"a": 1}})", R"({"parameters": {"a": 1, "A": 2.5, "Flag": 1.0, "Count": 3.0, "Names": ["x"]}})"},
    };
    for (const auto& c : cases)
    {
        // A new pipeline for each case, since context_seen leaves its probe task behind in the one
        // it is given.
        callable_pipeline pipeline;
        fields(pipeline).exposed_options = {declared("A: number = 2.5"), declared("B: string", true),
                                            declared("Flag: boolean = true"), declared("Count: integer = 3"),
                                            declared("Names: list(string) = [\"x\"]")};
        const json seen = context_seen(pipeline, json::parse(c.given));
        // JSON equality treats 3 and 3.0 as the same number, so this comparison would also pass
        // with an integer Count. The type check after it is what pins the conversion. Flag needs
        // no such check, because true and 1.0 compare unequal.
        EXPECT_EQ(seen, json::parse(c.seen)) << c.given;
        // Integer and boolean defaults arrive as floating-point numbers.
        EXPECT_TRUE(seen["parameters"]["Count"].is_number_float()) << c.given;
    }
}

// The "parameters" key is present in the task's context even when there is nothing to put in it;
// its value is then null and not an empty object.
TEST(CallablePipeline, ParametersStayNullWhenNoDefaultApplies)
{
    callable_pipeline pipeline;
    fields(pipeline).exposed_options = {declared("B: string", true)};
    // A null context becomes an object here, although B has no default to add.
    EXPECT_EQ(context_seen(pipeline, json()), json::parse(R"({"parameters": null})"));

    callable_pipeline bare;
    // With no options declared, the unusable 3 is still replaced by null, while the unrelated "x"
    // passes through untouched.
    EXPECT_EQ(context_seen(bare, json::parse(R"({"parameters": 3, "x": 1})")),
              json::parse(R"({"parameters": null, "x": 1})"));
}

// The context is chosen so that a write to the caller's object would show: "text" is a value the
// pipeline replaces with {"A": 2.5} in what the task sees.
TEST(CallablePipeline, CallersContextIsNotChanged)
{
    callable_pipeline pipeline;
    fields(pipeline).exposed_options = {declared("A: number = 2.5")};
    const json context = json::parse(R"({"parameters": "text"})");
    context_seen(pipeline, context);
    EXPECT_EQ(context, json::parse(R"({"parameters": "text"})"));
}

TEST(CallablePipeline, ContextThatIsNeitherObjectNorNullIsRefused)
{
    // These are the JSON types left once object and null are taken out: array, number, string and
    // boolean. For 3 the message ends in "not number", the name that type_name() returns.
    for (const json& context : {json::array({1, 2}), json(3), json("text"), json(true)})
    {
        task_journal journal;
        auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
        add_task(*pipeline, "first", &journal);
        ostrana::data_group group;
        const pembrix::status result = pipeline->execute(group, context);
        // A refused context has its own value, 16, distinct from the 128 of a run that failed at a
        // task.
        EXPECT_EQ(result.value(), 16) << context;
        EXPECT_EQ(result.contextual_messages(),
                  (std::vector<std::string>{"In pipeline acme.gait.clean@1.0.0: the context must be a JSON object or "
                                            "null, not " +
                                            std::string(context.type_name())}));
        // The context is checked before the first task starts, so a refusal leaves no partial run
        // behind.
        EXPECT_TRUE(journal.ran.empty());
    }
}

// Tasks run in the order in which they were added.
TEST(CallablePipeline, TasksRunInOrder)
{
    task_journal journal;
    auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
    for (const char* name : {"one", "two", "three"})
        add_task(*pipeline, name, &journal);
    ostrana::data_group group;
    EXPECT_TRUE(pipeline->execute(group, json::object()));
    EXPECT_EQ(journal.ran, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(CallablePipeline, FirstFailureStopsTheRunWithTwoMessages)
{
    task_journal journal;
    auto pipeline = make_pipeline("acme.gait.clean", "1.2.0");
    add_task(*pipeline, "acme.first", &journal);
    // add_task returns the stub, whose run is replaced here to set the outcome. The journal notes
    // the name all the same, which lets the last check tell a task that ran and failed from one
    // that was not reached.
    add_task(*pipeline, "acme.second", &journal).run = [] {
        // The second message contains a line break on purpose: the "\n\t - " prefix goes before
        // each message, not before each line, so "line two" ends up without a prefix.
        return failure({"Parameter 'Gain' in pipeline task 'acme.second' does not have a default value and was not "
                        "given one",
                        "line one\nline two"});
    };
    add_task(*pipeline, "acme.third", &journal);
    ostrana::data_group group;
    const pembrix::status result = pipeline->execute(group, json::object());
    EXPECT_FALSE(result);
    // The value belongs to the pipeline's run, not to the task. The task's own code survives just
    // as text, at the head of the second message.
    EXPECT_EQ(result.value(), 128);
    EXPECT_EQ(&result.category(), &ostrana::callable_pipeline_errc_category::instance());
    // The first message says where the run stopped, with both versions. The second folds the
    // task's whole status into one string: its category text, then its two messages as list items.
    EXPECT_EQ(result.contextual_messages(),
              (std::vector<std::string>{
                  "In pipeline acme.gait.clean@1.2.0, at task acme.second@1.0.0 : ",
                  "Internal error when filling callable pipeline parameters\n\t - Parameter 'Gain' in pipeline task "
                  "'acme.second' does not have a default value and was not given one\n\t - line one\nline two"}));
    // message() puts the text for value 128 first and joins the two contextual messages to it with
    // the given separator.
    EXPECT_EQ(result.message("\n"), "Internal error while executing pipeline\nIn pipeline acme.gait.clean@1.2.0, at "
                                    "task acme.second@1.0.0 : \nInternal error when filling callable pipeline "
                                    "parameters\n\t - Parameter 'Gain' in pipeline task 'acme.second' does not have a "
                                    "default value and was not given one\n\t - line one\nline two");
    // "acme.third" is missing, which shows that the run ends at the failing task.
    EXPECT_EQ(journal.ran, (std::vector<std::string>{"acme.first", "acme.second"}));
}

// With no messages to list, the second entry is the bare category text, with no trailing line
// break or dash. There are still two entries, so a reader of the status can rely on that count for
// a failing task.
TEST(CallablePipeline, FailureWithoutMessagesGivesTheCategoryTextAlone)
{
    auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
    add_task(*pipeline, "only").run = [] { return failure({}); };
    ostrana::data_group group;
    const pembrix::status result = pipeline->execute(group, json::object());
    EXPECT_EQ(result.contextual_messages(),
              (std::vector<std::string>{"In pipeline acme.gait.clean@1.0.0, at task only@1.0.0 : ",
                                        "Internal error when filling callable pipeline parameters"}));
}

TEST(CallablePipeline, TaskThatThrowsFailsTheRunInsteadOfThrowing)
{
    task_journal journal;
    auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void, which does not fit a callback that yields a status.
    add_task(*pipeline, "thrower", &journal).run = []() -> pembrix::status { throw std::runtime_error("boom"); };
    add_task(*pipeline, "after", &journal);
    ostrana::data_group group;
    pembrix::status result;
    EXPECT_NO_THROW(result = pipeline->execute(group, json::object()));
    EXPECT_EQ(result.value(), 128);
    // An exception brings no status and so no category text; the second message is a fixed phrase
    // followed by what(). The first message has the same form as for a returned failure.
    EXPECT_EQ(result.contextual_messages(),
              (std::vector<std::string>{"In pipeline acme.gait.clean@1.0.0, at task thrower@1.0.0 : ",
                                        "An exception was thrown by the task: boom"}));
    // A throwing task stops the run just as a failing one does: "after" is not started.
    EXPECT_EQ(journal.ran, (std::vector<std::string>{"thrower"}));
}

// A stub task failing as memory running out fails it, at any call of the pipeline.
class exhausted_task : public stub_task
{
public:
    // The overrides below cover the dependency check, the DOT export and the variable collection.
    // Execution goes through the stub's run callback, which the test sets separately.
    exhausted_task() : stub_task("exhausted") {}
    pembrix::status validate_dependencies() override { throw std::bad_alloc(); }
    void export_dot(ostrana::callable_pipeline_dot_exporter*) override { throw std::bad_alloc(); }
    std::set<std::string> requested_variables() override { throw std::bad_alloc(); }
};

// Memory running out in any call on a pipeline becomes its status (or, for the DOT export, the
// stream's badbit and a log line): nothing escapes, so no caller ends in std::terminate.
TEST(CallablePipeline, MemoryRunningOutIsReportedNotThrown)
{
    ostrana_testing::log_capture capture;
    // The capture is local to this test, so the earlier logger is kept and put back before the
    // capture's stream goes away.
    const auto previous = get_ostrana_logger();
    set_ostrana_logger(capture.stream());
    auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
    // Pushed straight into the pipeline's list, which takes ownership, because the task is of a
    // type derived from the stub.
    fields(*pipeline).operation_specifications.push_back(std::make_unique<exhausted_task>());
    // The downcast holds because back() is the exhausted_task pushed on the line before.
    auto& thrower = static_cast<stub_task&>(*fields(*pipeline).operation_specifications.back());
    thrower.run = []() -> pembrix::status { throw std::bad_alloc(); };
    ostrana::data_group group;

    pembrix::status result;
    // ASSERT and not EXPECT: if the call threw, result would keep its earlier content and the
    // checks after it would mean nothing.
    ASSERT_NO_THROW(result = pipeline->execute(group, json::object()));
    EXPECT_EQ(result.value(), 128);
    ASSERT_NO_THROW(result = pipeline->validate_dependencies());
    EXPECT_EQ(result.value(), 4);
    // The wording is the one used for a task that throws during execution; only the value differs,
    // 4 here against 128 there.
    EXPECT_EQ(result.contextual_messages().back(), "An exception was thrown by the task: std::bad_alloc");
    ASSERT_NO_THROW(result = pipeline->validate_variables_and_parameters(json::object()));
    EXPECT_EQ(result.value(), 4);
    // Collecting the variables fails for the pipeline as a whole, so there is one message and it
    // names no task.
    EXPECT_EQ(result.contextual_messages(),
              std::vector<std::string>{"In pipeline acme.gait.clean: the check stopped: std::bad_alloc"});

    // With badbit in its exception mask, a stream throws by itself as soon as that bit is set. The
    // second round shows that dump still sets the bit and lets nothing out.
    for (const auto mask : {std::ios::goodbit, std::ios::badbit})
    {
        // A new stream for each round, as the bad state of the first would otherwise carry over
        // and make the check pass by itself.
        std::ostringstream out;
        out.exceptions(mask);
        ASSERT_NO_THROW(pipeline->dump(out, dot_export_mode::simple));
        EXPECT_TRUE(out.bad());
    }
    // Only the last line is compared, since the calls before it may log as well; both rounds of
    // the loop end in this same text.
    EXPECT_EQ(capture.messages().back(), "error: Drawing pipeline acme.gait.clean stopped: std::bad_alloc");
    set_ostrana_logger(previous);
}

TEST(CallablePipeline, ValidateDependenciesNamesPipelineAndTaskWithoutVersions)
{
    auto pipeline = make_pipeline("acme.gait.clean", "1.0.0");
    // Without tasks there is nothing to check, and the result is success.
    EXPECT_TRUE(pipeline->validate_dependencies());
    add_task(*pipeline, "first");
    add_task(*pipeline, "second").dependencies = failure({"missing sub-pipeline"});
    // This task would fail too, but the check stops at the first failure, so its message must not
    // turn up in the result.
    add_task(*pipeline, "third").dependencies = failure({"not reached"});
    const pembrix::status result = pipeline->validate_dependencies();
    EXPECT_EQ(result.value(), 4);
    EXPECT_EQ(result.contextual_messages(),
              (std::vector<std::string>{"In pipeline acme.gait.clean, at task second : ",
                                        "Internal error when filling callable pipeline parameters\n\t - missing "
                                        "sub-pipeline"}));
}

// The result is the union of the pipeline's own references and those of its tasks. "model" is
// named by both the pipeline and task "a" and appears once; the set also fixes the sorted order.
TEST(CallablePipeline, RequestedVariablesJoinThePipelineAndItsTasks)
{
    callable_pipeline pipeline;
    fields(pipeline).variable_references = {"subject.mass", "model"};
    add_task(pipeline, "a").variables = {"subject.height", "model"};
    add_task(pipeline, "b").variables = {"events.start"};
    EXPECT_EQ(pipeline.requested_variables(),
              (std::set<std::string>{"events.start", "model", "subject.height", "subject.mass"}));
}

TEST(CallablePipeline, ValidateVariables)
{
    // A dotted name is followed object by object from the top: "subject.height" needs an object
    // "subject" with a key "height". Only presence counts, so null and {} are accepted as values.
    // Arrays are not searched, letter case matters, and "model" under "parameters" does not help.
    // A configuration that is not an object lacks every name and gets the same messages, with no
    // separate error.
    const validation_case cases[] = {
        {R"({"subject": {"height": 1.8}, "model": "m"})", {}},
        {R"({"subject": {"height": null}, "model": {}})", {}},
        {R"({"subject": [{"height": 1.8}], "model": "m"})", {"subject.height"}},
        {R"({"subject": {"Height": 1.8}})", {"model", "subject.height"}},
        {R"({"parameters": {"model": "m"}})", {"model", "subject.height"}},
        {R"([1, 2])", {"model", "subject.height"}},
        {R"(null)", {"model", "subject.height"}},
        {R"("subject")", {"model", "subject.height"}},
    };
    for (const auto& c : cases)
    {
        callable_pipeline pipeline;
        fields(pipeline).name = "acme.gait.clean";
        // Listed out of order on purpose: the messages come sorted, "model" before
        // "subject.height".
        fields(pipeline).variable_references = {"subject.height", "model"};
        expect_validation(pipeline, c.configuration, missing("variable", c.missing));
    }
}

TEST(CallablePipeline, VariablesWithEmptyParts)
{
    callable_pipeline pipeline;
    fields(pipeline).name = "p.q.r";
    // Empty parts are real keys and are not skipped: "a..b" is read as "a", "", "b", and "a." as
    // "a", "".
    fields(pipeline).variable_references = {"a..b", "a.", "c"};
    // Here "a." finds {"b": 1} under the empty key, and "a..b" goes one step further to 1.
    const json with_empty_keys = json::parse(R"({"a": {"": {"b": 1}}, "c": 1})");
    EXPECT_TRUE(pipeline.validate_variables_and_parameters(with_empty_keys));
    // Now "a" has a key "b" but no empty key, so both names fail; if empty parts were skipped,
    // both would be found.
    const pembrix::status result = pipeline.validate_variables_and_parameters(json::parse(R"({"a": {"b": 1}, "c": 1})"));
    // Written out because the missing() helper has another pipeline name in its text. "a." sorts
    // before "a..b", being its prefix.
    EXPECT_EQ(result.contextual_messages(),
              (std::vector<std::string>{"In pipeline p.q.r: missing variable \"a.\" in given configuration",
                                        "In pipeline p.q.r: missing variable \"a..b\" in given configuration"}));
}

TEST(CallablePipeline, ValidateParameters)
{
    // A parameter is needed when it has no default, so C is needed although it is declared without
    // the extra argument B has, and A is not reported in any case. As with variables, null counts
    // as given and letter case matters. Names are looked up only inside an object under
    // "parameters": the last case has them at the top level and lacks both.
    const validation_case cases[] = {
        {R"({"parameters": {"B": 1, "C": "x"}})", {}},
        {R"({"parameters": {"B": null, "C": null}})", {}},
        {R"({"parameters": {"B": 1}})", {"C"}},
        {R"({"parameters": {"b": 1, "c": 1}})", {"B", "C"}},
        {R"({"parameters": [{"B": 1}]})", {"B", "C"}},
        {R"({})", {"B", "C"}},
        {R"(null)", {"B", "C"}},
        {R"([1])", {"B", "C"}},
        {R"({"B": 1, "C": 1})", {"B", "C"}},
    };
    for (const auto& c : cases)
    {
        callable_pipeline pipeline;
        fields(pipeline).name = "acme.gait.clean";
        fields(pipeline).exposed_options = {declared("A: number = 1"), declared("B: number", true),
                                            declared("C: string")};
        expect_validation(pipeline, c.configuration, missing("parameter", c.missing));
    }
}

TEST(CallablePipeline, VariableMessagesComeBeforeParameterMessages)
{
    callable_pipeline pipeline;
    fields(pipeline).name = "acme.gait.clean";
    fields(pipeline).variable_references = {"subject.mass"};
    fields(pipeline).exposed_options = {declared("Gain: number", true)};
    add_task(pipeline, "task").variables = {"events.start"};
    // The variables of the pipeline and its task are sorted as one list, so the task's
    // "events.start" comes before the pipeline's "subject.mass". Parameters follow after all
    // variables, whatever their names.
    std::vector<std::string> expected = missing("variable", {"events.start", "subject.mass"});
    expected.push_back(missing("parameter", {"Gain"}).front());
    expect_validation(pipeline, "{}", expected);
}

// Where nothing has to be looked up, the shape of the configuration is not judged: even
// "parameters": 1 passes. Execution differs, as it replaces such a value.
TEST(CallablePipeline, NothingNeededAcceptsAnyObjectOrNull)
{
    callable_pipeline pipeline;
    for (const char* configuration : {"null", "{}", R"({"parameters": 1})"})
        expect_validation(pipeline, configuration, {});
}
