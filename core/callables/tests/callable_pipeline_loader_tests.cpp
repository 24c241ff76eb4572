// The YAML pipeline loader: the file format, what reaches the builder, and every refusal with
// its message.
#include "pipeline_test_support.h"

#include <ostrana/callable_pipeline_loader.h>
#include <ostrana/callable_task_sub_pipeline.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

using namespace pipeline_testing;
using ostrana::callable_pipeline;
using ostrana::flow_property_value;

namespace {

const std::string details = R"(details:
  id: clean
  publisher: acme
  extension: gait
  version: 1.2.0
  name: Clean gait
)";

pembrix::status load(const std::string& text, callable_pipeline& pipeline)
{
    return ostrana::callable_pipeline_loader().load(text.c_str(), pipeline);
}

// The default of a pipeline's only parameter, after loading parameters written as YAML.
struct loaded_default
{
    pembrix::status result;
    flow_property_value value;
    bool required = false;
};

loaded_default load_parameter(const std::string& parameter)
{
    callable_pipeline pipeline;
    loaded_default loaded;
    loaded.result = load(details + "parameters:\n  - " + parameter + "\nsteps: []\n", pipeline);
    if (pipeline.exposed_options().size() == 1)
    {
        loaded.value = pipeline.exposed_options().front().default_value();
        loaded.required = pipeline.exposed_options().front().is_required();
    }
    return loaded;
}

// The steps of a pipeline loaded from YAML steps, all naming pipelines, as the tasks kept them;
// before_steps goes between the details and the steps (anchors the steps refer to).
std::vector<ostrana::callable_task_summary_info> load_steps(const std::string& steps, pembrix::status& result,
                                                            const std::string& before_steps = "")
{
    callable_pipeline pipeline;
    result = load(details + before_steps + "steps:\n" + steps, pipeline);
    std::vector<ostrana::callable_task_summary_info> summaries;
    for (const auto& task : pipeline.operation_specifications())
        summaries.push_back(dynamic_cast<const ostrana::callable_task_sub_pipeline&>(*task).info());
    return summaries;
}

void expect_refused(const std::string& text, int code, const std::vector<std::string>& messages)
{
    callable_pipeline pipeline;
    SCOPED_TRACE(text);
    expect_status(load(text, pipeline), code, messages);
    EXPECT_EQ(pipeline.identifier(), "@0.0.0");
    EXPECT_TRUE(pipeline.operation_specifications().empty());
}

} // namespace

TEST(PipelineLoader, NullTextIsRefused)
{
    callable_pipeline pipeline;
    expect_status(ostrana::callable_pipeline_loader().load(nullptr, pipeline), 1,
                  {"Cannot load a YAML pipeline from a null string"});
}

TEST(PipelineLoader, UnreadableYamlGivesTheReadersMessage)
{
    callable_pipeline pipeline;
    const pembrix::status result = load("details: [1, 2\nsteps: []", pipeline);
    EXPECT_EQ(result.value(), 1);
    ASSERT_EQ(result.contextual_messages().size(), 1u);
    EXPECT_TRUE(result.contextual_messages().front().starts_with("file:2:")) << result.contextual_messages().front();
}

