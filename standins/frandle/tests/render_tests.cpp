// Rendering: text outside the delimiters, variable paths, literals, operators and how values
// become text.
#include <pembrix/frandle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

std::string render(std::string_view text, const json& data = json::object())
{
    return pembrix::frandle::render(text, data, "${{", "}}");
}

const json& context()
{
    static const json data = json::parse(R"({
        "parameters": {"Gain": 2.5, "Count": 4, "Flag": 1.0, "Off": 0.0, "Name": "left",
                       "Side": "Left", "Empty": "", "Nothing": null, "left-knee": "LKNE",
                       "Markers": ["LASI", "RASI"], "Range": [0, 10], "Nested": {"a": 1, "b": [true, null]}},
        "subject": {"mass": 72.5, "height": 1.8, "tags": {"0": "zero"}},
        "model": "Segments/Left",
        "x-1": 7
    })");
    return data;
}

struct render_case
{
    const char* text;
    const char* expected;
};

void check(const std::vector<render_case>& cases)
{
    for (const auto& c : cases)
    {
        try
        {
            EXPECT_EQ(render(c.text, context()), c.expected) << c.text;
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << c.text << " threw " << e.what();
        }
    }
}

} // namespace

TEST(FrandleRender, TextOutsideDelimitersIsCopiedUnchanged)
{
    check({
        {"", ""},
        {"plain text", "plain text"},
        {"Segments/Left", "Segments/Left"},
        {"a }} b", "a }} b"},
        {"$ {{ not an expression }}", "$ {{ not an expression }}"},
        {"${ {x}}", "${ {x}}"},
        {"{{ parameters.Gain }}", "{{ parameters.Gain }}"},
        {"line one\n\tline two ", "line one\n\tline two "},
        {"false", "false"},
    });
}

TEST(FrandleRender, VariablePaths)
{
    check({
        {"${{parameters.Gain}}", "2.5"},
        {"${{ parameters.Gain }}", "2.5"},
        {"${{\n\tparameters.Gain\n}}", "2.5"},
        {"${{ parameters.Count }}", "4"},
        {"${{ parameters.Name }}", "left"},
        {"${{ parameters.Empty }}", ""},
        {"${{ parameters.Nothing }}", "null"},
        {"${{ subject.mass }}", "72.5"},
        {"${{ model }}", "Segments/Left"},
        {"${{ parameters.left-knee }}", "LKNE"},
        {"${{ x-1 }}", "7"},
        {"${{ parameters.Markers }}", R"(["LASI","RASI"])"},
        {"${{ parameters.Markers.1 }}", "RASI"},
        {"${{ parameters.Nested }}", R"({"a":1,"b":[true,null]})"},
        {"${{ parameters.Nested.b.0 }}", "true"},
        {"${{ subject.tags.0 }}", "zero"},
        {"${{ subject }}", R"({"height":1.8,"mass":72.5,"tags":{"0":"zero"}})"},
    });
}

TEST(FrandleRender, SeveralExpressionsAndSurroundingText)
{
    check({
        {"${{ model }}/Filtered", "Segments/Left/Filtered"},
        {"${{parameters.Name}}_${{parameters.Count}}", "left_4"},
        {"gain=${{ parameters.Gain }}; mass=${{ subject.mass }}.", "gain=2.5; mass=72.5."},
        {"${{ 1 }}${{ 2 }}", "12"},
    });
}

TEST(FrandleRender, Literals)
{
    check({
        {"${{ 1 }}", "1"},
        {"${{ 0 }}", "0"},
        {"${{ 2.5 }}", "2.5"},
        {"${{ 1e3 }}", "1000.0"},
        {"${{ 2.5E-1 }}", "0.25"},
        {"${{ 18446744073709551615 }}", "18446744073709551615"},
        {"${{ 18446744073709551616 }}", "1.8446744073709552e+19"},
        {"${{ \"text\" }}", "text"},
        {"${{ 'single' }}", "single"},
        {"${{ \"it's\" }}", "it's"},
        {"${{ 'say \"hi\"' }}", "say \"hi\""},
        {R"(${{ "a\"b\\c\/d\te\nf\'g" }})", "a\"b\\c/d\te\nf'g"},
        {"${{ \"\" }}", ""},
        {"${{ \"}}\" }}", "}}"},
        {"${{ \"${{\" }}", "${{"},
        {"${{ true }}", "true"},
        {"${{ false }}", "false"},
        {"${{ null }}", "null"},
    });
}

