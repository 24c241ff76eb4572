// Task inputs and conditions: which inputs must be given, how inputs render and convert by the
// declared type, what a condition decides, and how render errors are cleaned.
#include "pipeline_test_support.h"

#include <ostrana/callable_task_inputs.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace pipeline_testing;
using ostrana::task_input_map;

namespace {

// Shared data for the inputs and conditions. The JSON kinds matter: Gain is a fraction, Count an
// integer, Flag the number 1.0 rather than a boolean, and Text a string that happens to hold a
// JSON list. The static is parsed once, on the first call.
const json& context()
{
    static const json data = json::parse(R"({
        "parameters": {"Gain": 2.5, "Count": 4, "Name": "left", "Values": [1.5, 2], "Text": "[1, 2, 3]",
                       "Flag": 1.0, "NanText": "NaN", "NulText": "false\u0000true"},
        "subject": {"mass": 72.5},
        "model": "Segments/Left"
    })");
    return data;
}

// A task with the given declarations and inputs.
stub_task task_with(std::vector<ostrana::flow_property> properties, task_input_map inputs)
{
    // The failure messages expected below quote this name, so changing it breaks them.
    stub_task task("acme.task");
    task.declared_properties = std::move(properties);
    task.inputs = std::move(inputs);
    return task;
}

struct resolution
{
    bool ok;
    json out;
    std::vector<std::string> errors;
};

// Takes out by value, so a test can pass members that are there beforehand, or a null, and then
// look at what one call made of them. Errors start empty, so a test can compare the whole list.
resolution resolve(const stub_task& task, json out = json::object())
{
    resolution r;
    r.ok = ostrana::resolve_task_inputs(task, context(), out, r.errors);
    r.out = std::move(out);
    return r;
}

// NaN compares unequal to itself, and == hides its sign, so the NaN tests compare bit patterns
// instead.
std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

} // namespace

// The check fails just when three things meet: the property is required, has no default, and no
// input key matches. The three passing calls each lift one of them. The task holds "gain" in lower
// case, which satisfies the required "Gain".
TEST(CheckInputGiven, RequiredPropertiesWithoutDefaultNeedAnInput)
{
    std::vector<std::string> errors;
    const stub_task task = task_with({}, {{"gain", std::string("1")}});
    EXPECT_TRUE(ostrana::check_input_given(task, declared("Other: number"), errors));
    EXPECT_TRUE(ostrana::check_input_given(task, declared("Other: number = 1", true), errors));
    EXPECT_TRUE(ostrana::check_input_given(task, declared("Gain: number", true), errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(ostrana::check_input_given(task, declared("Other: number", true), errors));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Parameter 'Other' in pipeline task 'acme.task' does not have a default value and was not "
                          "given one"}));
}

// An input is first rendered to text. A string property keeps that text, while the other declared
// types here read it as JSON. The same parameter therefore gives "2.5" as text for a string but a
// number for a number property.
TEST(ResolveTaskInputs, TextInputsRenderAndConvertByType)
{
    struct input_case
    {
        const char* declaration;
        const char* input;
        const char* expected; // JSON of the member written
    };
    // The string "42" stays text, and an empty text is a valid string. " -1e2 " shows that JSON
    // ignores the blanks around a value and reads the exponent, giving -100.0. Gain * 2 is 2.5 *
    // 2, so 5.0. Text renders without quotes as [1, 2, 3] and so parses as a list, although the
    // parameter itself is a string.
    const input_case cases[] = {
        {"P: string", "${{ model }}/Filtered", R"("Segments/Left/Filtered")"},
        {"P: string", "42", R"("42")"},
        {"P: string", "", R"("")"},
        {"P: string", "${{ parameters.Gain }}", R"("2.5")"},
        {"P: number", "${{ parameters.Gain * 2 }}", "5.0"},
        {"P: number", "${{ parameters.Count }}", "4"},
        {"P: number", " -1e2 ", "-100.0"},
        {"P: integer", "${{ parameters.Count }}", "4"},
        {"P: boolean", "true", "true"},
        {"P: boolean", "${{ parameters.Flag == 1 }}", "true"},
        {"P: list(number)", "${{ parameters.Values }}", "[1.5, 2]"},
        {"P: list(number)", "${{ parameters.Text }}", "[1, 2, 3]"},
        {"P: list(string)", R"(["a", "b"])", R"(["a", "b"])"},
        {"P: shape", "[3, -1]", "[3, -1]"},
        {"P: type", R"("dt_float32")", R"("dt_float32")"},
    };
    for (const auto& c : cases)
    {
        // The input is spelled as a std::string because a task input can also hold a number or a
        // list, and this table is about the text kind.
        const stub_task task = task_with({declared(c.declaration)}, {{"P", std::string(c.input)}});
        const resolution r = resolve(task);
        EXPECT_TRUE(r.ok) << c.declaration << " <- " << c.input;
        EXPECT_TRUE(r.errors.empty()) << c.declaration << " <- " << c.input;
        // The whole object is compared, so a stray second member would fail too. JSON equality
        // takes 4 and 4.0 as equal, so this checks values and not whether a number was stored as
        // integer or fraction.
        EXPECT_EQ(r.out, json::parse(R"({"P": )" + std::string(c.expected) + "}")) << c.declaration << " <- " << c.input;
    }
}

