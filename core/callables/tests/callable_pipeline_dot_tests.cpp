// DOT export of pipelines: golden texts of the graph's lines, labels, numbering of nested steps
// and edges, and Graphviz's acceptance of what is written.
#include "callable_test_support.h"
#include "pipeline_test_support.h"

#include <ostrana/call_context.h>
#include <ostrana/callable_pipeline_callable_task.h>
#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_factory.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace pipeline_testing;
using ostrana::callable_pipeline;

namespace {

std::string dump(const callable_pipeline& pipeline, dot_export_mode mode)
{
    std::ostringstream out;
    pipeline.dump(out, mode);
    return out.str();
}

// Lines joined by line feeds, with a line feed after the last.
std::string lines(const std::vector<std::string>& texts)
{
    std::string text;
    for (const auto& line : texts)
        text += line + "\n";
    return text;
}


std::string details(const std::string& id, const std::string& name = "")
{
    return "details: {publisher: acme, extension: gait, id: " + id + ", version: 1.2.0, name: '" + name + "'}\n";
}

void register_yaml(const std::string& text)
{
    ASSERT_TRUE(ostrana::get_callable_pipeline_factory().register_pipeline(load_yaml(text)));
}

void declare_filter(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    const auto& arguments =
        *static_cast<const ostrana::callable_argument_api*>(engine(ostrana::engine_api_id::callable_argument_v1));
    for (const char* declaration : {"Gain: number = 2.5", "Names: list(string) = [\"x\"]", "Label: string = 'a'"})
        arguments.add_property(context, declaration, false);
}

// The callable acme.filter 1.4.2, without description, declaring Gain, Names and Label.
struct DotExportTest : ::testing::Test
{
    callables_testing::fake_units units;