// A stray comma once made the reader add empty documents without end; each text is read in a
// child process that a hang cannot outlive.
TEST(PipelineLoader, StrayCommaGivesTheReadersMessage)
{
    const std::pair<std::string, std::string> cases[] = {
        {",", "file:1:1 (0B): "},
        {"{details: {id: clean, publisher: acme, extension: gait, version: 1.2.0, name: Clean}, steps: []},\n",
         "file:1:97 (96B): "},
    };
    for (const auto& [text, position] : cases)
    {
        SCOPED_TRACE(text);
        const auto outcome = ostrana_testing::run_in_child(10, [&] {
            callable_pipeline pipeline;
            const pembrix::status result = load(text, pipeline);
            EXPECT_EQ(result.value(), 1);
            EXPECT_EQ(result.contextual_messages().size(), 1u);
            EXPECT_TRUE(result.contextual_messages().front().starts_with(position))
                << result.contextual_messages().front();
            EXPECT_TRUE(pipeline.operation_specifications().empty());
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }
}

TEST(PipelineLoader, IdentityParametersAndSteps)
{
    callable_pipeline pipeline;
    ASSERT_TRUE(load(details + R"(
  description: ignored, as every key the format does not list
parameters:
  - name: Gain
    type: number
    default: 2.5
  - {name: Side, type: "{'left', 'right'}"}
steps:
  - task: acme.gait.inner@1
    displayName: Inner
    inputs: {Gain: "${{ parameters.Gain }}"}
  - task: acme.gait.other
comment: ignored
)",
                     pipeline));
    EXPECT_EQ(pipeline.identifier(), "acme.gait.clean@1.2.0");
    EXPECT_EQ(pipeline.display_name(), "Clean gait");
    ASSERT_EQ(pipeline.exposed_options().size(), 2u);
    EXPECT_EQ(pipeline.exposed_options()[0].name(), "Gain");
    EXPECT_EQ(pipeline.exposed_options()[0].type(), "number");
    EXPECT_EQ(pipeline.exposed_options()[1].name(), "Side");
    EXPECT_EQ(pipeline.exposed_options()[1].type(), "string");
    EXPECT_TRUE(same_value(pipeline.exposed_options()[1].allowed_values(), std::vector<std::string>{"left", "right"}));
    ASSERT_EQ(pipeline.operation_specifications().size(), 2u);
    EXPECT_EQ(pipeline.operation_specifications()[0]->name(), "acme.gait.inner@1");
}

TEST(PipelineLoader, NoParametersAndNoSteps)
{
    callable_pipeline pipeline;
    ASSERT_TRUE(load(details + "steps: []\n", pipeline));
    EXPECT_EQ(pipeline.identifier(), "acme.gait.clean@1.2.0");
    EXPECT_TRUE(pipeline.exposed_options().empty());
    EXPECT_TRUE(pipeline.operation_specifications().empty());
}

TEST(PipelineLoader, DefaultsFollowTheYamlValue)
{
    using strings = std::vector<std::string>;
    struct default_case
    {
        const char* parameter;
        flow_property_value expected;
    };
    const default_case cases[] = {
        {"{name: P, type: number}", std::monostate()},
        {"{name: P, type: number, default: 3}", std::int64_t{3}},
        {"{name: P, type: number, default: 3.5}", 3.5},
        {"{name: P, type: number, default: 10.0}", 10.0},
        {"{name: P, type: integer, default: -4}", std::int64_t{-4}},
        {"{name: P, type: boolean, default: true}", true},
        {"{name: P, type: string, default: left}", std::string("left")},
        // A text parameter takes the text written, quoted or not.
        {"{name: P, type: string, default: '12'}", std::string("12")},
        {"{name: P, type: string, default: 12}", std::string("12")},
        {"{name: P, type: string, default: ''}", std::string()},
        // A quoted number or boolean is read as a step input reads its text.
        {"{name: P, type: number, default: '2.5'}", 2.5},
        {"{name: P, type: boolean, default: \"true\"}", true},
        // Shapes and tensors keep their texts, as they always did.
        {"{name: P, type: shape, default: \"[3, 4]\"}", std::string("[3, 4]")},
        {"{name: P, type: tensor, default: '[1, 2]'}", std::string("[1, 2]")},
        // Each item of a list is read as what it is.
        {"{name: P, type: list(number), default: [1, 2.5]}", std::vector<double>{1.0, 2.5}},
        {"{name: P, type: list(number), default: [1.5, 2]}", std::vector<double>{1.5, 2.0}},
        {"{name: P, type: list(number), default: [1, 2]}", std::vector<std::int64_t>{1, 2}},
        {"{name: P, type: list(boolean), default: [true, false]}", std::vector<bool>{true, false}},
        {"{name: P, type: list(boolean), default: [true, 0]}", std::vector<bool>{true, false}},
        {"{name: P, type: list(string), default: [a, '2', 'true']}", strings{"a", "2", "true"}},
        {"{name: P, type: list(number), default: []}", strings{}},
        {"{name: P, type: list(string) >= 1, default: [x]}", strings{"x"}},
    };
    for (const auto& c : cases)
    {
        const loaded_default loaded = load_parameter(c.parameter);
        EXPECT_TRUE(loaded.result) << c.parameter << ": " << loaded.result.message(" ");
        EXPECT_TRUE(same_value(loaded.value, c.expected)) << c.parameter;
        EXPECT_TRUE(loaded.required) << c.parameter;
    }
}

TEST(PipelineLoader, DefaultsOfTheWrongShapeAreRefused)
{
    const std::string scalar = "The default of parameter P must be a scalar";
    const std::string sequence = "The default of parameter P must be a sequence of scalars, as its type is a list";
    auto unread = [](const char* text) {
        return fmt::format("The default of parameter P holds the text \"{}\", which is no value of its type: a "
                           "default is read whole, as a step input with that text is, or as YAML 1.2's core schema "
                           "reads a plain scalar",
                           text);
    };
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"{name: P, type: string, default: [a, b]}", {scalar}},
        {"{name: P, type: number, default: {a: 1}}", {scalar}},
        {"{name: P, type: list(number), default: 3}", {sequence}},
        {"{name: P, type: list(number), default: {a: 1}}", {sequence}},
        {"{name: P, type: list(string), default: [a, [b]]}", {sequence}},
        // A default of another kind than the declared type, whole or in one item.
        {"{name: P, type: number, default: abc}", {"In the fragment 'P', the item is not a number value", unread("abc")}},
        {"{name: P, type: number, default: true}", {"In the fragment 'P', the item is not a number value"}},
        {"{name: P, type: number, default: }",
         {"Invalid type for the fragment 'P'",
          "The default of parameter P is null (left out, ~ or null), which only a text parameter takes, as the text "
          "written"}},
        {"{name: P, type: list(number), default: [1, abc]}",
         {"In the fragment 'P', all the items are not number values", unread("abc")}},
        {"{name: P, type: list(number), default: [1.5, x]}",
         {"In the fragment 'P', all the items are not number values", unread("x")}},
        {"{name: P, type: list(boolean), default: [true, 2]}",
         {"In the fragment 'P', all the items are not boolean values"}},
        {"{name: P, type: list(integer), default: [1, 1.5]}",
         {"In the fragment 'P', all the items are not integer values"}},
        {"{name: P, type: list(integer), default: [1, 1.0e30]}",
         {"The default of parameter P holds 1e+30, a whole number that fits no 64-bit integer, signed or "
          "unsigned, which a pipeline passes integers on as"}},
    };
    for (const auto& [parameter, messages] : cases)
    {
        std::vector<std::string> expected = messages;
        expected.push_back("Could not parse default value for parameter P");
        expect_refused(details + "parameters:\n  - " + parameter + "\nsteps: []\n", 2, expected);
    }
}

