// Block scalars written after an anchor or a tag on their own line ("- &first |"): read as YAML
// reads them, lines of that shape inside other scalars left as written, and errors placed in the
// text as written. Expected texts are what YAML 1.2 gives (and agree with PyYAML).
#include "yaml_block_headers.h"
#include "yaml_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using pembrix::yaml::details::find_headers_after_properties;
using pembrix::yaml::details::header_move;
using pembrix::yaml::details::moved_headers;
using yaml_testing::describe;
using yaml_testing::parse;
using yaml_testing::refusal;

namespace {

struct document_case
{
    std::string_view document;
    std::string_view read;  // as yaml_testing::describe writes it
};

void PrintTo(const document_case& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.document));
}

class BlockScalarsAfterProperties : public ::testing::TestWithParam<document_case>
{
};

TEST_P(BlockScalarsAfterProperties, ReadAsYamlDefinesThem)
{
    EXPECT_EQ(describe(parse(GetParam().document)), GetParam().read);
}

// These were refused ("end of sequence not found"), or read with the indentation counted from
// the anchor: "|2" gave "one" instead of "  one".
INSTANTIATE_TEST_SUITE_P(Headers, BlockScalarsAfterProperties, ::testing::Values(
    document_case{"- &first |\n  one\n- *first\n- !!str |\n  two\n", "[one\n,one\n,two\n]"},
    document_case{"- &a |2\n    one\n", "[  one\n]"},
    document_case{"? &a |\n  one\n: v\n", "{one\n=v}"},
    document_case{"? k\n: &a !!str |\n  one\n", "{k=one\n}"},
    document_case{"key:\n  &a |\n  one\n", "{key=one\n}"},
    document_case{"k:\n  ? &a |\n    one\n  : v\n", "{k={one\n=v}}"},
    document_case{"- - &a >-\n    one\n    two\n  - x\n", "[[one two,x]]"},
    document_case{"- &a | # note\n  one\n- *a\n", "[one\n,one\n]"},
    document_case{"- &a |\r\n  one\r\n- *a\r\n", "[one\n,one\n]"},
    document_case{"- !<tag:yaml.org,2002:str> &a |\n  one\n", "[one\n]"},
    document_case{"- &a |\n  one\n  two\n\n- b\n", "[one\ntwo\n,b]"},
    document_case{"- &a |-\n  one\n\n- b\n", "[one,b]"},
    document_case{"- &a |\n\n  one\n", "[\none\n]"}));

// A folded scalar keeping its line breaks ("+") keeps every one after its last line, before
// another entry and at the end of the document, as the literal one does.
INSTANTIATE_TEST_SUITE_P(KeptLineBreaks, BlockScalarsAfterProperties, ::testing::Values(
    document_case{"k: >+\n  x\n\nj: y\n", "{k=x\n\n,j=y}"},
    document_case{"k: >+\n  x\n\n", "{k=x\n\n}"},
    document_case{"k: >+\n  x\n\n\n", "{k=x\n\n\n}"},
    document_case{"k: >+\n  x\n", "{k=x\n}"},
    document_case{"k: >+\n  x", "{k=x}"},
    document_case{"k: >+\r\n  x\r\n\r\nj: y\r\n", "{k=x\n\n,j=y}"},
    document_case{"k: >+\n  x\n  y\n\n  z\n\n\nj: y\n", "{k=x y\nz\n\n\n,j=y}"},
    document_case{"k: >+\n  x\n   more\n\nj: y\n", "{k=x\n more\n\n,j=y}"},
    document_case{"k: >+\n  x\n\n# comment\n\nj: y\n", "{k=x\n\n,j=y}"},
    document_case{"k: >+\n  x\n    \n\nj: y\n", "{k=x\n  \n\n,j=y}"},
    document_case{"k: >+\n\n\nj: y\n", "{k=\n\n,j=y}"},
    document_case{"k: >2+\n   x\n\nj: y\n", "{k= x\n\n,j=y}"},
    document_case{"k: >+2\n   x\n\nj: y\n", "{k= x\n\n,j=y}"},
    document_case{"- >+\n  x\n\n- y\n", "[x\n\n,y]"},
    document_case{"- &a >+\n  x\n\n- *a\n", "[x\n\n,x\n\n]"},
    document_case{"k: >+\n  x\n\n...\n", "{k=x\n\n}"},
    document_case{"k: |+\n  x\n\nj: y\n", "{k=x\n\n,j=y}"},
    document_case{"k: >\n  x\n\nj: y\n", "{k=x\n,j=y}"},
    document_case{"k: >-\n  x\n\nj: y\n", "{k=x,j=y}"}));

// The same with an indentation indicator ("+2", "2+"): the scalar's indentation is the parent's
// plus the indicator, so a line of spaces beyond it is a line of the scalar (spaces), not an
// empty line, and a line less indented than its first line but not than the scalar is content.
INSTANTIATE_TEST_SUITE_P(KeptLineBreaksWithIndentationIndicator, BlockScalarsAfterProperties, ::testing::Values(
    document_case{"k: >+2\n\n   \n", "{k=\n \n}"},
    document_case{"k: >+1\n  \n\n     more\n   y z\n\n\n\n", "{k= \n\n    more\n  y z\n\n\n\n}"},
    document_case{"k: >+2\n  x\n\nj: y\n", "{k=x\n\n,j=y}"},
    document_case{"k: >1+\n\n  \n", "{k=\n \n}"},
    document_case{"a:\n  k: >+1\n    \n   x\n\n", "{a={k= \nx\n\n}}"},
    document_case{"k: >+2\n    \n  x\n", "{k=  \nx\n}"},
    document_case{"k: >+2\n\n\n  x\n   \n", "{k=\n\nx\n \n}"},
    document_case{"k:\n  - >+2\n      x\n     y\n\n  - z\n", "{k=[  x\n y\n\n,z]}"},
    document_case{"- >2+\n   a\n  b\n\n- c\n", "[ a\nb\n\n,c]"},
    document_case{"k: >+1\n x\n  y\n\n", "{k=x\n y\n\n}"},
    document_case{"- >1+\n  \n \n\n", "[ \n\n\n]"},
    document_case{"k: >+2\n  x\n   \n  y\n\n\n", "{k=x\n \ny\n\n\n}"},
    document_case{"k: >3+\n    a\n   b\n  \nj: y\n", "{k= a\nb\n\n,j=y}"}));