    void SetUp() override { units.add("acme.filter", "1.4.2", "9999-12-30", &declare_filter); }
    void TearDown() override { ostrana::get_callable_pipeline_factory().unregister_all(); }
};

// The node of an acme.filter step without display name, inputs or condition, after its name.
const std::string filter_node = "[label=\"\\<acme.filter@1.4.2\\>\" ]";

const std::vector<std::string> graph_head = {
    "digraph G {",
    "\tsubgraph cluster_steps {",
};

std::vector<std::string> steps_head(const std::string& label)
{
    return {
        "\t\tlabel = \"" + label + "\";",
        "\t\tstyle=outline;",
        "\t\tcolor=lightgrey;",
        "\t\tnode [shape=Mrecord, style=filled, fillcolor=lightgrey];",
        "\t\t",
        "\t\tstart[shape=\"underline\", style=none label=\"trial\"]",
    };
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> graph_tail = {"\t}", "}"};

// The cluster of a top-level parameters record.
std::vector<std::string> parameters_cluster(const std::string& record)
{
    return {
        "\t\tsubgraph cluster_parameters {",
        "\t\t\tlabel=\"\"",
        "\t\t\tparameters[style=none color=none shape=\"record\", label=\"" + record + "\"]",
        "\t\t}",
    };
}

} // namespace

TEST_F(DotExportTest, EmptyPipelineInBothModes)
{
    const auto pipeline = load_yaml(details("clean", "Clean gait") + "steps: []\n");
    const std::string simple = lines(graph_head + steps_head("Clean gait\\n<acme.gait.clean@1.2.0>") + graph_tail);
    EXPECT_EQ(dump(*pipeline, dot_export_mode::simple), simple);
    const std::string compound = lines(std::vector<std::string>{"digraph G {", "\tcompound=True", "\tsubgraph cluster_steps {"} +
                                       steps_head("Clean gait\\n<acme.gait.clean@1.2.0>") + graph_tail);
    EXPECT_EQ(dump(*pipeline, dot_export_mode::compound), compound);
    expect_drawable(simple);
    expect_drawable(compound);

    // Without display name the label is the identifier alone.
    const auto nameless = load_yaml(details("bare") + "steps: []\n");
    EXPECT_EQ(dump(*nameless, dot_export_mode::simple),
              lines(graph_head + steps_head("<acme.gait.bare@1.2.0>") + graph_tail));
}

TEST_F(DotExportTest, ParametersRecordWithDefaults)
{
    const auto pipeline = load_yaml(details("clean", "Clean gait") + R"(parameters:
  - {name: A, type: number, default: 10.0}
  - {name: B, type: string}
  - {name: C, type: integer, default: 10}
  - {name: D, type: list(number), default: [1.5, 2]}
  - {name: E, type: boolean, default: true}
  - {name: F, type: number, default: 2}
  - {name: G, type: list(string), default: [x, y]}
  - {name: H, type: list(boolean), default: [true, false]}
  - {name: I, type: list(integer), default: [-1, 2]}
  - {name: J, type: number, default: -0.5}
steps: []
)");
    const std::string expected = lines(
        graph_head + steps_head("Clean gait\\n<acme.gait.clean@1.2.0>") +
        parameters_cluster("{A:number = 10.000000|B:string|C:integer = 10|D:list(number) = [1.5,2]|E:boolean = "
                           "1|F:number = 2|G:list(string) = [x,y]|H:list(boolean) = [true,false]|I:list(integer) = "
                           "[-1,2]|J:number = -0.500000}") +
        std::vector<std::string>{
            "\t\tstart -> parameters [arrowhead=none]",
        } +
        graph_tail);
    EXPECT_EQ(dump(*pipeline, dot_export_mode::simple), expected);
    expect_drawable(expected);
}

TEST_F(DotExportTest, SubPipelineClustersAndTheirNumbering)
{
    register_yaml(details("inner", "Inner") + "steps: []\n");
    register_yaml(details("nested") + "steps:\n  - task: acme.gait.inner\n");
    const auto pipeline = load_yaml(details("outer", "Outer") + R"(parameters:
  - {name: Run, type: boolean, default: true}
steps:
  - task: acme.gait.inner
  - task: acme.gait.missing
  - task: acme.gait.inner
    condition: "${{ parameters.Run == 1 }}"
  - task: acme.gait.nested
)");
    for (const dot_export_mode mode : {dot_export_mode::simple, dot_export_mode::compound})
    {
        const std::string colour = mode == dot_export_mode::simple ? "lightgrey" : "black";
        // The cluster of acme.gait.inner, which has no steps, at a depth and a number.
        auto inner_cluster = [&](const std::string& tabs, const std::string& number) {
            return std::vector<std::string>{
                tabs + "subgraph cluster_task" + number + "{",
                tabs + "\tlabel = \"Inner\\n<acme.gait.inner@1.2.0>\";",
                tabs + "\tbgcolor=\"#FFFF9F64\"",
                tabs + "\tfontcolor=" + colour,
                tabs + "}",
            };
        };
        const std::string expected = lines(
            std::vector<std::string>{"digraph G {"} +
            (mode == dot_export_mode::compound ? std::vector<std::string>{"\tcompound=True"} : std::vector<std::string>{}) +
            std::vector<std::string>{"\tsubgraph cluster_steps {"} + steps_head("Outer\\n<acme.gait.outer@1.2.0>") +
            parameters_cluster("{Run:boolean = 1}") +
            // The first step, numbered 1; the missing pipeline is left out without a number, so the
            // conditional step is 2, its pipeline cluster inside the condition's.
            inner_cluster("\t\t", "1") +
            std::vector<std::string>{
                "\t\tsubgraph cluster_task2{",
                "\t\t\tlabel=\" parameters.Run == 1 \"",
                "\t\t\tfontcolor=" + colour,
                "\t\t\tcolor=black",
                "\t\t\tbgcolor=\"#CCCCCC64\"",
                "\t\t\tstyle=\"rounded, dashed\"",
            } +
            inner_cluster("\t\t\t", "2_1") +
            // A sub-pipeline inside a sub-pipeline is numbered one level deeper.
            std::vector<std::string>{
                "\t\t}",
                "\t\tsubgraph cluster_task3{",
                "\t\t\tlabel = \"<acme.gait.nested@1.2.0>\";",
                "\t\t\tbgcolor=\"#FFFF9F64\"",
                "\t\t\tfontcolor=" + colour,
            } +
            inner_cluster("\t\t\t", "3_1") +
            std::vector<std::string>{
                "\t\t}",
                "\t\tstart -> parameters [arrowhead=none]",
            } +
            graph_tail);
        EXPECT_EQ(dump(*pipeline, mode), expected);
        expect_drawable(expected);
    }
}

TEST_F(DotExportTest, PipelineThatContainsItselfIsDrawnOnce)
{
    register_yaml(details("ping") + "steps:\n  - task: acme.gait.pong\n");
    register_yaml(details("pong") + "steps:\n  - task: acme.gait.ping\n");
    const callable_pipeline* ping = nullptr;
    ASSERT_TRUE(ostrana::get_callable_pipeline_factory().lookup_pipeline(&ping, std::string("acme.gait.ping")));
    const std::string expected = lines(graph_head + steps_head("<acme.gait.ping@1.2.0>") +
                                       std::vector<std::string>{
                                           "\t\tsubgraph cluster_task1{",
                                           "\t\t\tlabel = \"<acme.gait.pong@1.2.0>\";",
                                           "\t\t\tbgcolor=\"#FFFF9F64\"",
                                           "\t\t\tfontcolor=lightgrey",
                                           "\t\t}",
                                       } +
                                       graph_tail);
    EXPECT_EQ(dump(*ping, dot_export_mode::simple), expected);
    expect_drawable(expected);
}

TEST_F(DotExportTest, CallableStepsAtTopLevel)
{
    const auto pipeline = load_yaml(details("clean", "Clean gait") + R"(parameters:
  - {name: A, type: number, default: 10}
steps:
  - task: acme.filter
    displayName: Filter
    inputs: {Gain: "${{ parameters.A }}", Names: [LASI, RASI]}
  - task: acme.filter@1
)");
    const std::string expected = lines(
        graph_head + steps_head("Clean gait\\n<acme.gait.clean@1.2.0>") + parameters_cluster("{A:number = 10}") +
        std::vector<std::string>{
            // Each property with an input, escaped, and a separator after every property but the
            // last declared one, Label, which has no input.
            "\t\ttask1[label=\"{Filter\\n\\<acme.filter@1.4.2\\>|Gain: \\$\\{\\{ parameters.A \\}\\}\\nNames: "
            "[LASI,RASI]\\n}\" ]",
            "\t\ttask2" + filter_node,
            "\t\tstart -> parameters [arrowhead=none]",
            "\t\tparameters -> task1",
            "\t\ttask1 -> task2",
        } +
        graph_tail);
    EXPECT_EQ(dump(*pipeline, dot_export_mode::simple), expected);
    expect_drawable(expected);
}

TEST_F(DotExportTest, CallableStepsInsideSubPipelines)
{
    register_yaml(details("inner", "Inner") + "steps:\n  - task: acme.filter\n  - task: acme.filter\n");
    const std::string sub_pipeline_second = details("outer") + R"(parameters:
  - {name: Run, type: boolean, default: true}
steps:
  - task: acme.filter
  - task: acme.gait.inner
    condition: CONDITION
  - task: acme.filter
)";
    auto with_condition = [&](const std::string& condition) {
        std::string text = sub_pipeline_second;
        if (condition.empty())
            text.replace(text.find("    condition: CONDITION\n"), 25, "");
        else
            text.replace(text.find("CONDITION"), 9, condition);
        return load_yaml(text);
    };
    const std::vector<std::string> head = std::vector<std::string>{"digraph G {", "\tcompound=True",
                                                                   "\tsubgraph cluster_steps {"} +
                                          steps_head("<acme.gait.outer@1.2.0>") +
                                          parameters_cluster("{Run:boolean = 1}") +
                                          std::vector<std::string>{"\t\ttask1" + filter_node};
    const std::vector<std::string> inner_label = {"label = \"Inner\\n<acme.gait.inner@1.2.0>\";",
                                                  "bgcolor=\"#FFFF9F64\"", "fontcolor=black"};

