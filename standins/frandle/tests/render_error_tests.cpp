// Render failures: every one is a render_error whose text carries the prefix, the position
// "(at line:column)" and a message saying what is wrong.
#include <pembrix/frandle.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using nlohmann::json;

namespace {

struct error_case
{
    const char* text;
    std::size_t line;
    std::size_t column;
    const char* message;
};

const json& context()
{
    static const json data = {{"parameters", {{"Gain", 2.5}, {"Name", "left"}, {"Flag", 1.0}}},
                              {"list", {1, 2}}};
    return data;
}

} // namespace

TEST(FrandleRenderErrors, TextCarriesPrefixPositionAndMessage)
{
    const error_case cases[] = {
        // Unknown variables, at the variable's first character.
        {"${{ parameters.Missing }}", 1, 5, "variable 'parameters.Missing' not found"},
        {"abc ${{ subject.mass }}", 1, 9, "variable 'subject.mass' not found"},
        {"${{ parameters.Gain.value }}", 1, 5, "variable 'parameters.Gain.value' not found"},
        {"${{ list.2 }}", 1, 5, "variable 'list.2' not found"},
        {"${{ parameters.gain }}", 1, 5, "variable 'parameters.gain' not found"},
        {"first line\n  second ${{ parameters.Gain }}\n${{ nope }}", 3, 5, "variable 'nope' not found"},
        {"\xC3\xA9\xC3\xA9 ${{ nope }}", 1, 8, "variable 'nope' not found"},
        // Unterminated expressions, at the opening delimiter.
        {"${{ parameters.Gain", 1, 1, "unterminated '${{': no '}}' follows"},
        {"ok ${{ 1 }} then ${{ 2 +", 1, 18, "unterminated '${{': no '}}' follows"},
        {"${{", 1, 1, "unterminated '${{': no '}}' follows"},
        {"${{ parameters.Gain }", 1, 21, "unexpected '}'; an expression ends with '}}'"},
        {"${{ \"}}\"", 1, 1, "unterminated '${{': no '}}' follows"},
        {"${{ \"abc }}", 1, 5, "unterminated string"},
        // Nested delimiters.
        {"${{ ${{ parameters.Gain }} }}", 1, 5, "'${{' inside an expression; close the expression with '}}' first"},
        {"${{ 1 + ${{", 1, 9, "'${{' inside an expression; close the expression with '}}' first"},
        // Syntax.
        {"${{ }}", 1, 5, "empty expression"},
        {"${{}}", 1, 4, "empty expression"},
        {"${{ 1 + }}", 1, 9, "expected a value, found '}}'"},
        {"${{ 1 2 }}", 1, 7, "expected an operator or '}}', found '2'"},
        {"${{ parameters.Gain parameters.Name }}", 1, 21, "expected an operator or '}}', found 'parameters.Name'"},
        {"${{ (1 + 2 }}", 1, 12, "expected ')', found '}}'"},
        {"${{ 1 + 2) }}", 1, 10, "expected an operator or '}}', found ')'"},
        {"${{ a = 1 }}", 1, 7, "unexpected '=', compare with '=='"},
        {"${{ !true }}", 1, 5, "unexpected '!', negate with 'not'"},
        {"${{ a & b }}", 1, 7, "unexpected character '&'"},
        {"${{ parameters. }}", 1, 15, "unexpected character '.'"},
        {"${{ .5 }}", 1, 5, "unexpected character '.'"},
        {"${{ 1.5.2 }}", 1, 8, "unexpected character '.'"},
        {"${{ 3abc }}", 1, 5, "malformed number '3abc'"},
        {"${{ 1e999 }}", 1, 5, "number '1e999' is out of range"},
        {"${{ \"a\\qb\" }}", 1, 7, "unknown escape sequence '\\q' in a string"},
        {"${{ and }}", 1, 5, "expected a value, found 'and'"},
        {"${{ true and }}", 1, 14, "expected a value, found '}}'"},
        {"${{ not }}", 1, 9, "expected a value, found '}}'"},
        // Operations on values of the wrong kind, at the operator.
        {"${{ parameters.Name * 2 }}", 1, 21, "'*' cannot combine the string \"left\" and the number 2"},
        {"${{ parameters.Name + 1 }}", 1, 21, "'+' cannot combine the string \"left\" and the number 1"},
        {"${{ list - 1 }}", 1, 10, "'-' cannot combine an array and the number 1"},
        {"${{ parameters.Name < 3 }}", 1, 21, "'<' cannot combine the string \"left\" and the number 3"},
        {"${{ null >= 0 }}", 1, 10, "'>=' cannot combine null and the number 0"},
        {"${{ -parameters.Name }}", 1, 5, "'-' cannot negate the string \"left\""},
        {"${{ 1 / 0 }}", 1, 7, "division by zero"},
        {"${{ parameters.Gain / 0.0 }}", 1, 21, "division by zero"},
        {"${{ parameters.Flag and true }}", 1, 21,
         "'and' needs true or false, not the number 1.0; compare the value instead, for example 'x == 1'"},
        {"${{ false or 1 }}", 1, 11,
         "'or' needs true or false, not the number 1; compare the value instead, for example 'x == 1'"},
        {"${{ not parameters.Name }}", 1, 5,
         "'not' needs true or false, not the string \"left\"; compare the value instead, for example 'x == 1'"},
    };
    for (const auto& c : cases)
    {
        try
        {
            pembrix::frandle::render(c.text, context(), "${{", "}}");
            ADD_FAILURE() << c.text << " rendered without error";
        }
        catch (const pembrix::frandle::render_error& e)
        {
            const std::string expected = "[inja.exception.render_error] (at " + std::to_string(c.line) + ":" +
                                         std::to_string(c.column) + ") " + c.message;
            EXPECT_EQ(e.what(), expected) << c.text;
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_EQ(e.column(), c.column) << c.text;
            EXPECT_STREQ(e.message(), c.message) << c.text;
        }
    }
}