TEST(PipelineLoader, RefusedTypesGiveTheParsersMessages)
{
    expect_refused(details + "parameters:\n  - {name: Gain, type: nummber}\nsteps: []\n", 2,
                   {"Trouble parsing type string at 'nummber' from definition 'nummber' for attribute "
                    "'acme.gait.clean'",
                    "Could not parse type for parameter Gain"});
    // A default written into the type text is not dropped unnoticed.
    expect_refused(details + "parameters:\n  - {name: Gain, type: number = 5}\nsteps: []\n", 2,
                   {"Extra '= 5' unparsed at the end from definition 'number = 5' for attribute 'acme.gait.clean'",
                    "Could not parse type for parameter Gain"});
}

TEST(PipelineLoader, RefusalsAndTheirMessages)
{
    struct refusal_case
    {
        std::string text;
        std::string message;
    };
    const std::string identity = "A pipeline definition needs a valid id, publisher, extension, version and name";
    const std::string parameter = "Invalid definition of a pipeline parameter";
    const refusal_case cases[] = {
        {"- details\n- steps\n", "Missing or invalid details field"},
        {"just text\n", "Missing or invalid details field"},
        {"steps: []\n", "Missing or invalid details field"},
        {"details: [id, publisher]\nsteps: []\n", "Missing or invalid details field"},
        {"details: {id: 42, publisher: acme, extension: gait, version: 1.0.0, name: x}\nsteps: []\n", identity},
        {"details: {id: clean, publisher: acme, extension: gait, name: x}\nsteps: []\n", identity},
        {"details: {id: clean, publisher: acme, extension: gait, version: 1.0.0}\nsteps: []\n", identity},
        {"details: {id: clean, publisher: [acme], extension: gait, version: 1.0.0, name: x}\nsteps: []\n", identity},
        {"details: {id: clean, publisher: acme, extension: true, version: 1.0.0, name: x}\nsteps: []\n", identity},
        {details + "parameters: {name: Gain, type: number}\nsteps: []\n", "parameters is not a YAML sequence"},
        {details + "parameters:\nsteps: []\n", "parameters is not a YAML sequence"},
        {details + "parameters:\n  - {type: number}\nsteps: []\n", parameter},
        {details + "parameters:\n  - {name: Gain, type: 3}\nsteps: []\n", parameter},
        {details + "parameters:\n  - Gain\nsteps: []\n", parameter},
        {details, "Missing or invalid steps field"},
        {details + "steps: {task: acme.gait.inner}\n", "Missing or invalid steps field"},
        {details + "steps:\n  - displayName: no task\n", "Missing or invalid task field"},
        {details + "steps:\n  - task: 42\n", "Missing or invalid task field"},
        {details + "steps:\n  - acme.gait.inner\n", "Missing or invalid task field"},
        {details + "steps:\n  - task: acme.gait.inner\n    inputs: [a, b]\n",
         "Inputs for task acme.gait.inner are not a YAML map"},
        {details + "steps:\n  - task: acme.gait.inner\n    inputs: {Gain: {a: 1}}\n",
         "In task acme.gait.inner, input Gain is a YAML map. Only scalar or sequence is supported."},
        {details + "steps:\n  - task: acme.gait.inner\n    inputs: {Names: [a, {b: 1}]}\n",
         "In task acme.gait.inner, input Names holds a YAML map or sequence in its sequence. Only scalars are "
         "supported inside a sequence."},
        {details + "steps:\n  - task: acme.gait.inner\n    condition: true\n",
         "In task acme.gait.inner, condition is present but is not a YAML string."},
        {details + "steps:\n  - task: acme.gait.inner\n    continueOnError: 1\n",
         "In task acme.gait.inner, a continueOnError entry is present, but it is not a boolean."},
        {details + "steps:\n  - task: acme.gait.inner\n    continueOnError: [true]\n",
         "In task acme.gait.inner, a continueOnError entry is present, but it is not a boolean."},
    };
    for (const auto& c : cases)
        expect_refused(c.text, 2, {c.message});
}

