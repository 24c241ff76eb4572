// Quoted scalars as YAML defines them: escapes written as UTF-8, line folding (empty lines kept
// as line feeds), keys compared after their escapes, and the reader of quoted scalars itself on
// cut, malformed and random texts. Expected texts follow YAML 1.2's escapes and folding rules (and
// agree with PyYAML).
#include "yaml_quoted.h"
#include "yaml_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

using pembrix::yaml::details::read_quoted_scalar;
using yaml_testing::describe;
using yaml_testing::parse;
using yaml_testing::refusal;

namespace {

struct scalar_case
{
    std::string_view scalar;  // as written in the document, quotes included
    std::string_view text;    // what YAML reads
};

void PrintTo(const scalar_case& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.scalar));
}

class QuotedScalars : public ::testing::TestWithParam<scalar_case>
{
};

// Each scalar is read as a map's value and as a sequence's item.
TEST_P(QuotedScalars, ReadAsYamlDefinesThem)
{
    const std::string scalar(GetParam().scalar);
    EXPECT_EQ(describe(parse("k: " + scalar + "\n")["k"]), GetParam().text);
    EXPECT_EQ(describe(parse("- " + scalar + "\n")[0]), GetParam().text);
}

using namespace std::string_view_literals;

// Every escape YAML defines, each in UTF-8: "\N" and "\_" (U+0085 and U+00A0) were single bytes.
INSTANTIATE_TEST_SUITE_P(Escapes, QuotedScalars, ::testing::Values(
    scalar_case{R"("\_")", "\xC2\xA0"},
    scalar_case{R"("\N")", "\xC2\x85"},
    scalar_case{R"("a\_b\Nc")", "a\xC2\xA0" "b\xC2\x85" "c"},
    scalar_case{R"("\L\P")", "\xE2\x80\xA8\xE2\x80\xA9"},
    scalar_case{R"("\x41\xe9\x80\xFF")", "A\xC3\xA9\xC2\x80\xC3\xBF"},
    scalar_case{R"("\u00e9\u20AC\uFFFF")", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
    scalar_case{R"("\U0001F600\U0010FFFF")", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    scalar_case{R"("\a\b\t\n\v\f\r\e")", "\x07\x08\x09\x0A\x0B\x0C\x0D\x1B"},
    scalar_case{R"("[\0]")", "[\0]"sv},
    scalar_case{"\"\\\t|\\ |\\/|\\\"|\\\\\"", "\t| |/|\"|\\"}));

// A break between texts reads as a space, each empty line after it as a line feed; blanks around
// breaks go, escaped ones stay; an escaped break joins its lines. A text of nothing but line
// breaks once lost its line feeds, and one ending in empty lines lost one of them.
INSTANTIATE_TEST_SUITE_P(Folding, QuotedScalars, ::testing::Values(
    scalar_case{"\"\n\n\"", "\n"},
    scalar_case{"'\n\n'", "\n"},
    scalar_case{"\"\n\n\n\n\"", "\n\n\n"},
    scalar_case{"\"  \n  \n  \"", "\n"},
    scalar_case{"\"a\n\n\n\"", "a\n\n"},
    scalar_case{"'it''s\n\n\n'", "it's\n\n"},
    scalar_case{"\"\n\"", " "},
    scalar_case{"\"a\n\n  b\"", "a\nb"},
    scalar_case{"\" a \t\n  b \"", " a b "},
    scalar_case{"\"a\\t\n  b\"", "a\t b"},
    scalar_case{"\"a\r\n\r\n  b\"", "a\nb"},
    scalar_case{"\"a\rb\"", "a b"},
    scalar_case{"\"a\\\n  b\"", "ab"},
    scalar_case{"\"a \\\n\n  b\"", "a \nb"},
    scalar_case{"\"x\\\n  \\ y\"", "x y"},
    scalar_case{"'a\n  b'", "a b"}));

// Keys are compared as read: escapes that write the same text make the same key.
TEST(QuotedScalars, KeysRepeatedThroughEscapesAreRefused)
{
    EXPECT_EQ(refusal("{\"\\_\": 1, \"\\u00a0\": 2}"), "file:1:11 (10B): the key '\xC2\xA0' appears twice in this map");
    EXPECT_EQ(refusal("{\"\\x61\": 1, a: 2}"), "file:1:13 (12B): the key 'a' appears twice in this map");
    EXPECT_EQ(refusal("\"\\N\": 1\n\"\\x85\": 2\n"), "file:2:1 (8B): the key '\xC2\x85' appears twice in this map");
}

struct refused_case
{
    std::string_view text;  // the scalar starts at its first byte
    std::size_t at;         // where the error lies
    std::string_view why;
};

void PrintTo(const refused_case& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.text));
}