// Parentheses, "not" and unary minus nest by recursion: input nested deeper than the renderer
// allows is a render_error at the token that goes one level too deep, not a stack overflow.
TEST(FrandleRenderErrors, NestingDeeperThanTheLimitIsRefused)
{
    const auto repeated = [](std::string_view part, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += part;
        return text;
    };
    const std::string message = "expressions nested deeper than 256 levels";
    struct depth_case
    {
        std::string text;
        std::size_t column; // of the token that opens level 257
    };
    const depth_case cases[] = {
        {"${{ " + repeated("(", 8000) + "1" + repeated(")", 8000) + " }}", 5 + 256},
        {"${{ " + repeated("not ", 200000) + "true }}", 5 + 256 * 4},
        {"${{ " + repeated("- ", 200000) + "1 }}", 5 + 256 * 2},
        {"${{ " + repeated("(not -", 100) + "1" + repeated(")", 100) + " }}", 5 + 85 * 6 + 1},
        // The operand that "or" skips is read with the same limit.
        {"${{ true or " + repeated("(", 300) + "x" + repeated(")", 300) + " }}", 13 + 256},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        try
        {
            pembrix::frandle::render(c.text, context(), "${{", "}}");
            ADD_FAILURE() << "rendered without error";
        }
        catch (const pembrix::frandle::render_error& e)
        {
            EXPECT_EQ(e.line(), 1u);
            EXPECT_EQ(e.column(), c.column);
            EXPECT_EQ(e.message(), message);
        }
    }

    // The deepest nesting allowed still renders.
    EXPECT_EQ(pembrix::frandle::render("${{ " + repeated("(", 256) + "2" + repeated(")", 256) + " }}", context(), "${{",
                                       "}}"),
              "2");
    EXPECT_EQ(pembrix::frandle::render("${{ " + repeated("- ", 256) + "2 }}", context(), "${{", "}}"), "2");
}

TEST(FrandleRenderErrors, ErrorsDeriveFromStdException)
{
    try
    {
        pembrix::frandle::render("${{ missing }}", json::object(), "${{", "}}");
        FAIL() << "no exception";
    }
    catch (const std::exception& e)
    {
        EXPECT_NE(dynamic_cast<const pembrix::frandle::render_error*>(&e), nullptr);
    }
}

TEST(FrandleRenderErrors, CopiesKeepTheirText)
{
    const pembrix::frandle::render_error original(2, 7, "variable 'x' not found");
    const pembrix::frandle::render_error copy = original;
    EXPECT_STREQ(copy.what(), "[inja.exception.render_error] (at 2:7) variable 'x' not found");
    EXPECT_STREQ(copy.message(), "variable 'x' not found");
}