TEST(PipelineLoader, BuilderRefusalsComeBackUnchanged)
{
    callable_pipeline pipeline;
    const std::string version_one_zero = "details: {id: clean, publisher: acme, extension: gait, version: 1.0, name: x}\n"
                                         "steps: []\n";
    expect_status(load(version_one_zero, pipeline), 2,
                  {"The pipeline's version, '1.0' does not match the Semantic Versioning 2.0.0 standard"});

    const std::string dotted_id = "details: {id: a.b, publisher: acme, extension: gait, version: 1.0.0, name: x}\n"
                                  "steps: []\n";
    expect_status(load(dotted_id, pipeline), 2,
                  {"The pipeline's name, 'acme.gait.a.b' does not match a publisher.extension.id pattern"});

    expect_status(load(details + "steps:\n  - task: acme.gait.inner\n    inputs: {Gain: '${{ parameters.Gain }}'}\n",
                       pipeline),
                  2, {"Task acme.gait.inner referencing non-existent parent pipeline parameter "
                      "parameters.Gain"});
}

TEST(PipelineLoader, StepsBecomeSummaries)
{
    pembrix::status result;
    const auto steps = load_steps(R"(  - task: acme.gait.bare
  - task: acme.gait.full@2.1
    displayName: Full step
    condition: "${{ trial.side == 'left' }}"
    continueOnError: true
    inputs:
      Gain: 2.5
      Names: [a, "${{ subject.name }}", 3]
      Empty: []
      Nothing:
      gain: dropped, as Gain came first
  - task: acme.gait.numbered
    displayName: 42
    continueOnError: false
)",
                                  result);
    ASSERT_TRUE(result) << result.message(" ");
    ASSERT_EQ(steps.size(), 3u);

    EXPECT_EQ(steps[0].task, "acme.gait.bare");
    EXPECT_EQ(steps[0].display_name, "");
    EXPECT_EQ(steps[0].condition, "");
    EXPECT_FALSE(steps[0].continue_on_error);
    EXPECT_TRUE(steps[0].inputs.empty());

    EXPECT_EQ(steps[1].task, "acme.gait.full@2.1");
    EXPECT_EQ(steps[1].display_name, "Full step");
    EXPECT_EQ(steps[1].condition, "${{ trial.side == 'left' }}");
    EXPECT_TRUE(steps[1].continue_on_error);
    const ostrana::task_input_map expected = {
        {"Gain", std::string("2.5")},
        {"Names", std::vector<std::string>{"a", "${{ subject.name }}", "3"}},
        {"Empty", std::vector<std::string>{}},
        {"Nothing", std::string()},
    };
    EXPECT_TRUE(same_inputs(steps[1].inputs, expected));
    EXPECT_EQ(std::get<std::string>(steps[1].inputs.at("GAIN")), "2.5");

    // A display name that is no string is left out.
    EXPECT_EQ(steps[2].display_name, "");
    EXPECT_FALSE(steps[2].continue_on_error);
}