TEST(FrandleRender, Arithmetic)
{
    check({
        {"${{ 1 + 2 }}", "3"},
        {"${{ 1 + 2 * 3 }}", "7"},
        {"${{ (1 + 2) * 3 }}", "9"},
        {"${{ 10 - 4 - 3 }}", "3"},
        {"${{ 3-1 }}", "2"},
        {"${{ 12 / 4 / 3 }}", "1"},
        {"${{ 7 / 2 }}", "3.5"},
        {"${{ 6 / -1 }}", "-6"},
        {"${{ 1 / 4 }}", "0.25"},
        {"${{ 0.5 + 0.25 }}", "0.75"},
        {"${{ 2 * 1.5 }}", "3.0"},
        {"${{ -3 }}", "-3"},
        {"${{ - - 3 }}", "3"},
        {"${{ -parameters.Gain }}", "-2.5"},
        {"${{ 2 * -3 }}", "-6"},
        {"${{ parameters.Gain * 2 }}", "5.0"},
        {"${{ parameters.Count - 1 }}", "3"},
        {"${{ parameters.Count -1 }}", "3"},
        {"${{ subject.mass * 9.81 }}", "711.225"},
        {"${{ 9223372036854775807 + 1 }}", "9223372036854775808"},
        {"${{ 18446744073709551615 + 1 }}", "1.8446744073709552e+19"},
        {"${{ parameters.Name + \"_\" + parameters.Side }}", "left_Left"},
    });
}

TEST(FrandleRender, ComparisonsAndLogic)
{
    check({
        {"${{ parameters.Gain > 2 }}", "true"},
        {"${{ parameters.Gain >= 2.5 }}", "true"},
        {"${{ parameters.Gain < 2.5 }}", "false"},
        {"${{ parameters.Gain <= 2.5 }}", "true"},
        {"${{ parameters.Count == 4 }}", "true"},
        {"${{ parameters.Count == 4.0 }}", "true"},
        {"${{ parameters.Count != 4 }}", "false"},
        {"${{ parameters.Flag == 1 }}", "true"},
        {"${{ parameters.Off == 1 }}", "false"},
        {"${{ parameters.Name == \"left\" }}", "true"},
        {"${{ parameters.Side == \"left\" }}", "false"},
        {"${{ \"abc\" < \"abd\" }}", "true"},
        {"${{ parameters.Nothing == null }}", "true"},
        {"${{ parameters.Name == 1 }}", "false"},
        {"${{ parameters.Name != 1 }}", "true"},
        {"${{ parameters.Markers == parameters.Markers }}", "true"},
        {"${{ true and false }}", "false"},
        {"${{ true or false }}", "true"},
        {"${{ not false }}", "true"},
        {"${{ not not true }}", "true"},
        {"${{ false or false or true }}", "true"},
        {"${{ true or false and false }}", "true"},
        {"${{ (true or false) and false }}", "false"},
        {"${{ not parameters.Count > 3 }}", "false"},
        {"${{ parameters.Flag == 1 and subject.mass > 50 }}", "true"},
        {"${{ 1 + 1 == 2 }}", "true"},
        {"${{ 1 < 2 == true }}", "true"},
    });
}