    // The sub-pipeline's steps are numbered inside its cluster; the first is reached through the
    // cluster's border; the next top-level step is 3.
    const std::string plain = lines(
        head +
        std::vector<std::string>{
            "\t\tsubgraph cluster_task2{",
            "\t\t\t" + inner_label[0],
            "\t\t\t" + inner_label[1],
            "\t\t\t" + inner_label[2],
            "\t\t\ttask2_1" + filter_node,
            "\t\t\ttask2_2" + filter_node,
            "\t\t}",
            "\t\ttask3" + filter_node,
            "\t\tstart -> parameters [arrowhead=none]",
            "\t\tparameters -> task1",
            "\t\ttask1 -> task2_1 [lhead=cluster_task2 minlen=2]",
            "\t\ttask2_1 -> task2_2",
            "\t\ttask2_2 -> task3",
        } +
        graph_tail);
    EXPECT_EQ(dump(*with_condition(""), dot_export_mode::compound), plain);
    expect_drawable(plain);

    // A condition wraps the pipeline's cluster in one of its own, one level deeper.
    const std::string conditional = lines(
        head +
        std::vector<std::string>{
            "\t\tsubgraph cluster_task2{",
            "\t\t\tlabel=\" parameters.Run == 1 and '$' \\< '%' \"",
            "\t\t\tfontcolor=black",
            "\t\t\tcolor=black",
            "\t\t\tbgcolor=\"#CCCCCC64\"",
            "\t\t\tstyle=\"rounded, dashed\"",
            "\t\t\tsubgraph cluster_task2_1{",
            "\t\t\t\t" + inner_label[0],
            "\t\t\t\t" + inner_label[1],
            "\t\t\t\t" + inner_label[2],
            "\t\t\t\ttask2_1_1" + filter_node,
            "\t\t\t\ttask2_1_2" + filter_node,
            "\t\t\t}",
            "\t\t}",
            "\t\ttask3" + filter_node,
            "\t\tstart -> parameters [arrowhead=none]",
            "\t\tparameters -> task1",
            "\t\ttask1 -> task2_1_1 [lhead=cluster_task2 minlen=2]",
            "\t\ttask2_1_1 -> task2_1_2",
            "\t\ttask2_1_2 -> task3",
        } +
        graph_tail);
    EXPECT_EQ(dump(*with_condition("\"${{ parameters.Run == 1 and '$' < '%' }}\""), dot_export_mode::compound),
              conditional);
    expect_drawable(conditional);
}