// JSON has no literal for NaN, so a number property needs its own rule for this text. The last
// text shows that the rule looks at the rendered result: NanText reaches it through a placeholder.
TEST(ResolveTaskInputs, NanInAnyCaseIsANegativeQuietNan)
{
    for (const char* text : {"nan", "NaN", "NAN", "${{ parameters.NanText }}"})
    {
        const resolution r = resolve(task_with({declared("P: number")}, {{"P", std::string(text)}}));
        // These two checks must stop the test: reading a missing member of a const JSON object is
        // undefined, and get<double>() throws on a value that is not a number.
        ASSERT_TRUE(r.ok) << text;
        ASSERT_TRUE(r.out["P"].is_number_float()) << text;
        // The pattern is the sign bit, eleven exponent bits that are all one, and the top fraction
        // bit, which marks the NaN as quiet. A positive quiet NaN would start with 0x7FF8 and fail
        // here.
        EXPECT_EQ(bits(r.out["P"].get<double>()), 0xFFF8000000000000u) << text;
    }
    // Only for numbers: a string keeps the text, other types must read as JSON.
    EXPECT_EQ(resolve(task_with({declared("P: string")}, {{"P", std::string("nan")}})).out["P"], "nan");
    EXPECT_FALSE(resolve(task_with({declared("P: integer")}, {{"P", std::string("nan")}})).ok);
}

// Elements are rendered and converted one by one with the list's element type, so the NaN rule for
// numbers works inside a list(number) as well. Order is kept, and the last element is 72.5 - 0.5,
// so 72.0.
TEST(ResolveTaskInputs, ListInputsConvertEachElement)
{
    const resolution numbers = resolve(task_with(
        {declared("P: list(number)")},
        {{"P", std::vector<std::string>{"1", "${{ parameters.Gain }}", "NaN", "${{ subject.mass - 0.5 }}"}}}));
    ASSERT_TRUE(numbers.ok);
    ASSERT_EQ(numbers.out["P"].size(), 4u);
    EXPECT_EQ(numbers.out["P"][0], 1);
    EXPECT_EQ(numbers.out["P"][1], 2.5);
    EXPECT_EQ(bits(numbers.out["P"][2].get<double>()), 0xFFF8000000000000u);
    EXPECT_EQ(numbers.out["P"][3], 72.0);

    // With string elements nothing is parsed: "7" stays text and the empty element stays in the
    // list as an empty string.
    const resolution texts =
        resolve(task_with({declared("P: list(string)")}, {{"P", std::vector<std::string>{"${{ model }}", "7", ""}}}));
    ASSERT_TRUE(texts.ok);
    EXPECT_EQ(texts.out, json::parse(R"({"P": ["Segments/Left", "7", ""]})"));

    // The element type is itself a list here. The single text "[1, 2]" becomes one element, which
    // gives [[1, 2]] and not [1, 2].
    const resolution nested = resolve(task_with({declared("P: list(shape)")}, {{"P", std::vector<std::string>{"[1, 2]"}}}));
    ASSERT_TRUE(nested.ok);
    EXPECT_EQ(nested.out, json::parse(R"({"P": [[1, 2]]})"));
}