// Whole numbers of either sign that fit 64 bits compare and compute exactly, and an integer
// compares with a floating-point number by value: 2^64 - 1 and 2^64 - 2 are no longer the same
// double, nor is 2^53 + 1 equal to 2^53.
TEST(FrandleRender, LargeIntegersAreExact)
{
    const json data = json::parse(R"({
        "u": {"max": 18446744073709551615, "below": 18446744073709551614, "two63": 9223372036854775808,
              "i63": 9223372036854775807, "min": -9223372036854775808, "p53": 9007199254740993,
              "f53": 9007199254740992.0, "f64": 18446744073709551616.0},
        "lists": {"max": [18446744073709551615], "minus_one": [-1], "rounded": [18446744073709551616.0],
                  "one": [1], "one_float": [1.0]},
        "maps": {"max": {"v": 18446744073709551615}, "minus_one": {"v": -1}}
    })");
    const std::pair<const char*, const char*> cases[] = {
        {"${{ u.max != u.below }}", "true"},
        {"${{ u.max == u.below }}", "false"},
        {"${{ u.max > u.below }}", "true"},
        {"${{ u.below >= u.max }}", "false"},
        {"${{ u.max - u.below }}", "1"},
        {"${{ u.below - u.max }}", "-1"},
        {"${{ u.i63 < u.two63 }}", "true"},
        {"${{ u.two63 - 1 }}", "9223372036854775807"},
        {"${{ u.i63 + 1 == u.two63 }}", "true"},
        {"${{ u.min < u.max }}", "true"},
        {"${{ u.p53 == u.f53 }}", "false"},
        {"${{ u.p53 > u.f53 }}", "true"},
        {"${{ u.f53 == 9007199254740992 }}", "true"},
        {"${{ u.max == u.f64 }}", "false"},
        {"${{ u.max < u.f64 }}", "true"},
        {"${{ u.max < 1e300 }}", "true"},
        {"${{ u.min > -1e300 }}", "true"},
        {"${{ -u.two63 }}", "-9223372036854775808"},
        {"${{ -u.min }}", "9223372036854775808"},
        {"${{ -u.max }}", "-1.8446744073709552e+19"},
        {"${{ u.min - 1 }}", "-9.223372036854776e+18"},
        {"${{ u.max + 1 }}", "1.8446744073709552e+19"},
        {"${{ u.i63 * 2 }}", "18446744073709551614"},
        {"${{ u.max * 2 }}", "3.6893488147419103e+19"},
        {"${{ u.max / 5 }}", "3689348814741910323"},
        {"${{ u.max / 2 }}", "9.223372036854776e+18"},
        {"${{ u.min / -1 }}", "9223372036854775808"},
        {"${{ u.max / u.max }}", "1"},
        {"${{ lists.max == lists.minus_one }}", "false"},
        {"${{ lists.max == lists.rounded }}", "false"},
        {"${{ lists.one == lists.one_float }}", "true"},
        {"${{ maps.max == maps.minus_one }}", "false"},
        {"${{ maps.max != maps.minus_one }}", "true"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(render(text, data), expected) << text;
}

TEST(FrandleRender, AndOrSkipTheOperandThatCannotChangeTheResult)
{
    // The skipped operand is read for its syntax only: its variables need not exist.
    check({
        {"${{ false and missing.value }}", "false"},
        {"${{ true or missing.value > 1 }}", "true"},
        {"${{ parameters.Count > 10 and parameters.Name / 0 == 1 }}", "false"},
    });
}

TEST(FrandleRender, SpecialNumbers)
{
    const json data = {{"values",
                        {{"nan", std::numeric_limits<double>::quiet_NaN()},
                         {"negative_nan", -std::numeric_limits<double>::quiet_NaN()},
                         {"inf", std::numeric_limits<double>::infinity()},
                         {"minus_inf", -std::numeric_limits<double>::infinity()}}}};
    EXPECT_EQ(render("${{ values.nan }}", data), "nan");
    EXPECT_EQ(render("${{ values.negative_nan }}", data), "nan");
    EXPECT_EQ(render("${{ values.nan * 2 }}", data), "nan");
    EXPECT_EQ(render("${{ values.nan == values.nan }}", data), "false");
    EXPECT_EQ(render("${{ values.nan != values.nan }}", data), "true");
    EXPECT_EQ(render("${{ values.inf }}", data), "inf");
    EXPECT_EQ(render("${{ values.minus_inf }}", data), "-inf");
    EXPECT_EQ(render("${{ values.inf > 1e308 }}", data), "true");
}

TEST(FrandleRender, TextThatIsNotUtf8InsideJsonIsReplacedNotThrown)
{
    const json data = {{"list", {std::string("\xff")}}, {"raw", std::string("\xff")}};
    EXPECT_EQ(render("${{ raw }}", data), "\xff");
    EXPECT_EQ(render("${{ list }}", data), "[\"\xEF\xBF\xBD\"]");
}

TEST(FrandleRender, DataThatIsNotAnObjectHasNoVariables)
{
    EXPECT_EQ(render("${{ 1 + 1 }}", json()), "2");
    EXPECT_THROW(render("${{ a }}", json()), pembrix::frandle::render_error);
    EXPECT_THROW(render("${{ a }}", json::array({1})), pembrix::frandle::render_error);
    EXPECT_EQ(render("plain", json(3)), "plain");
}

TEST(FrandleRender, OtherDelimiters)
{
    EXPECT_EQ(pembrix::frandle::render("<% a + 1 %> and ${{ a }}", {{"a", 1}}, "<%", "%>"), "2 and ${{ a }}");
    EXPECT_THROW(pembrix::frandle::render("x", json::object(), "", "}}"), pembrix::frandle::render_error);
    EXPECT_THROW(pembrix::frandle::render("x", json::object(), "${{", ""), pembrix::frandle::render_error);
}