TEST(PipelineLoader, ParsedDocumentLoadsAsText)
{
    std::vector<std::string> errors;
    pembrix::yaml::ryml_wrapper root = pembrix::yaml::read_yaml(details + "steps: []\n", errors);
    callable_pipeline pipeline;
    EXPECT_TRUE(ostrana::callable_pipeline_loader().parse_yaml_tree(root, pipeline));
    EXPECT_EQ(pipeline.identifier(), "acme.gait.clean@1.2.0");
}

// --- Texts and files that the reader refuses: NUL bytes, repeated keys, aliases without bound ---

namespace {

// A status of parser_exception with one message that starts with the position given.
void expect_refused_at(const pembrix::status& result, const std::string& position, const std::string& why)
{
    EXPECT_EQ(result.value(), 1);
    ASSERT_EQ(result.contextual_messages().size(), 1u);
    const std::string& message = result.contextual_messages().front();
    EXPECT_TRUE(message.starts_with(position)) << message;
    EXPECT_NE(message.find(why), std::string::npos) << message;
}

const std::string two_steps = "steps:\n  - task: acme.gait.first\n  - task: acme.gait.second\n";

} // namespace

// The whole text is read, with its length: a NUL byte anywhere is refused where it stands
// instead of ending the text there (which loaded only what came before it).
TEST(PipelineLoader, TextHoldingANulByteIsRefusedWithItsPosition)
{
    std::string text = details + two_steps;
    const std::size_t between = text.find("  - task: acme.gait.second");
    text.insert(between, 1, '\0');
    callable_pipeline pipeline;
    expect_refused_at(ostrana::callable_pipeline_loader().load(std::string_view(text), pipeline), "file:9:1 (",
                      "a NUL byte");
    EXPECT_TRUE(pipeline.operation_specifications().empty());

    const ostrana_testing::temp_dir dir;
    std::ofstream(dir / "nul.yaml", std::ios::binary) << text;
    expect_refused_at(ostrana::callable_pipeline_loader().load_file(dir / "nul.yaml", pipeline), "file:9:1 (",
                      "a NUL byte");

    // Without a NUL, the same entries load the whole pipeline.
    std::ofstream(dir / "whole.yaml", std::ios::binary) << details + two_steps;
    EXPECT_TRUE(ostrana::callable_pipeline_loader().load_file(dir / "whole.yaml", pipeline));
    EXPECT_EQ(pipeline.operation_specifications().size(), 2u);
}

// A file that cannot be read is refused with the reason; a FIFO is refused without waiting for a
// writer (in a child that a hang cannot outlive).
TEST(PipelineLoader, FilesThatCannotBeReadAreRefused)
{
    const ostrana_testing::temp_dir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.yaml").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.yaml");
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {dir / "missing.yaml", "No such file or directory"},
        {dir / "fifo.yaml", "the path leads to a FIFO, not to a regular file"},
        {dir / "folder.yaml", "the path leads to a folder, not to a regular file"},
    };
    for (const auto& [path, why] : cases)
    {
        SCOPED_TRACE(path);
        const auto outcome = ostrana_testing::run_in_child(10, [&] {
            callable_pipeline pipeline;
            expect_status(ostrana::callable_pipeline_loader().load_file(path, pipeline), 1,
                          {"Cannot load a YAML pipeline from " + path.string() + ": " + why});
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }
}

// A key written twice in one map is refused where the repeat stands: the first one used to win
// silently (an empty "steps" hid the steps written after it).
TEST(PipelineLoader, RepeatedKeysAreRefusedWithTheirPosition)
{
    const std::pair<std::string, std::string> cases[] = {
        {details + "steps: []\nsteps:\n  - task: acme.gait.first\n", "file:8:1 (103B): the key 'steps' appears twice"},
        {details + "steps:\n  - task: acme.gait.first\n    task: acme.gait.second\n",
         "file:9:5 (130B): the key 'task' appears twice"},
        {details + details + "steps: []\n", "file:7:1 (93B): the key 'details' appears twice"},
        {details + "steps:\n  - task: acme.gait.first\n    inputs: {Gain: 1, Gain: 2}\n",
         "file:9:23 (148B): the key 'Gain' appears twice"},
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text);
        callable_pipeline pipeline;
        expect_refused_at(load(text, pipeline), message, "");
        EXPECT_TRUE(pipeline.operation_specifications().empty());
    }
}

