// The values a callable receives from YAML pipelines and JSON configurations, checked through the
// echo test plug-in, which writes back every argument it was given: parameter defaults read as
// the kind they are written as, list defaults item by item, integers beyond 2^63 in conditions
// and inputs, and texts holding a NUL character.
#include "pipeline_test_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/data_attribute.h>
#include <ostrana/data_store.h>
#include <ostrana/plugin_manager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>

using namespace pipeline_testing;
using ostrana::callable_pipeline;
using ostrana::flow_property_value;

namespace {

using strings = std::vector<std::string>;
using numbers = std::vector<double>;

const std::string details =
    "details: {publisher: test, extension: values, id: echo, version: 1.0.0, name: Echo}\n";

// The echo unit's property that takes a value of the parameter's type.
std::string echo_property(const std::string& type)
{
    if (type == "string" || type.starts_with("{'"))
        return "Text";
    // Boolean defaults reach the context as 1.0 and 0.0, which a number property takes.
    if (type == "number" || type == "boolean")
        return "Number";
    if (type == "integer")
        return "Count";
    if (type == "list(string)")
        return "Texts";
    if (type == "list(integer)")
        return "Counts";
    return "Numbers";
}

// A pipeline with one parameter P, whose one step hands P to the echo unit's property of P's type.
std::string pipeline_with_default(const std::string& type, const std::string& written)
{
    return details + "parameters:\n  - name: P\n    type: \"" + type + "\"\n    default: " + written +
           "\nsteps:\n  - task: test.echo.values\n    inputs: {" + echo_property(type) +
           ": \"${{ parameters.P }}\"}\n";
}

bool same_number(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Values compare by kind and value, a NaN equal to a NaN.
bool same_default(const flow_property_value& a, const flow_property_value& b)
{
    if (const auto* x = std::get_if<double>(&a))
        return std::holds_alternative<double>(b) && same_number(*x, std::get<double>(b));
    return same_value(a, b);
}

std::string describe(const flow_property_value& value)
{
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            std::ostringstream out;
            if constexpr (std::is_same_v<T, std::string>)
                out << "text \"" << held << "\"";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                out << "integer " << held;
            else if constexpr (std::is_same_v<T, double>)
                out << "number " << held;
            else if constexpr (std::is_same_v<T, bool>)
                out << "boolean " << held;
            else if constexpr (std::is_same_v<T, std::vector<std::string>>)
            {
                out << "texts";
                for (const auto& item : held)
                    out << " \"" << item << "\"";
            }
            else if constexpr (std::is_same_v<T, std::vector<std::int64_t>> || std::is_same_v<T, std::vector<double>>)
            {
                out << (std::is_same_v<T, std::vector<double>> ? "numbers" : "integers");
                for (const auto& item : held)
                    out << " " << item;
            }
            else if constexpr (std::is_same_v<T, std::vector<bool>>)
            {
                out << "booleans";
                for (bool item : held)
                    out << " " << item;
            }
            else
                out << "kind " << flow_property_type_name(flow_property_value(held));
            return out.str();
        },
        value);
}

// What the echo unit writes back for a default: texts as they are, every number as a double.
struct received
{
    std::optional<std::string> text;
    std::optional<double> number;
    strings texts;
    numbers values;
};

received expected_arrival(const flow_property_value& value)
{
    received arrival;
    if (const auto* text = std::get_if<std::string>(&value))
        arrival.text = *text;
    else if (const auto* integer = std::get_if<std::int64_t>(&value))
        arrival.number = static_cast<double>(*integer);
    else if (const auto* number = std::get_if<double>(&value))
        arrival.number = *number;
    else if (const auto* boolean = std::get_if<bool>(&value))
        arrival.number = *boolean ? 1.0 : 0.0;
    else if (const auto* texts = std::get_if<strings>(&value))
        arrival.texts = *texts;
    else if (const auto* integers = std::get_if<std::vector<std::int64_t>>(&value))
        arrival.values.assign(integers->begin(), integers->end());
    else if (const auto* doubles = std::get_if<numbers>(&value))
        arrival.values = *doubles;
    else if (const auto* booleans = std::get_if<std::vector<bool>>(&value))
        arrival.values.assign(booleans->begin(), booleans->end());
    return arrival;
}