TEST_F(DotExportTest, LabelsOfInputsAndConditionsAreEscaped)
{
    const auto pipeline = load_yaml(details("clean") + R"(parameters:
  - {name: Gain, type: number, default: 2.5}
steps:
  - task: acme.filter
    inputs: {Label: "a|b <c> {d} $e", Names: ["${{ parameters.Gain }}"]}
    condition: "${{ parameters.Gain > 1 }}"
)");
    const std::string expected = lines(
        graph_head + steps_head("<acme.gait.clean@1.2.0>") + parameters_cluster("{Gain:number = 2.500000}") +
        std::vector<std::string>{
            "\t\ttask1[label=\"{\\<acme.filter@1.4.2\\>|Names: [\\$\\{\\{ parameters.Gain \\}\\}]\\nLabel: a\\|b "
            "\\<c\\> \\{d\\} \\$e| parameters.Gain \\> 1 }\" style=\"dashed, filled\"]",
            "\t\tstart -> parameters [arrowhead=none]",
            "\t\tparameters -> task1",
        } +
        graph_tail);
    EXPECT_EQ(dump(*pipeline, dot_export_mode::simple), expected);
    expect_drawable(expected);
}

// Backslashes and double quotes in input values and conditions are escaped too: a lone
// backslash before a label's closing quote, or before an escaped quote, made DOT refuse the graph.
TEST_F(DotExportTest, BackslashesAndQuotesInInputsAndConditionsAreEscaped)
{
    const auto pipeline = load_yaml(details("clean") + R"(parameters:
  - {name: Gain, type: number, default: 2.5}
steps:
  - task: acme.filter
    inputs: {Label: 'C:\temp\'}
  - task: acme.filter
    inputs: {Label: 'a\"b'}
    condition: '${{ parameters.Gain > 1 }}\ab'
)");
    const std::string expected = lines(
        graph_head + steps_head("<acme.gait.clean@1.2.0>") + parameters_cluster("{Gain:number = 2.500000}") +
        std::vector<std::string>{
            "\t\ttask1[label=\"{\\<acme.filter@1.4.2\\>|Label: C:\\\\temp\\\\}\" ]",
            "\t\ttask2[label=\"{\\<acme.filter@1.4.2\\>|Label: a\\\\\\\"b| parameters.Gain \\> 1 \\}\\}\\\\}\" "
            "style=\"dashed, filled\"]",
            "\t\tstart -> parameters [arrowhead=none]",
            "\t\tparameters -> task1",
            "\t\ttask1 -> task2",
        } +
        graph_tail);
    EXPECT_EQ(dump(*pipeline, dot_export_mode::simple), expected);
    expect_drawable(expected);
}

// Names, display names, parameter types and defaults are escaped as well, so that no text of a
// pipeline keeps DOT from reading its graph.
TEST_F(DotExportTest, NamesAndDefaultsAreEscaped)
{
    register_yaml(details("inner", "Inner \"q\" \\") + "steps: []\n");
    const auto pipeline = load_yaml(details("clean", "Gait \"clean\" \\ {v2}") + R"(parameters:
  - {name: Path, type: string, default: 'C:\data\'}
  - {name: Mode, type: string, default: 'a|b <c>'}
steps:
  - task: acme.filter
    displayName: 'Filter <x> "y" \z'
  - task: acme.gait.inner
)");
    const std::string expected = lines(
        graph_head + steps_head("Gait \\\"clean\\\" \\\\ {v2}\\n<acme.gait.clean@1.2.0>") +
        parameters_cluster("{Path:string = C:\\\\data\\\\|Mode:string = a\\|b \\<c\\>}") +
        std::vector<std::string>{
            "\t\ttask1[label=\"Filter \\<x\\> \\\"y\\\" \\\\z\\n\\<acme.filter@1.4.2\\>\" ]",
            "\t\tsubgraph cluster_task2{",
            "\t\t\tlabel = \"Inner \\\"q\\\" \\\\\\n<acme.gait.inner@1.2.0>\";",
            "\t\t\tbgcolor=\"#FFFF9F64\"",
            "\t\t\tfontcolor=lightgrey",
            "\t\t}",
            "\t\tstart -> parameters [arrowhead=none]",
            "\t\tparameters -> task1",
        } +
        graph_tail);
    EXPECT_EQ(dump(*pipeline, dot_export_mode::simple), expected);
    expect_drawable(expected);
}

// No DOT text may hold a NUL byte (dot stops reading there and refuses the graph): in names,
// inputs, defaults and conditions it is shown as a backslash and 0.
TEST_F(DotExportTest, NulBytesAreShownEscaped)
{
    // Written with YAML's "\0" escape in double quotes.
    const auto named = [](const std::string& id, const std::string& name) {
        return "details: {publisher: acme, extension: gait, id: " + id + ", version: 1.2.0, name: \"" + name + "\"}\n";
    };
    register_yaml(named("inner", "In\\0ner") + "steps: []\n");
    const auto pipeline = load_yaml(named("clean", "A\\0B") + R"(parameters:
  - {name: Mode, type: string, default: "m\0n"}
steps:
  - task: acme.filter
    displayName: "F\0G"
    inputs: {Label: "R\0x"}
    condition: "${{ parameters.Mode == 'a\0' }}"
  - task: acme.gait.inner
    condition: "${{ parameters.Mode == 'b\0' }}"
)");
    const std::string text = dump(*pipeline, dot_export_mode::simple);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    for (const char* shown : {"A\\\\0B", "m\\\\0n", "F\\\\0G", "R\\\\0x", "'a\\\\0'", "In\\\\0ner", "'b\\\\0'"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
    expect_drawable(text);
}

TEST_F(DotExportTest, ConditionsOfFourCharactersAreKeptWholeAndEscaped)
{
    // Written into the pipeline directly: the builder would refuse a condition without reference.
    callable_pipeline pipeline;
    fields(pipeline).name = "acme.gait.clean";
    for (const char* condition : {"a<b", "1==1", "a\\b\""})
    {
        auto task = std::make_unique<ostrana::callable_pipeline_callable_task>();
        std::vector<std::string> errors;
        ASSERT_TRUE(task->init(step("acme.filter", {}, condition), errors, pipeline));
        fields(pipeline).operation_specifications.push_back(std::move(task));
    }
    const std::string expected =
        lines(graph_head + steps_head("<acme.gait.clean@0.0.0>") +
              std::vector<std::string>{
                  "\t\ttask1[label=\"{\\<acme.filter@1.4.2\\>|a\\<b}\" style=\"dashed, filled\"]",
                  "\t\ttask2[label=\"{\\<acme.filter@1.4.2\\>|1==1}\" style=\"dashed, filled\"]",
                  "\t\ttask3[label=\"{\\<acme.filter@1.4.2\\>|a\\\\b\\\"}\" style=\"dashed, filled\"]",
                  "\t\tstart -> task1",
                  "\t\ttask1 -> task2",
                  "\t\ttask2 -> task3",
              } +
              graph_tail);
    EXPECT_EQ(dump(pipeline, dot_export_mode::simple), expected);
    expect_drawable(expected);
}