// One long anchored scalar and many aliases of it make few nodes but gigabytes: the expansion is
// bounded in bytes, relative to the text's size, wherever the aliases stand (a key the loader
// ignores, a step's input, a list default).
TEST(PipelineLoader, AliasesOfALongScalarAreRefusedWithTheirPosition)
{
    const std::string scalar(1024 * 1024, 'x');
    std::string aliases = "[";
    for (int i = 0; i < 1000; ++i)
        aliases += i ? ", *big" : "*big";
    aliases += "]";
    const std::string anchored = details + "notes: &big " + scalar + "\n";
    const std::string cases[] = {
        anchored + "ignored: " + aliases + "\nsteps: []\n",
        anchored + "steps:\n  - task: acme.gait.first\n    inputs: {Names: " + aliases + "}\n",
        anchored + "parameters:\n  - {name: Names, type: list(string), default: " + aliases + "}\nsteps: []\n",
    };
    for (const auto& text : cases)
    {
        callable_pipeline pipeline;
        expect_refused_at(load(text, pipeline), "file:", "aliases expand to more than");
        EXPECT_TRUE(pipeline.operation_specifications().empty());
    }
}

// Aliases that stand as keys copy the anchored text as aliased values do, and count alike: a
// thousand of them once made 64 MB of keys out of an 80 kB file (and gigabytes out of a 1 MB
// one).
TEST(PipelineLoader, AliasesAsKeysAreRefusedWithTheirPosition)
{
    const std::string anchored = details + "notes: &big " + std::string(64 * 1024, 'x') + "\n";
    std::string ignored = "ignored:\n";
    std::string steps = "steps:\n";
    for (int i = 0; i < 1000; ++i)
    {
        ignored += "  - {*big : 1}\n";
        steps += "  - {task: acme.gait.first, inputs: {*big : 1}}\n";
    }
    for (const std::string& text : {anchored + ignored + "steps: []\n", anchored + steps})
    {
        callable_pipeline pipeline;
        expect_refused_at(load(text, pipeline), "file:", "aliases expand to more than");
        EXPECT_TRUE(pipeline.operation_specifications().empty());
    }
}

// --- What YAML defines and the reader once read otherwise ---

// "<<" merges maps into a step as YAML 1.1 defines it: the step's own entries win (a merged
// "inputs" is replaced whole, not merged itself), then the earlier maps of a sequence. Merged
// entries were once taken as a key "<<" that the loader ignores, and lost without a message.
TEST(PipelineLoader, MergeKeysLendStepsTheirEntries)
{
    pembrix::status result;
    const auto steps = load_steps(R"(  - task: acme.gait.first
    <<: *checked
  - <<: [*tolerant, *checked]
    task: acme.gait.second
    inputs: {Side: left}
  - {<<: *checked, task: acme.gait.third, continueOnError: true, '<<': ignored}
)",
                                  result, R"(parameters:
  - {name: Gain, type: number, default: 2}
checked: &checked
  condition: "${{ parameters.Gain > 1 }}"
  continueOnError: false
  inputs: {Gain: 2, Names: [LASI, RASI]}
tolerant: &tolerant {continueOnError: true, displayName: Tolerant}
)");
    ASSERT_TRUE(result) << result.message(" ");
    ASSERT_EQ(steps.size(), 3u);

    EXPECT_EQ(steps[0].task, "acme.gait.first");
    EXPECT_EQ(steps[0].condition, "${{ parameters.Gain > 1 }}");
    EXPECT_FALSE(steps[0].continue_on_error);
    EXPECT_TRUE(same_inputs(steps[0].inputs, {{"Gain", std::string("2")},
                                              {"Names", std::vector<std::string>{"LASI", "RASI"}}}));

    EXPECT_EQ(steps[1].task, "acme.gait.second");
    EXPECT_EQ(steps[1].display_name, "Tolerant");
    EXPECT_EQ(steps[1].condition, "${{ parameters.Gain > 1 }}");
    EXPECT_TRUE(steps[1].continue_on_error);
    EXPECT_TRUE(same_inputs(steps[1].inputs, {{"Side", std::string("left")}}));

    EXPECT_EQ(steps[2].task, "acme.gait.third");
    EXPECT_EQ(steps[2].condition, "${{ parameters.Gain > 1 }}");
    EXPECT_TRUE(steps[2].continue_on_error);
    EXPECT_EQ(steps[2].inputs.size(), 2u);
}