// Lines of the same shape inside block, quoted and plain scalars are text, kept as written.
INSTANTIATE_TEST_SUITE_P(InsideScalars, BlockScalarsAfterProperties, ::testing::Values(
    document_case{"k: |\n  - &x   |\n    y\n", "{k=- &x   |\n  y\n}"},
    document_case{"key:\n  |\n  - &x   |\n", "{key=- &x   |\n}"},
    document_case{"- \"x\n  - &a   |\n  y\"\n", "[x - &a   | y]"},
    document_case{"- 'x\n  - &a   |\n  y'\n", "[x - &a   | y]"},
    document_case{"- x\n  - &a   |  \n  y\n", "[x - &a   | y]"},
    document_case{"- &a |\n  - &b   >\n  x\n- *a\n", "[- &b   >\nx\n,- &b   >\nx\n]"}));

// Positions counted by hand in the text as written, after headers that were moved.
TEST(BlockScalarsAfterProperties, ErrorsArePlacedInTheTextAsWritten)
{
    EXPECT_EQ(refusal("- &a |\n  one\n- {x: 1, x: 2}\n"), "file:3:10 (22B): the key 'x' appears twice in this map");
    EXPECT_EQ(refusal("- &a |\n  one\n- *nope\n"), "file:3:3 (15B): the referenced anchor is not defined");
    EXPECT_TRUE(refusal("- &a |\n   one\n  two\n").starts_with("file:3:3 (16B): ")) << refusal("- &a |\n   one\n  two\n");
    EXPECT_TRUE(refusal("\xEF\xBB\xBF- &a |\n  one\n- [\n").starts_with("file:")) << refusal("- &a |\n  one\n- [\n");
}

TEST(BlockHeaderMoves, FindsHeadersAfterPropertiesOnly)
{
    const std::string_view text = "- &a |\n"        // 0: header at 5, properties at column 2
                                  "- |\n"           // 7: no property
                                  "k: &b >-  # c\n" // 11: after a key, not an indicator
                                  "  ? !t &c |2\n"  // 25: header at 35, properties at column 4
                                  "- &d|\n"         // 38: the anchor is "d|"
                                  "- &e | x\n"      // 44: text after the header
                                  ": !!str >\r\n";  // 53: header at 61, properties at column 2
    const auto moves = find_headers_after_properties(text);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].header, 5u);
    EXPECT_EQ(moves[0].column, 2u);
    EXPECT_EQ(moves[1].header, 35u);
    EXPECT_EQ(moves[1].column, 4u);
    EXPECT_EQ(moves[2].header, 61u);
    EXPECT_EQ(moves[2].column, 2u);
}

TEST(BlockHeaderMoves, OffsetsMapBackToTheOriginal)
{
    const std::string_view original = "- &a |\n  x\n- &b |\n  y\n";
    const moved_headers moved(original, {header_move{5, 2}, header_move{16, 2}});
    EXPECT_EQ(moved.text(), "- &a \n  |\n  x\n- &b \n  |\n  y\n");
    ASSERT_EQ(moved.headers().size(), 2u);
    EXPECT_EQ(moved.headers()[0], 8u);
    EXPECT_EQ(moved.headers()[1], 22u);
    // Before the first move, the inserted bytes, the header, between and after the moves.
    const std::pair<std::size_t, std::size_t> offsets[] = {{0, 0}, {4, 4}, {5, 5}, {7, 5}, {8, 5}, {9, 6},
                                                           {14, 11}, {19, 16}, {22, 16}, {23, 17}, {27, 21}};
    for (const auto& [edited, expected] : offsets)
        EXPECT_EQ(moved.original_offset(edited), expected) << edited;
}

// Random edits of documents with properties before headers, quoted scalars with escapes and
// merge keys: every text is read or refused with one message.
TEST(ReadYamlMutations, EditedTextsWithHeadersQuotesAndMergesEndCleanly)
{
    static constexpr std::string_view seeds[] = {
        "- &first |\n  one\n- *first\n- !!str >-\n  two\n  three\n? &k |\n  key\n: &v !t |2\n    value\n",
        "k: \"a\\_b\\N\\x41\\u00e9\\U0001F600\n\n  c\\\n  d\"\nl: 'it''s\n\n'\nm: \"\n\n\"\n",
        "base: &b {x: 1, y: [2]}\nother: &o {z: 3}\nuse:\n  <<: [*b, *o]\n  x: 4\nflow: {<<: *b, '<<': q}\n",
    };
    static constexpr std::string_view alphabet = "&!*|>-?:<\"'\\ \n\t{}[],#x1_Nu";
    yaml_testing::expect_edited_texts_read_cleanly(seeds, alphabet, 3000, 20250302, 60);
}

} // namespace
