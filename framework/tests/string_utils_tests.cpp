// String utilities: splitting, affixes, trimming, number parsing, value items and escapes.
#include <pembrix/string_utils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace pembrix;
using views = std::vector<std::string_view>;

TEST(Split, DropsEmptyPieces)
{
    const struct
    {
        std::string_view text;
        std::string_view delimiters;
        views pieces;
    } cases[] = {
        {"a,,b", ",", {"a", "b"}},
        {",a,", ",", {"a"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"a b\tc", " \t", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
        {"a", ",", {"a"}},
        {"one;two,three", ",;", {"one", "two", "three"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.text, c.delimiters), c.pieces) << c.text;
}

TEST(Split, PiecesViewTheCallersText)
{
    const std::string text = "x=1";
    const auto pieces = split(text, "=");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].data(), text.data() + 2);
}

TEST(Affixes, PrefixAndSuffixTests)
{
    EXPECT_TRUE(starts_with("abc", ""));
    EXPECT_TRUE(starts_with("", ""));
    EXPECT_TRUE(starts_with("abc", "ab"));
    EXPECT_FALSE(starts_with("abc", "b"));
    EXPECT_FALSE(starts_with("ab", "abc"));
    EXPECT_TRUE(ends_with("abc", ""));
    EXPECT_TRUE(ends_with("abc", "bc"));
    EXPECT_FALSE(ends_with("abc", "ab"));
    EXPECT_FALSE(ends_with("bc", "abc"));
}

TEST(Trimming, RemovesAsciiWhiteSpaceOnly)
{
    std::string_view spaces = "   ";
    EXPECT_EQ(remove_leading_whitespace(spaces), 3u);
    EXPECT_TRUE(spaces.empty());

    std::string_view nbsp = "\xA0x";
    EXPECT_EQ(remove_leading_whitespace(nbsp), 0u);
    EXPECT_EQ(nbsp, "\xA0x");

    std::string_view both = " \t\n\v\f\rabc \r\n";
    EXPECT_EQ(remove_leading_whitespace(both), 6u);
    EXPECT_EQ(remove_trailing_whitespace(both), 3u);
    EXPECT_EQ(both, "abc");

    std::string_view empty;
    EXPECT_EQ(remove_trailing_whitespace(empty), 0u);
    std::string_view tail = "x\xA0";
    EXPECT_EQ(remove_trailing_whitespace(tail), 0u);
}

TEST(ParseNumeric, Doubles)
{
    const struct
    {
        std::string_view text;
        bool ok;
        double value;
    } cases[] = {
        {"12abc", true, 12.0},
        {"abc", false, 0.0},
        {"", false, 0.0},
        {"  -2.5e1 tail", true, -25.0},
        {"0x1p3", true, 8.0},
        {"+.5", true, 0.5},
        {"1e400", true, std::numeric_limits<double>::infinity()},
        {"-INFINITY", true, -std::numeric_limits<double>::infinity()},
        {"1.5]", true, 1.5},
    };
    for (const auto& c : cases)
    {
        double value = 99.0;
        EXPECT_EQ(parse_numeric(&value, c.text), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double value = 0.0;
    EXPECT_TRUE(parse_numeric(&value, "nan"));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(parse_numeric(&value, "NaN(123)"));
    EXPECT_TRUE(std::isnan(value));
}

TEST(ParseNumeric, Integers)
{
    const struct
    {
        std::string_view text;
        bool ok;
        std::int64_t value;
    } cases[] = {
        {"abc", false, 7},
        {"", false, 7},
        {"9223372036854775808", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775809", true, std::numeric_limits<std::int64_t>::min()},
        {" 42", true, 42},
        {"-17x", true, -17},
        {"+3", true, 3},
        {"1.9", true, 1},
        {"- 3", false, 7},
    };
    for (const auto& c : cases)
    {
        std::int64_t value = 7;
        EXPECT_EQ(parse_numeric(&value, c.text), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A view cut from a longer text reads only its own characters.
TEST(ParseNumeric, NeverReadsPastTheView)
{
    const std::string_view longer = "1.5e3";
    double real = 0.0;
    EXPECT_TRUE(parse_numeric(&real, longer.substr(0, 3)));
    EXPECT_EQ(real, 1.5);

    std::int64_t integer = 0;
    EXPECT_TRUE(parse_numeric(&integer, std::string_view("123").substr(0, 2)));
    EXPECT_EQ(integer, 12);

    // Without a terminator after the view's last byte: reading on would be caught by the
    // address sanitizer.
    const std::unique_ptr<char[]> digits(new char[3]{'2', '.', '5'});
    EXPECT_TRUE(parse_numeric(&real, std::string_view(digits.get(), 3)));
    EXPECT_EQ(real, 2.5);
    EXPECT_TRUE(parse_numeric(&integer, std::string_view(digits.get(), 1)));
    EXPECT_EQ(integer, 2);
}

TEST(ParseNumeric, LongNumbersAreReadWhole)
{
    double real = 0.0;
    EXPECT_TRUE(parse_numeric(&real, "1" + std::string(300, '0') + "x"));
    EXPECT_EQ(real, 1e300);
    EXPECT_TRUE(parse_numeric(&real, std::string(200, ' ') + "0." + std::string(200, '0') + "1"));
    EXPECT_EQ(real, 1e-201);

    std::int64_t integer = 0;
    EXPECT_TRUE(parse_numeric(&integer, std::string(300, '0') + "42"));
    EXPECT_EQ(integer, 42);
}

TEST(ParseValueItem, QuotedTexts)
{
    const struct
    {
        std::string_view text;
        bool ok;
        std::string value;
        bool failed;
        std::string_view rest;
    } cases[] = {
        {R"('\na', 'b')", true, "\na", false, ", 'b'"},
        {R"("it's")", true, "it's", false, ""},
        {R"('')", true, "", false, ""},
        {R"('a\'b')", false, "unchanged", false, "b'"},
        {"'open", false, "unchanged", true, ""},
        {"5", false, "unchanged", false, "5"},
        {"", false, "unchanged", false, ""},
    };
    for (const auto& c : cases)
    {
        string_scanner scanner(c.text);
        std::string value = "unchanged";
        EXPECT_EQ(parse_value_item(&value, &scanner), c.ok) << c.text;
        // A failed unescape leaves no meaningful output, so only successes are compared.
        EXPECT_TRUE(!c.ok || value == c.value) << c.text;
        EXPECT_EQ(scanner.failed, c.failed) << c.text;
        EXPECT_EQ(scanner.rest(), c.rest) << c.text;
    }
}

TEST(ParseValueItem, AFailureFailsEveryLaterItem)
{
    string_scanner scanner("'open");
    std::string value;
    EXPECT_FALSE(parse_value_item(&value, &scanner));
    EXPECT_TRUE(scanner.failed);

    string_scanner later(R"('a', 'b')");
    later.failed = true;
    EXPECT_FALSE(parse_value_item(&value, &later));
    EXPECT_EQ(later.rest(), ", 'b'"); // the item is still consumed
    bool flag = false;
    string_scanner words("true");
    words.failed = true;
    EXPECT_FALSE(parse_value_item(&flag, &words));
}

TEST(ParseValueItem, BooleanWords)
{
    const struct
    {
        std::string_view text;
        bool ok;
        bool value;
        bool failed;
        std::string_view rest;
    } cases[] = {
        {"True]", true, true, false, "]"},
        {"true", true, true, false, ""},
        {"1,", true, true, false, ","},
        {"false", true, false, false, ""},
        {"False ", true, false, false, " "},
        {"0", true, false, false, ""},
        {"TRUE", false, false, false, ""},
        {"yes,", false, false, false, ","},
        {"10", false, false, false, ""},
        {"", false, false, true, ""},
        {"-1", false, false, true, "-1"},
    };
    for (const auto& c : cases)
    {
        string_scanner scanner(c.text);
        bool value = !c.value;
        const bool before = value;
        EXPECT_EQ(parse_value_item(&value, &scanner), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : before) << c.text;
        EXPECT_EQ(scanner.failed, c.failed) << c.text;
        EXPECT_EQ(scanner.rest(), c.rest) << c.text;
    }
}

TEST(StringScanner, StepsMoveTheCursorAndTheCountTogether)
{
    string_scanner scanner("ab12;x");
    scanner.begin_token();
    scanner.many([](char c) { return c >= 'a' && c <= 'z'; });
    scanner.one([](char c) { return c >= '0' && c <= '9'; });
    EXPECT_EQ(scanner.token(), "ab1");
    scanner.end_token();
    scanner.literal("2;");
    EXPECT_FALSE(scanner.failed);
    EXPECT_EQ(scanner.token(), "ab1");
    EXPECT_EQ(scanner.rest(), "x");
    EXPECT_EQ(scanner.remaining, 1u);
    scanner.literal("xy");
    EXPECT_TRUE(scanner.failed);
    EXPECT_EQ(scanner.rest(), "x");
    scanner.one('x');
    EXPECT_TRUE(scanner.at_end());
    EXPECT_TRUE(scanner.failed);
}

TEST(Unescape, ResolvesEscapes)
{
    const struct
    {
        std::string_view input;
        std::string output;
    } cases[] = {
        {R"(plain)", "plain"},
        {R"(\101)", "A"},
        {R"(\x41)", "A"},
        {R"(\x0041)", "A"},
        {R"(\X4a)", "J"},
        {R"(\0)", std::string(1, '\0')},
        {R"(\1012)", "A2"},
        {R"(\08)", std::string("\0" "8", 2)},
        {R"(\377)", "\xFF"},
        {R"(\"\'\?\\)", "\"'?\\"},
        {R"(\a\b\f\n\r\t\v)", "\a\b\f\n\r\t\v"},
        {R"(a\x41g)", "aAg"},
    };
    for (const auto& c : cases)
    {
        std::string output = "previous content";
        std::string error = "untouched";
        EXPECT_TRUE(unescape(&output, c.input, &error)) << c.input;
        EXPECT_EQ(output, c.output) << c.input;
        EXPECT_EQ(error, "untouched") << c.input;
    }
}

TEST(Unescape, ReportsErrors)
{
    const struct
    {
        std::string_view input;
        std::string error;
    } cases[] = {
        {"abc\\", "String cannot end with \\"},
        {"\\x", "String cannot end with \\x"},
        {"\\X", "String cannot end with \\X"},
        {"\\xg", "\\x cannot be followed by a non-hex digit"},
        {"\\Xg", "\\x cannot be followed by a non-hex digit"},
        {"\\400", "Value of \\400 exceeds 0xff"},
        {"\\x100", "Value of \\x100 exceeds 0xff"},
        {"\\X1ff", "Value of \\X1ff exceeds 0xff"},
        {"\\x123456789abcdef0123", "Value of \\x123456789abcdef0123 exceeds 0xff"},
        {"\\q", "Unknown escape sequence: \\q"},
        {"\\8", "Unknown escape sequence: \\8"},
    };
    for (const auto& c : cases)
    {
        std::string output;
        std::string error;
        EXPECT_FALSE(unescape(&output, c.input, &error)) << c.input;
        EXPECT_EQ(error, c.error) << c.input;
        EXPECT_EQ(output.size(), c.input.size()) << c.input;
        EXPECT_FALSE(unescape(&output, c.input, nullptr)) << c.input;
    }
}

TEST(Unescape, WorksInPlace)
{
    std::string text = R"(a\tb\x41\101)";
    EXPECT_TRUE(unescape(&text, text, nullptr));
    EXPECT_EQ(text, "a\tbAA");

    std::string inner = R"(xx\ny)";
    EXPECT_TRUE(unescape(&inner, std::string_view(inner).substr(2), nullptr));
    EXPECT_EQ(inner, "\ny");
}

// Texts as messages and log lines quote them: valid UTF-8 on one line, no control character
// left for a terminal to act on, every byte still told.
TEST(EscapedText, ControlsAndBytesOfNoUtf8SequenceAreEscaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"POINT:LABELS", "POINT:LABELS"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xC2\xA0", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xC2\xA0"},
        {"back\\slash \\x41", "back\\slash \\x41"},
        {std::string("a\0b", 3), "a\\0b"},
        {"\t\n\r", "\\t\\n\\r"},
        {"\x01\x07\x08\x0B\x0C\x1B\x1F\x7F", "\\x01\\x07\\x08\\x0b\\x0c\\x1b\\x1f\\x7f"},
        {"K\x1B[2J\x1B]0;title\x07", "K\\x1b[2J\\x1b]0;title\\x07"},
        {"\xC2\x80 \xC2\x85 \xC2\x9B \xC2\x9F", "\\u0080 \\u0085 \\u009b \\u009f"}, // C1 characters
        {"\xFF" "A", "\\xffA"},
        {"\x80 \x9B", "\\x80 \\x9b"},                  // lone bytes, not C1 characters
        {"\xC0\x80", "\\xc0\\x80"},                    // an overlong NUL
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"ab\xE2\x82", "ab\\xe2\\x82"},                // cut at the end
        {"\xC2" "\n", "\\xc2\\n"},                     // a lead byte before a line feed
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(escaped_text(text), expected) << ::testing::PrintToString(text);
        // Escaping again changes nothing.
        EXPECT_EQ(escaped_text(expected), expected) << ::testing::PrintToString(text);
    }
}