// Input names that differ only in letter case: the step's own name wins over a merged one.
TEST(PipelineLoader, MergedInputsGiveWayToTheStepsOwn)
{
    pembrix::status result;
    const auto steps = load_steps("  - task: acme.gait.first\n    inputs: {<<: *shared, gain: 3}\n", result,
                                  "shared: &shared {Gain: 2, Side: left}\n");
    ASSERT_TRUE(result) << result.message(" ");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(same_inputs(steps[0].inputs, {{"gain", std::string("3")}, {"Side", std::string("left")}}));
}

// A details block built by a merge is complete; it was once refused as missing fields.
TEST(PipelineLoader, DetailsBuiltByAMergeAreComplete)
{
    callable_pipeline pipeline;
    const pembrix::status result = load(R"(identity: &identity {publisher: acme, extension: gait, version: 1.2.0}
details:
  <<: *identity
  id: clean
  name: Clean gait
steps: []
)",
                                        pipeline);
    ASSERT_TRUE(result) << result.message(" ");
    EXPECT_EQ(pipeline.identifier(), "acme.gait.clean@1.2.0");
    EXPECT_EQ(pipeline.display_name(), "Clean gait");
}

// Anything but a map or a sequence of maps given to "<<" is refused where it stands.
TEST(PipelineLoader, MergeKeysOfOtherValuesAreRefusedWithTheirPosition)
{
    const std::string before = "name: &name acme.gait.first\n";
    const std::pair<std::string, std::string> cases[] = {
        {details + before + "steps:\n  - <<: *name\n", "file:9:9 (136B): the merge key '<<' takes a map"},
        {details + before + "steps:\n  - task: acme.gait.first\n    <<:\n",
         "file:10:5 (158B): the merge key '<<' takes a map"},
        {details + before + "steps:\n  - task: acme.gait.first\n    <<: [{condition: x}, *name]\n",
         "file:10:26 (179B): a sequence given to the merge key '<<' may hold maps only"},
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text);
        callable_pipeline pipeline;
        expect_refused_at(load(text, pipeline), message, "");
        EXPECT_TRUE(pipeline.operation_specifications().empty());
    }
}

// Escapes are read as UTF-8 ("\_" and "\N" were single bytes that are not UTF-8), a quoted text
// of line breaks keeps its line feed, and block scalars may follow an anchor or a tag in a
// sequence (once refused with "end of sequence not found").
TEST(PipelineLoader, ScalarsAreReadAsYamlDefinesThem)
{
    pembrix::status result;
    const auto steps = load_steps(R"(  - task: acme.gait.first
    inputs:
      Label: "Gauche\_droite\N"
      Separator: "

        "
      Names:
        - &first |-
          LASI
        - *first
        - !!str >-
          RASI
          RPSI
)",
                                  result);
    ASSERT_TRUE(result) << result.message(" ");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(same_inputs(steps[0].inputs, {{"Label", std::string("Gauche\xC2\xA0" "droite\xC2\x85")},
                                              {"Separator", std::string("\n")},
                                              {"Names", std::vector<std::string>{"LASI", "LASI", "RASI RPSI"}}}));
}

// A name written as a tag alone is the empty text: the quoted key on the next line is the next
// entry, here the version, which once became the display name instead.
TEST(PipelineLoader, ATagAloneIsTheEmptyTextWhateverTheNextLineHolds)
{
    callable_pipeline pipeline;
    const pembrix::status result = load("details:\n  id: clean\n  publisher: acme\n  extension: gait\n"
                                        "  name: !!str\n  \"version\": 1.0.0\nsteps: []\n",
                                        pipeline);
    ASSERT_TRUE(result) << result.message(" ");
    EXPECT_EQ(pipeline.identifier(), "acme.gait.clean@1.0.0");
    EXPECT_EQ(pipeline.display_name(), "");
}