received arrival_in(const ostrana::data_group& group, const std::string& property)
{
    received arrival;
    if (!group.exists_attribute(property))
        return arrival;
    const ostrana::data_attribute attribute = group.retrieve_attribute(property);
    if (property == "Text")
        arrival.text = attribute.read<std::string>();
    else if (property == "Texts")
        attribute.read_values(arrival.texts);
    else if (property == "Numbers" || property == "Counts")
        attribute.read_values(arrival.values);
    else
        arrival.number = attribute.read<double>();
    return arrival;
}

class PipelineValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(manager.load(&echo, TEST_PLUGIN_ECHO));
        ASSERT_TRUE(manager.load(&threshold, TEST_PLUGIN_THRESHOLD));
    }
    void TearDown() override { ostrana::get_callable_pipeline_factory().unregister_all(); }

    ostrana::data_group fresh_group()
    {
        return store.root().create_group("Trial" + std::to_string(++groups));
    }

    ostrana::plugin_manager manager;
    ostrana::plugin_handle echo;
    ostrana::plugin_handle threshold;
    ostrana::data_store store;
    int groups = 0;
};

} // namespace

// Each default as written in a pipeline file, the parameter's type, and the kind and value it
// is read as (or nothing, when the load refuses it). Defaults arrive as step inputs with the same
// texts do. A text parameter takes every scalar as the text written ("2nd", 12, 1.5, true and ~
// alike). Other parameters read a plain scalar as YAML 1.2's core schema does (a number, a boolean
// or null only when all of it is written so), and a quoted one as a step input reads its text:
// whole, as strict JSON ("5" is 5, 'true' is true, "12abc" and '007' are nothing). A default of
// another kind than its parameter's type is refused. Accepted defaults are then run through the
// echo unit, which must receive the same value.
TEST_F(PipelineValues, DefaultsAreReadAsWrittenAndRefusedWhenNotOfTheirType)
{
    using std::nullopt;
    using integers = std::vector<std::int64_t>;
    struct default_case
    {
        const char* type;
        const char* written;
        std::optional<flow_property_value> read;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const default_case cases[] = {
        // Texts: every scalar is the text written, quoted or not, as step inputs are.
        {"string", "\"2nd\"", std::string("2nd")},
        {"string", "'007'", std::string("007")},
        {"string", "'true'", std::string("true")},
        {"string", "\"12\"", std::string("12")},
        {"string", "'1 000'", std::string("1 000")},
        {"string", "\"\"", std::string()},
        {"string", "2nd", std::string("2nd")},
        {"string", "12abc", std::string("12abc")},
        {"string", "1:30", std::string("1:30")},
        {"string", "2024-01-05", std::string("2024-01-05")},
        {"string", "yes", std::string("yes")},
        {"string", "+", std::string("+")},
        {"string", "!!str 12", std::string("12")},
        {"string", "|-\n      12", std::string("12")},
        {"string", "12", std::string("12")},
        {"string", "007", std::string("007")},
        {"string", "1.5", std::string("1.5")},
        {"string", "2.0", std::string("2.0")},
        {"string", "0.1", std::string("0.1")},
        {"string", "3.14159", std::string("3.14159")},
        {"string", "1e3", std::string("1e3")},
        {"string", "-0o17", std::string("-0o17")},
        {"string", "true", std::string("true")},
        {"string", "~", std::string("~")},
        {"string", "null", std::string("null")},
        {"string", "", std::string()},
        {"{'left', 'right'}", "left", std::string("left")},
        {"{'left', 'right'}", "up", nullopt},
        // Numbers: the whole text must be one, in YAML 1.2's core forms.
        {"number", "3", std::int64_t{3}},
        {"number", "-4", std::int64_t{-4}},
        {"number", "+5", std::int64_t{5}},
        {"number", "007", std::int64_t{7}},
        {"number", "0x1F", std::int64_t{31}},
        {"number", "0o17", std::int64_t{15}},
        {"number", "0xFFFFFFFFFFFFFFFF", 18446744073709551615.0},
        {"number", "99999999999999999999999", 1e23},
        {"number", "3.5", 3.5},
        {"number", "10.0", 10.0},
        {"number", "1.", 1.0},
        {"number", ".5", 0.5},
        {"number", "-2.5e-3", -0.0025},
        {"number", "1e3", 1000.0},
        {"number", ".nan", nan},
        {"number", "\"12abc\"", nullopt},
        {"number", "12abc", nullopt},
        {"number", "\"5\"", std::int64_t{5}},
        {"number", "'1e3'", 1000.0},
        {"number", "'-2.5'", -2.5},
        {"number", "nan", nan},
        {"number", "'NaN'", nan},
        {"number", "\"\"", nullopt},
        {"number", "'[1]'", nullopt},
        {"number", "'\"5\"'", nullopt},
        {"number", "'007'", nullopt},
        {"number", "\"1_000\"", nullopt},
        {"number", "1_000", nullopt},
        {"number", "'1 000'", nullopt},
        {"number", "1:30", nullopt},
        {"number", "0xG", nullopt},
        {"number", "0b101", nullopt},
        {"number", "-0x10", nullopt},
        {"number", "-0o17", nullopt},
        {"number", "2024-01-05", nullopt},
        {"number", "inf", nullopt},
        {"number", "true", nullopt},
        {"number", "~", nullopt},
        {"number", "", nullopt},
        // Integers: whole numbers, kept as integers (3.0 is 3); the callable's integer property
        // takes them up to 2^53 (larger ones below: LargeIntegerDefaultsReachTheStepsExactly).
        {"integer", "-4", std::int64_t{-4}},
        {"integer", "9007199254740991", std::int64_t{9007199254740991}},
        {"integer", "-9007199254740991", std::int64_t{-9007199254740991}},
        {"integer", "3.0", std::int64_t{3}},
        {"integer", "10.0", std::int64_t{10}},
        {"integer", "-0.0", std::int64_t{0}},
        {"integer", "3.5", nullopt},
        {"integer", "18446744073709551616", nullopt},
        {"integer", "-9223372036854775809", nullopt},
        {"integer", "1e20", nullopt},
        {"integer", "'3'", std::int64_t{3}},
        {"integer", "'10'", std::int64_t{10}},
        {"integer", "'3.5'", nullopt},
        {"integer", "true", nullopt},
        // Booleans: the core schema's spellings, and 0 and 1 (also 0.0 and 1.0), which pipelines
        // pass for booleans.
        {"boolean", "true", true},
        {"boolean", "False", false},
        {"boolean", "1", true},
        {"boolean", "0", false},
        {"boolean", "1.0", true},
        {"boolean", "0.0", false},
        {"boolean", "'true'", true},
        {"boolean", "\"false\"", false},
        {"boolean", "'yes'", nullopt},
        {"boolean", "yes", nullopt},
        {"boolean", "2", nullopt},
        {"boolean", "0.5", nullopt},
        // Lists: each item read as what it is; the items of a list of texts as written.
        {"list(string)", "[\"1st\", \"2nd\"]", strings{"1st", "2nd"}},
        {"list(string)", "[LASI, 'RASI']", strings{"LASI", "RASI"}},
        {"list(string)", "[LASI, RASI, 1]", strings{"LASI", "RASI", "1"}},
        {"list(string)", "[a, 1.5]", strings{"a", "1.5"}},
        {"list(string)", "[a, 2, true]", strings{"a", "2", "true"}},
        {"list(string)", "[a, ~]", strings{"a", "~"}},
        {"list(string)", "a", nullopt},
        {"list(string)", "[a, [b]]", nullopt},
        {"list(number)", "[1, 2.5]", numbers{1.0, 2.5}},
        {"list(number)", "[1.5, 2]", numbers{1.5, 2.0}},
        {"list(number)", "[1, 2]", integers{1, 2}},
        {"list(number)", "[0, 0, -9.81]", numbers{0.0, 0.0, -9.81}},
        {"list(number)", "[1, \"2\"]", integers{1, 2}},
        {"list(number)", "[\"1\", \"2.5\"]", numbers{1.0, 2.5}},
        {"list(number)", "[1, \"2x\"]", nullopt},
        {"list(number)", "[1, 2nd]", nullopt},
        {"list(number)", "[true, false]", nullopt},
        {"list(number)", "3", nullopt},
        {"list(integer)", "[1, 2]", integers{1, 2}},
        {"list(integer)", "[1, 2.0, 3]", integers{1, 2, 3}},
        {"list(integer)", "[1.0, 2.0]", integers{1, 2}},
        {"list(integer)", "[-0.0]", integers{0}},
        {"list(integer)", "[1, 2.5]", nullopt},
        {"list(integer)", "[1, 1e20]", nullopt},
        {"list(integer)", "['1']", integers{1}},
        {"list(integer)", "['1.5']", nullopt},
        {"list(boolean)", "[true, false]", std::vector<bool>{true, false}},
        {"list(boolean)", "[1, 0]", std::vector<bool>{true, false}},
        {"list(boolean)", "[\"true\"]", std::vector<bool>{true}},
        {"list(boolean)", "[\"on\"]", nullopt},
    };
    for (const auto& c : cases)
    {
        const std::string text = pipeline_with_default(c.type, c.written);
        SCOPED_TRACE(std::string(c.type) + " default " + c.written);
        auto pipeline = std::make_unique<callable_pipeline>();
        const pembrix::status loaded = ostrana::callable_pipeline_loader().load(text.c_str(), *pipeline);
        if (!c.read)
        {
            EXPECT_EQ(loaded.value(), 2) << (pipeline->exposed_options().empty()
                                                 ? std::string("not loaded")
                                                 : describe(pipeline->exposed_options().front().default_value()));
            if (!loaded)
            {
                EXPECT_EQ(loaded.contextual_messages().back(), "Could not parse default value for parameter P");
            }
            continue;
        }
        if (!loaded || pipeline->exposed_options().size() != 1)
        {
            ADD_FAILURE() << loaded.message("\n");
            continue;
        }
        const flow_property_value& read = pipeline->exposed_options().front().default_value();
        EXPECT_TRUE(same_default(read, *c.read)) << describe(read) << ", expected " << describe(*c.read);

        ostrana::data_group group = fresh_group();
        const pembrix::status ran = pipeline->execute(group, json::object());
        EXPECT_TRUE(ran) << ran.message("\n");
        const received expected = expected_arrival(*c.read);
        const received arrival = arrival_in(group, echo_property(c.type));
        EXPECT_EQ(arrival.text, expected.text);
        EXPECT_EQ(arrival.number.has_value(), expected.number.has_value());
        if (arrival.number && expected.number)
        {
            EXPECT_TRUE(same_number(*arrival.number, *expected.number)) << *arrival.number;
        }
        EXPECT_EQ(arrival.texts, expected.texts);
        EXPECT_EQ(arrival.values, expected.values);
    }
}

TEST_F(PipelineValues, RefusedDefaultsNameTheParameter)
{
    struct refusal
    {
        const char* parameter;
        std::vector<std::string> messages;
    };
    const refusal refusals[] = {
        {"{name: Cutoff, type: number, default: \"12abc\"}",
         {"In the fragment 'Cutoff', the item is not a number value",
          "The default of parameter Cutoff holds the text \"12abc\", which is no value of its type: a default is "
          "read whole, as a step input with that text is, or as YAML 1.2's core schema reads a plain scalar",
          "Could not parse default value for parameter Cutoff"}},
        {"{name: Strict, type: boolean, default: yes}",
         {"In the fragment 'Strict', the item is not a boolean value",
          "The default of parameter Strict holds the text \"yes\", which is no value of its type: a default is "
          "read whole, as a step input with that text is, or as YAML 1.2's core schema reads a plain scalar",
          "Could not parse default value for parameter Strict"}},
        {"{name: Gains, type: list(number), default: [1, '2x']}",
         {"In the fragment 'Gains', all the items are not number values",
          "The default of parameter Gains holds the text \"2x\", which is no value of its type: a default is "
          "read whole, as a step input with that text is, or as YAML 1.2's core schema reads a plain scalar",
          "Could not parse default value for parameter Gains"}},
        {"{name: Level, type: number, default: }",
         {"Invalid type for the fragment 'Level'",
          "The default of parameter Level is null (left out, ~ or null), which only a text parameter takes, as "
          "the text written",
          "Could not parse default value for parameter Level"}},
        {"{name: Frames, type: integer, default: 18446744073709551616}",
         {"In the fragment 'Frames', the item is not an integer value",
          "The default of parameter Frames holds 18446744073709551616, a whole number that fits no 64-bit "
          "integer, signed or unsigned, which a pipeline passes integers on as",
          "Could not parse default value for parameter Frames"}},
        {"{name: Frames, type: list(integer), default: [1, -18446744073709551615]}",
         {"In the fragment 'Frames', all the items are not integer values",
          "The default of parameter Frames holds -18446744073709551615, a whole number that fits no 64-bit "
          "integer, signed or unsigned, which a pipeline passes integers on as",
          "Could not parse default value for parameter Frames"}},
        {"{name: Frames, type: integer, default: 1e20}",
         {"The default of parameter Frames holds 1e+20, a whole number that fits no 64-bit integer, signed or "
          "unsigned, which a pipeline passes integers on as",
          "Could not parse default value for parameter Frames"}},
    };
    for (const refusal& r : refusals)
    {
        SCOPED_TRACE(r.parameter);
        callable_pipeline pipeline;
        const pembrix::status result = ostrana::callable_pipeline_loader().load(
            (details + "parameters:\n  - " + r.parameter + "\nsteps: []\n").c_str(), pipeline);
        expect_status(result, 2, r.messages);
    }
}

// An integer default reaches an integer property exactly, up to 2^53 - 1: the context holds it as
// a floating-point number, which is whole and exact there.
TEST_F(PipelineValues, IntegerDefaultsUpToTheExactLimitReachTheCallable)
{
    for (const char* written : {"9007199254740991", "-9007199254740991"})
    {
        SCOPED_TRACE(written);
        const auto pipeline = load_yaml(pipeline_with_default("integer", written));
        ostrana::data_group group = fresh_group();
        const pembrix::status ran = pipeline->execute(group, json::object());
        ASSERT_TRUE(ran) << ran.message("\n");
        EXPECT_EQ(group.retrieve_attribute("Count").read<double>(), std::stod(written));
    }
}

// Integer defaults of 2^53 and more in magnitude, up to the 64-bit limits, reach the context as
// the exact integers written: a text receives their digits, a number property the double the
// integer converts to, a condition compares them exactly; the caller's value still wins.
TEST_F(PipelineValues, LargeIntegerDefaultsReachTheStepsExactly)
{
    struct large_case
    {
        const char* written;
        const char* digits;
        double number;
    };
    const large_case cases[] = {
        {"9007199254740992", "9007199254740992", 9007199254740992.0},
        {"-9007199254740992", "-9007199254740992", -9007199254740992.0},
        {"9007199254740993", "9007199254740993", 9007199254740992.0},
        {"1152921504606846976", "1152921504606846976", 1152921504606846976.0},
        {"9223372036854775807", "9223372036854775807", 9223372036854775808.0},
        {"-9223372036854775808", "-9223372036854775808", -9223372036854775808.0},
        {"18446744073709551615", "18446744073709551615", 18446744073709551616.0},
        {"0xFFFFFFFFFFFFFFFF", "18446744073709551615", 18446744073709551616.0},
        {"1.0e16", "10000000000000000", 1e16},
        {"'9007199254740993'", "9007199254740993", 9007199254740992.0},
    };
    for (const large_case& c : cases)
    {
        SCOPED_TRACE(c.written);
        const auto pipeline = load_yaml(details + "parameters:\n  - {name: P, type: integer, default: " + c.written +
                                        "}\nsteps:\n  - task: test.echo.values\n    condition: \"${{ parameters.P == " +
                                        c.digits + " }}\"\n    inputs: {Text: \"${{ parameters.P }}\", "
                                        "Number: \"${{ parameters.P }}\"}\n");
        ostrana::data_group group = fresh_group();
        const pembrix::status ran = pipeline->execute(group, json::object());
        ASSERT_TRUE(ran) << ran.message("\n");
        ASSERT_TRUE(group.exists_attribute("Text"));
        EXPECT_EQ(group.retrieve_attribute("Text").read<std::string>(), c.digits);
        EXPECT_EQ(group.retrieve_attribute("Number").read<double>(), c.number);

        ostrana::data_group given = fresh_group();
        ASSERT_TRUE(pipeline->execute(given, json::parse(R"({"parameters": {"P": 5}})")));
        EXPECT_FALSE(given.exists_attribute("Text"));
    }

    const auto list = load_yaml(details + "parameters:\n  - {name: P, type: list(integer), default: [1, 9007199254740993, "
                                          "18446744073709551615]}\nsteps:\n  - task: test.echo.values\n    inputs: "
                                          "{Numbers: \"${{ parameters.P }}\"}\n");
    ostrana::data_group group = fresh_group();
    const pembrix::status ran = list->execute(group, json::object());
    ASSERT_TRUE(ran) << ran.message("\n");
    numbers received;
    group.retrieve_attribute("Numbers").read_values(received);
    EXPECT_EQ(received, (numbers{1.0, 9007199254740992.0, 18446744073709551616.0}));
}

// The same list, given as a pipeline default and in a JSON configuration, reaches the callable
// with the same items.
TEST_F(PipelineValues, ListDefaultsKeepEveryItemAsTheConfigurationDoes)
{
    ostrana::data_group direct = fresh_group();
    ASSERT_TRUE(ostrana::callable_builder().evaluate(
        direct, json{{"callable_unit", "test.echo.values"}, {"Numbers", json::parse("[1, 2.5]")}}));
    numbers given;
    direct.retrieve_attribute("Numbers").read_values(given);
    EXPECT_EQ(given, (numbers{1.0, 2.5}));

    const auto pipeline = load_yaml(pipeline_with_default("list(number)", "[1, 2.5]"));
    ostrana::data_group group = fresh_group();
    ASSERT_TRUE(pipeline->execute(group, json::object()));
    numbers defaulted;
    group.retrieve_attribute("Numbers").read_values(defaulted);
    EXPECT_EQ(defaulted, given);
}

TEST_F(PipelineValues, TextListDefaultsAreDrawnAsTexts)
{
    const auto pipeline = load_yaml(pipeline_with_default("list(string)", "[\"1st\", \"2nd\"]"));
    std::ostringstream dot;
    pipeline->dump(dot, dot_export_mode::simple);
    EXPECT_NE(dot.str().find("P:list(string) = [1st,2nd]"), std::string::npos) << dot.str();
}

// Integers beyond the signed 64-bit range in the context are compared and computed exactly.
TEST_F(PipelineValues, LargeIntegersInConditionsAndInputsAreExact)
{
    const auto pipeline = load_yaml(details + R"(parameters:
  - {name: A, type: number}
  - {name: B, type: number}
steps:
  - task: test.echo.values
    condition: "${{ parameters.A != parameters.B }}"
    inputs: {Number: "${{ parameters.A - parameters.B }}", Text: "${{ parameters.A }}"}
  - task: test.echo.values
    condition: "${{ parameters.A == parameters.B }}"
    inputs: {Count: "${{ 1 }}"}
)");
    ostrana::data_group group = fresh_group();
    const pembrix::status result = pipeline->execute(
        group, json::parse(R"({"parameters": {"A": 18446744073709551615, "B": 18446744073709551614}})"));
    ASSERT_TRUE(result) << result.message("\n");
    ASSERT_TRUE(group.exists_attribute("Number"));
    EXPECT_EQ(group.retrieve_attribute("Number").read<double>(), 1.0);
    EXPECT_EQ(group.retrieve_attribute("Text").read<std::string>(), "18446744073709551615");
    // The second step's condition is false: it did not run.
    EXPECT_FALSE(group.exists_attribute("Count"));
}

// A NUL in a text of a configuration would reach the callable as the text before it: refused.
TEST_F(PipelineValues, ConfigurationTextsHoldingANulAreRefused)
{
    const json configurations[] = {
        {{"callable_unit", "test.threshold.detect"}, {"ResultName", std::string("R\0tail", 6)}},
        {{"callable_unit", "test.echo.values"}, {"Text", std::string("R\0tail", 6)}},
        {{"callable_unit", "test.echo.values"}, {"Texts", {"a", std::string("x\0y", 3)}}},
    };
    for (const json& configuration : configurations)
    {
        SCOPED_TRACE(configuration.dump());
        ostrana::data_group group = fresh_group();
        const pembrix::status result = ostrana::callable_builder().evaluate(group, configuration);
        EXPECT_EQ(result.value(), 128);
        EXPECT_TRUE(group.list_attributes_name().empty());
    }
}