class QuotedScalarReader : public ::testing::TestWithParam<refused_case>
{
};

TEST_P(QuotedScalarReader, RefusesWithThePlaceOfTheFault)
{
    const auto read = read_quoted_scalar(GetParam().text, 0);
    EXPECT_EQ(read.error, GetParam().why);
    EXPECT_EQ(read.end, GetParam().at);
    EXPECT_EQ(read.value, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, QuotedScalarReader, ::testing::Values(
    refused_case{"\"abc", 0, "the quoted scalar is not closed before the end of the text"},
    refused_case{"'abc\n\n", 0, "the quoted scalar is not closed before the end of the text"},
    refused_case{"'it''", 0, "the quoted scalar is not closed before the end of the text"},
    refused_case{"\"ab\\", 0, "the quoted scalar is not closed before the end of the text"},
    refused_case{"\"ab\\\"", 0, "the quoted scalar is not closed before the end of the text"},
    refused_case{"\"a\\q\"", 2, "'\\q' is not an escape of a double-quoted scalar"},
    refused_case{"\"\\\xFF\"", 1, "'\\xFF' is not an escape of a double-quoted scalar"},
    refused_case{"\"\\x4\"", 1, "the escape '\\x' needs 2 hexadecimal digits"},
    refused_case{"\"\\u12", 1, "the escape '\\u' needs 4 hexadecimal digits"},
    refused_case{"\"\\U0001F6", 1, "the escape '\\U' needs 8 hexadecimal digits"},
    refused_case{"\"\\ud800\"", 1, "the escape '\\u' names U+D800, which is not a Unicode character"},
    refused_case{"\"x\\uDFFF\"", 2, "the escape '\\u' names U+DFFF, which is not a Unicode character"},
    refused_case{"\"\\U00110000\"", 1, "the escape '\\U' names U+110000, which is not a Unicode character"},
    refused_case{"\"\\UFFFFFFFF\"", 1, "the escape '\\U' names U+FFFFFFFF, which is not a Unicode character"}));

TEST(QuotedScalarReader, EndsPastTheClosingQuote)
{
    const auto double_quoted = read_quoted_scalar("k: \"a\\\"b\" # c", 3);
    EXPECT_EQ(double_quoted.error, "");
    EXPECT_EQ(double_quoted.value, "a\"b");
    EXPECT_EQ(double_quoted.end, 9u);

    const auto single_quoted = read_quoted_scalar("['it''s', x]", 1);
    EXPECT_EQ(single_quoted.error, "");
    EXPECT_EQ(single_quoted.value, "it's");
    EXPECT_EQ(single_quoted.end, 8u);
}

// Random texts of quotes, escapes, breaks and blanks: each is read or refused at a place inside
// it, never read past its end (the sanitizers watch every access).
TEST(QuotedScalarReader, RandomTextsEndCleanly)
{
    static constexpr std::string_view alphabet = "\"'\\\n\r \txuUN_0aF9";
    std::mt19937 random(20250302);
    for (int i = 0; i < 20000; ++i)
    {
        std::string text(1, i % 2 ? '"' : '\'');
        const std::size_t length = random() % 24;
        for (std::size_t j = 0; j < length; ++j)
            text += alphabet[random() % alphabet.size()];
        // A copy of exactly the text's size, so that reading past it is caught.
        const auto read = read_quoted_scalar(std::string_view(text), 0);
        SCOPED_TRACE(testing::PrintToString(text));
        if (read.error.empty())
        {
            ASSERT_LE(read.end, text.size());
            ASSERT_EQ(text[read.end - 1], text[0]);
        }
        else
            ASSERT_LT(read.end, text.size());
    }
}

} // namespace