// Declared defaults are not filled in here: A has an empty list and B no input, yet neither [1]
// nor 3 appears. C has no default either, but it is not required, so the call still succeeds. The
// member that was in out beforehand stays.
TEST(ResolveTaskInputs, EmptyListAndMissingInputsWriteNothing)
{
    const resolution r = resolve(task_with({declared("A: list(number) = [1]"), declared("B: number = 3"),
                                            declared("C: string")},
                                           {{"A", std::vector<std::string>{}}}),
                                 json::parse(R"({"callable_unit": "acme.task"})"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, json::parse(R"({"callable_unit": "acme.task"})"));
}

// The object is built from the declared properties, so their spelling wins over that of the input
// keys. "Unused" names no property and its text is not rendered; otherwise the unknown variable in
// it would make the call fail.
TEST(ResolveTaskInputs, InputKeysMatchWithoutCaseAndWriteTheDeclaredName)
{
    const resolution r = resolve(task_with({declared("SourceGroup: string"), declared("Gain: number")},
                                           {{"sourcegroup", std::string("Points")}, {"GAIN", std::string("2")},
                                            {"Unused", std::string("${{ missing }}")}}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, json::parse(R"({"SourceGroup": "Points", "Gain": 2})"));
}

// A default-constructed json is null, so it is passed explicitly to replace the helper's empty
// object.
TEST(ResolveTaskInputs, OutputThatIsNullBecomesAnObject)
{
    const resolution r = resolve(task_with({declared("Gain: number")}, {{"Gain", std::string("2")}}), json());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, json::parse(R"({"Gain": 2})"));
}

// Properties are handled in declared order, and the first fault ends the work with one message.
// What was converted before it stays in out, so a caller must go by the returned flag and not by
// whether out holds something.
TEST(ResolveTaskInputs, FailuresStopAtTheFirstFaultyProperty)
{
    struct failure_case
    {
        std::vector<ostrana::flow_property> properties;
        task_input_map inputs;
        const char* written; // JSON of what stays in out
        const char* message;
    };
    // In the first case A is written, B is missing, and the bad text for C is not reached. In the
    // list case "1" is stored, "x" fails, and "y" adds no second message, so [1] remains. Texts
    // with a NUL are built with an explicit length, as in ("1\0 2", 4), because a plain literal
    // would end at the NUL.
    const failure_case cases[] = {
        {{declared("A: number"), declared("B: number", true), declared("C: number")},
         {{"A", std::string("1")}, {"C", std::string("x")}},
         R"({"A": 1})",
         "Parameter 'B' in pipeline task 'acme.task' does not have a default value and was not given one"},
        {{declared("A: number"), declared("B: number")},
         {{"A", std::string("")}, {"B", std::string("also bad")}},
         R"({})",
         "An error occurred while parsing the value for the fragment A, which is of type number"},
        {{declared("A: number")}, {{"A", std::string("two")}}, R"({})",
         "An error occurred while parsing the value for the fragment A, which is of type number"},
        {{declared("A: list(number)")}, {{"A", std::vector<std::string>{"1", "x", "y"}}}, R"({"A": [1]})",
         "An error occurred while parsing the value for the fragment A, which is of type list(number)"},
        {{declared("A: boolean")}, {{"A", std::string("True")}}, R"({})",
         "An error occurred while parsing the value for the fragment A, which is of type boolean"},
        {{declared("A: number")}, {{"A", std::string("1\0 2", 4)}}, R"({})",
         "An error occurred while parsing the value for the fragment A, which is of type number"},
        {{declared("A: boolean")}, {{"A", std::string("${{ parameters.NulText }}")}}, R"({})",
         "An error occurred while parsing the value for the fragment A, which is of type boolean"},
        // A callable reads texts as C strings: a NUL would cut the text short without a word.
        {{declared("A: string")}, {{"A", std::string("R\0x", 3)}}, R"({})",
         "In task acme.task, the value given to the fragment A holds a NUL character, which no text passed to a "
         "callable may hold"},
        {{declared("A: string")}, {{"A", std::string("${{ parameters.NulText }}")}}, R"({})",
         "In task acme.task, the value given to the fragment A holds a NUL character, which no text passed to a "
         "callable may hold"},
        {{declared("A: list(string)")}, {{"A", std::vector<std::string>{"ok", std::string("R\0x", 3)}}},
         R"({"A": ["ok"]})",
         "In task acme.task, the value given to the fragment A holds a NUL character, which no text passed to a "
         "callable may hold"},
        {{declared("A: string"), declared("B: string")},
         {{"A", std::string("${{ parameters.Missing }}")}, {"B", std::string("${{ 1 + }}")}},
         R"({})",
         "variable 'parameters.Missing' not found"},
        {{declared("A: string")}, {{"A", std::string("ok ${{ parameters.Gain")}}, R"({})",
         "unterminated '${{': no '}}' follows"},
        {{declared("A: string")}, {{"A", std::string("${{ parameters.Name * 2 }}")}}, R"({})",
         "'*' cannot combine the string \"left\" and the number 2"},
    };
    for (const auto& c : cases)
    {
        const resolution r = resolve(task_with(c.properties, c.inputs));
        EXPECT_FALSE(r.ok) << c.message;
        // Comparing the whole list proves that exactly one message came out, even where a later
        // property is faulty too.
        EXPECT_EQ(r.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(r.out, json::parse(c.written)) << c.message;
    }
}

// A number or an integer list given directly, not as text, is passed over without an error, even
// where it would suit the declared type.
TEST(ResolveTaskInputs, InputsOfOtherKindsWriteNothing)
{
    const resolution r = resolve(task_with({declared("A: number"), declared("B: list(integer)")},
                                           {{"A", 2.5}, {"B", std::vector<std::int64_t>{1, 2}}}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, json::object());
}

// Calls the conversion on text that is already rendered. The last two arguments are the type texts
// that the declared type is compared with, to pick plain text or the number rule.
TEST(ConvertInputValue, TypeTextsCompareExactly)
{
    const auto convert = [](const char* declaration, const std::string& rendered) {
        // The target starts with a value that no case expects, so a call that wrote nothing would
        // show.
        json target = "untouched";
        ostrana::convert_input_value(declared(declaration), target, rendered, "string", "number");
        return target;
    };
    EXPECT_EQ(convert("P: string", "[1]"), "[1]");
    // The text is only read as JSON and the result is not held against the declared type: "[1]"
    // for a number gives a list.
    EXPECT_EQ(convert("P: number", "[1]"), json::array({1}));
    // "list(string)" is not "string": the text must be JSON.
    EXPECT_EQ(convert("P: list(string)", R"(["a"])"), json::array({"a"}));
    // A direct call lets the parse error escape, whereas resolve_task_inputs reports such a text
    // as a message.
    EXPECT_THROW(convert("P: list(string)", "a"), json::parse_error);
    // "list(number)" is not "number", so the NaN rule does not apply to the list's text as a
    // whole, although it does apply to single elements.
    EXPECT_THROW(convert("P: list(number)", "nan"), json::parse_error);
    // Strict JSON: no comments.
    EXPECT_THROW(convert("P: number", "1 /* one */"), json::parse_error);
    EXPECT_THROW(convert("P: number", ""), json::parse_error);
}

// An empty rendered condition means run. Otherwise the text must be JSON, and just the literal
// false skips the task. Flag renders as the number 1.0 and runs, and so do 0, null and the quoted
// "false", since none of them is the boolean false.
TEST(EvaluateCondition, WhatRunsAndWhatIsSkipped)
{
    struct condition_case
    {
        const char* condition;
        bool run;
    };
    const condition_case cases[] = {
        {"", true},
        {"${{ \"\" }}", true},
        {"false", false},
        {"true", true},
        {"${{ parameters.Gain > 3 }}", false},
        {"${{ parameters.Gain > 2 }}", true},
        {"${{ parameters.Flag == 1 and subject.mass > 50 }}", true},
        {"${{ parameters.Flag == 0 }}", false},
        {" false ", false},
        {"${{ parameters.Flag }}", true},
        {"0", true},
        {"null", true},
        {"\"false\"", true},
        {"${{ parameters.Values }}", true},
        {"{}", true},
    };
    for (const auto& c : cases)
    {
        ostrana::callable_task_summary_info record;
        record.task = "acme.task";
        record.condition = c.condition;
        // Starts as the opposite of the expected answer, so the case fails if the call leaves it
        // alone.
        bool run = !c.run;
        std::vector<std::string> errors;
        // The returned flag says that the condition could be evaluated, not that the task should
        // run; a skipped task returns true as well.
        EXPECT_TRUE(ostrana::evaluate_condition(record, context(), run, errors)) << c.condition;
        EXPECT_EQ(run, c.run) << c.condition;
        EXPECT_TRUE(errors.empty()) << c.condition;
    }
}

// A condition that cannot be evaluated returns false but leaves run at true, so callers must look
// at the returned flag first. Two messages are appended, a general one and the cause, behind those
// already in the list.
TEST(EvaluateCondition, Failures)
{
    struct failure_case
    {
        // A std::string rather than a C string, because two cases carry a NUL inside the text and
        // need their full length.
        std::string condition;
        const char* second_message;
    };
    // A single blank is not the empty condition: it goes to the JSON parser, which finds no value.
    // "False" and "yes" are no JSON literals. Flag may stand alone as a condition, but 'and'
    // refuses it because it is a number.
    const failure_case cases[] = {
        {" ", "Could not parse condition value for task 'acme.task'"},
        // A NUL ends no value: what follows it must not be ignored.
        {std::string("false\0true", 10), "Could not parse condition value for task 'acme.task'"},
        {std::string("true\0", 5), "Could not parse condition value for task 'acme.task'"},
        {"${{ parameters.NulText }}", "Could not parse condition value for task 'acme.task'"},
        {"False", "Could not parse condition value for task 'acme.task'"},
        {"yes", "Could not parse condition value for task 'acme.task'"},
        {"${{ parameters.Name }}", "Could not parse condition value for task 'acme.task'"},
        {"${{ parameters.Missing == 1 }}", "variable 'parameters.Missing' not found"},
        {"${{ parameters.Flag and true }}",
         "'and' needs true or false, not the number 1.0; compare the value instead, for example 'x == 1'"},
    };
    for (const auto& c : cases)
    {
        ostrana::callable_task_summary_info record;
        record.task = "acme.task";
        record.condition = c.condition;
        bool run = false;
        std::vector<std::string> errors{"earlier"};
        EXPECT_FALSE(ostrana::evaluate_condition(record, context(), run, errors)) << c.condition;
        EXPECT_TRUE(run) << c.condition;
        EXPECT_EQ(errors, (std::vector<std::string>{"earlier", "Condition for task 'acme.task'could not be evaluated.",
                                                    c.second_message}));
    }
}

// The tag is removed only at the very start of the text. The position after it goes too if it has
// the form (at digits:digits), where the digits may be absent, together with the white space
// around it. If the position is malformed or missing, just the tag is cut, and the blank behind it
// stays.
TEST(StripRenderErrorPrefix, Table)
{
    const std::pair<const char*, const char*> cases[] = {
        {"[inja.exception.render_error] (at 1:5) variable 'x' not found", "variable 'x' not found"},
        {"[inja.exception.render_error](at 12:345)message", "message"},
        {"[inja.exception.render_error] \t(at :)  \n message", "message"},
        {"[inja.exception.render_error] (at 1:5)", ""},
        {"[inja.exception.render_error] message without position", " message without position"},
        {"[inja.exception.render_error] (at 1-5) message", " (at 1-5) message"},
        {"[inja.exception.render_error] (at 1:5 message", " (at 1:5 message"},
        {"[inja.exception.render_error]", ""},
        {"[inja.exception.parser_error] (at 1:5) message", "[inja.exception.parser_error] (at 1:5) message"},
        {"plain text", "plain text"},
        {" [inja.exception.render_error] (at 1:5) x", " [inja.exception.render_error] (at 1:5) x"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ostrana::strip_render_error_prefix(text), expected) << text;
}
