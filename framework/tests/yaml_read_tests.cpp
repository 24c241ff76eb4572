// read_yaml: documents and streams, values left out against written nulls, aliases, parse
// errors and their positions, and the process-wide error callbacks.
#include <pembrix/yaml.h>
#include <pembrix/yaml_errors.h>

#include "yaml_test_support.h"

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using pembrix::yaml::read_yaml;
using pembrix::yaml::ryml_wrapper;
using yaml_testing::describe;
using yaml_testing::key_of;
using yaml_testing::parse;

namespace {

struct null_case
{
    const char* document;
    std::vector<std::string> expected;  // "key=value" for each entry of the root map, in order
};

void PrintTo(const null_case& c, std::ostream* os)
{
    *os << '"' << c.document << '"';
}

class NullRecovery : public ::testing::TestWithParam<null_case>
{
};

TEST_P(NullRecovery, TellsValuesLeftOutFromWrittenNulls)
{
    const ryml_wrapper root = parse(GetParam().document);
    ASSERT_TRUE(root.is_object());
    std::vector<std::string> entries;
    for (std::uint64_t i = 0; i < root.size(); ++i)
        entries.push_back(key_of(root[i]) + "=" + describe(root[i]));
    EXPECT_EQ(entries, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(BlockMaps, NullRecovery, ::testing::Values(
    null_case{"a: ~\nb: null\nc: Null\nd: NULL\ne:", {"a=~", "b=null", "c=Null", "d=NULL", "e=<null>"}},
    null_case{"a:\nnull: 1", {"a=<null>", "null=1"}},
    null_case{"a:\nnull:", {"a=<null>", "null=<null>"}},
    null_case{"a:\nnull", {"a=<null>", "null=<null>"}},
    null_case{"a:\n  b:\nnull: 1", {"a={b=<null>}", "null=1"}},
    null_case{"a:\n  -\n~: 1", {"a=[<null>]", "~=1"}},
    null_case{"a: null # comment\nb: ~", {"a=null", "b=~"}},
    null_case{"a: null\r\nb:\r\nnull: 2\r\n", {"a=null", "b=<null>", "null=2"}},
    null_case{"? null\n", {"null=<null>"}},
    null_case{": 1", {"<null>=1"}},
    null_case{"a: &x null\nb: *x\nc: &y\nnull: 3", {"a=null", "b=null", "c=<null>", "null=3"}},
    null_case{"a: !!str\nb: 'null'", {"a=", "b=null"}},
    null_case{"a: &x # comment\n  null\nb: *x", {"a=null", "b=null"}},
    null_case{"\xEF\xBB\xBF" "a:\nb: null", {"a=<null>", "b=null"}}));

INSTANTIATE_TEST_SUITE_P(FlowMaps, NullRecovery, ::testing::Values(
    null_case{"{a: null, b: , null: ~}", {"a=null", "b=<null>", "null=~"}},
    null_case{"{null}", {"null=<null>"}},
    null_case{"{a, null}", {"a=<null>", "null=<null>"}}));

// A value or a key written as a tag or an anchor alone has no text of its own: a quoted key on
// the next line is the next entry's, with comments, anchors and CR LF in between. A quoted text
// after the properties that is no next entry's is the value's own.
INSTANTIATE_TEST_SUITE_P(PropertiesOnly, NullRecovery, ::testing::Values(
    null_case{"a: !!str\n\"b\": c\n", {"a=", "b=c"}},
    null_case{"a: !!str # note\n\n# more\n'b': c\n", {"a=", "b=c"}},
    null_case{"a: !!str &x\n\"b\": c\nd: *x\n", {"a=", "b=c", "d="}},
    null_case{"a: &x !!str\r\n\"b\": c\r\n", {"a=", "b=c"}},
    null_case{"a: &x\n\"b\": c\n", {"a=<null>", "b=c"}},
    null_case{"m:\n  a: !!str\n  \"b\": c\nd: e\n", {"m={a=,b=c}", "d=e"}},
    null_case{"a: !!str\n  \"b\"\nc: d\n", {"a=b", "c=d"}},
    null_case{"a: !!str \"b\"\n\"c\": d\n", {"a=b", "c=d"}}));

INSTANTIATE_TEST_SUITE_P(PropertiesOnlyKeys, NullRecovery, ::testing::Values(
    null_case{"? !!str\n\"b\": c\n", {"=<null>", "b=c"}},
    null_case{"? !!str \"b\"\n: c\n", {"b=c"}},
    null_case{"!!str \"b\": c\n", {"b=c"}}));

TEST(NullRecovery, SequenceItems)
{
    EXPECT_EQ(describe(parse("- \n- null\n- ~\n-\n- [null, ~, ]\n- [null: 1, a: ]\n-")),
              "[<null>,null,~,<null>,[null,~],[{null=1},{a=<null>}],<null>]");
    EXPECT_EQ(describe(parse("- a:\n- null\n- b:\n  -\n- ~")), "[{a=<null>},null,{b=[<null>]},~]");
}

TEST(ReadYaml, DocumentRoots)
{
    EXPECT_TRUE(parse("[1, 2]").is_array());
    EXPECT_EQ(describe(parse("--- null")), "null");
    EXPECT_TRUE(parse("---\n").is_null());
    EXPECT_TRUE(parse("--- text\n...\n").is_string());

    for (const char* empty : {"", "# only a comment\n", "\n\n"})
    {
        const ryml_wrapper root = parse(empty);
        EXPECT_TRUE(root.is_valid());
        EXPECT_FALSE(root.is_structured());
        EXPECT_FALSE(root.is_primitive());
        EXPECT_EQ(root.size(), 1u);
    }
}

TEST(ReadYaml, SeveralDocumentsMakeAStream)
{
    const ryml_wrapper root = parse("a: 1\n---\n- x\n--- last\n");
    EXPECT_TRUE(root.is_structured());
    EXPECT_FALSE(root.is_object());
    EXPECT_FALSE(root.is_array());
    ASSERT_EQ(root.size(), 3u);
    EXPECT_TRUE(root[0].is_object());
    EXPECT_EQ(describe(root[0]["a"]), "1");
    EXPECT_EQ(describe(root[1][0]), "x");
    EXPECT_EQ(describe(root[2]), "last");
}

TEST(ReadYaml, AliasesAreCopiesOfTheirAnchors)
{
    ryml_wrapper root = parse("base: &b {x: 1, y: [2, 3]}\nkey: &k name\nuse: *b\nlist: [*b, *k]\n*k : by alias");
    EXPECT_TRUE(root["use"].is_object());
    EXPECT_EQ(describe(root["use"]["y"][1]), "3");
    EXPECT_EQ(root["use"].key(), "use");
    EXPECT_EQ(root["list"][0].key(), "");
    EXPECT_EQ(describe(root["list"][0]["x"]), "1");
    EXPECT_EQ(describe(root["list"][1]), "name");
    EXPECT_EQ(root[4].key(), "name");
    EXPECT_EQ(describe(root[4]), "by alias");

    root["use"]["x"].assign_primitive_impl("changed");
    EXPECT_EQ(describe(root["base"]["x"]), "1");
}

TEST(ReadYaml, AliasInsideItsOwnAnchorCopiesWhatWasThereSoFar)
{
    const ryml_wrapper root = parse("&a [1, *a, 2]");
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[1].size(), 1u);
    EXPECT_EQ(describe(root[1][0]), "1");
}

TEST(ReadYaml, QuotedScalarsSpanningLinesAndEscapedQuotes)
{
    EXPECT_EQ(describe(parse("a: \"x\n  y\"\nb: 'it''s\n  here'\nc: \"q\\\"\"\nd: ''\n")),
              "{a=x y,b=it's here,c=q\",d=}");
    EXPECT_EQ(describe(parse("[\"a, b\", 'c]']")), "[a, b,c]]");
}

TEST(ReadYaml, TheTextIsCopied)
{
    std::string text = "a: value";
    ryml_wrapper root = parse(text);
    text.assign(text.size(), 'x');
    EXPECT_EQ(describe(root["a"]), "value");
}

struct error_case
{
    std::string_view document;
    const char* prefix;  // the position part of the message
};

void PrintTo(const error_case& c, std::ostream* os)
{
    *os << '"' << c.document << '"';
}

class ReadYamlErrors : public ::testing::TestWithParam<error_case>
{
};

void expect_one_message_and_an_invalid_wrapper(const error_case& c)
{
    std::vector<std::string> errors{"earlier message"};
    ryml_wrapper root;
    EXPECT_NO_THROW(root = read_yaml(c.document, errors));
    EXPECT_FALSE(root.is_valid());
    EXPECT_EQ(root.use_count(), 0);
    EXPECT_EQ(root.size(), 0u);
    EXPECT_FALSE(root["a"].is_valid());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors.front(), "earlier message");
    EXPECT_TRUE(errors.back().starts_with(c.prefix)) << errors.back();
    EXPECT_GT(errors.back().size(), std::string_view(c.prefix).size());
}

TEST_P(ReadYamlErrors, GiveOneMessageAndAnInvalidWrapper)
{
    expect_one_message_and_an_invalid_wrapper(GetParam());
}

// Positions counted by hand: lines and columns from 1, byte offsets from 0.
INSTANTIATE_TEST_SUITE_P(Positions, ReadYamlErrors, ::testing::Values(
    error_case{"a: 1\nb: *nope\n", "file:2:4 (8B): "},
    error_case{"\xEF\xBB\xBF" "a: 1\nb: *nope\n", "file:2:4 (11B): "},
    error_case{"a: [1, 2\nb: 3", "file:2:2 (10B): "},
    error_case{"a: 1\n? [x, y]\n: 2", "file:2:3 (7B): "},
    error_case{"k: &k [1]\n*k : 2", "file:2:1 (10B): "},
    error_case{"a: b: c", "file:1:5 (4B): "},
    error_case{"a: 1\n  b: 2", "file:2:4 (8B): "},
    error_case{"a: 'x", "file:1:6 (5B): "},
    error_case{"{a: 1", "file:"}));

// An explicit key left empty ("?" alone, its value on the next line), which yaml-cpp reads as a
// map standing for the key, is refused where its value starts.
INSTANTIATE_TEST_SUITE_P(EmptyExplicitKeys, ReadYamlErrors, ::testing::Values(
    error_case{"?\n: v\n", "file:2:1 (2B): a map key must be a "},
    error_case{"a: 1\n? # no key\n: v\n", "file:3:1 (16B): a map key must be a "}));

// A map may not repeat a key, in block or flow style, also through an alias or as two keys left
// out; the repeat is reported where it is written.
INSTANTIATE_TEST_SUITE_P(DuplicateKeys, ReadYamlErrors, ::testing::Values(
    error_case{"a: 1\nb: 2\na: 3", "file:3:1 (10B): the key 'a' appears twice"},
    error_case{"steps: []\nsteps:\n  - task: x\n", "file:2:1 (10B): the key 'steps' appears twice"},
    error_case{"- {task: a, task: b}", "file:1:13 (12B): the key 'task' appears twice"},
    error_case{"s:\n  - task: a\n    details: {}\n    details: {}\n", "file:4:5 (35B): the key 'details' appears twice"},
    error_case{"k: &k a\nx: {a: 1, *k : 2}", "file:2:11 (18B): the key 'a' appears twice"},
    error_case{": 1\n: 2", "file:2:1 (4B): a map holds two"}));

// YAML admits no NUL byte in a text: it is reported where it stands, not read as the text's end.
INSTANTIATE_TEST_SUITE_P(NulBytes, ReadYamlErrors, ::testing::Values(
    error_case{std::string_view("a: 1\nb: x\0y\n", 12), "file:2:5 (9B): a NUL byte"},
    error_case{std::string_view("steps:\n  - task: a\n\0  - task: b\n", 32), "file:3:1 (19B): a NUL byte"},
    error_case{std::string_view("\0", 1), "file:1:1 (0B): a NUL byte"},
    error_case{std::string_view("\xEF\xBB\xBF" "a: \0", 7), "file:1:4 (6B): a NUL byte"}));

// A quoted scalar that the end of the text cuts off after a line break is reported at its
// opening quote, as one cut off on its first line is.
INSTANTIATE_TEST_SUITE_P(UnterminatedQuotes, ReadYamlErrors, ::testing::Values(
    error_case{"key: \"unterminated\n", "file:1:6 (5B): "},
    error_case{"key: 'unterminated\n\n", "file:1:6 (5B): "},
    error_case{"a: 1\nb: &x !t \"x\ny\n", "file:2:10 (14B): "},
    error_case{"a: \"x\\\"\n", "file:1:4 (3B): "},
    error_case{"a: 'it''s\n", "file:1:4 (3B): "},
    error_case{"- \"x\n", "file:1:3 (2B): "},
    error_case{"\"key\n: 1\n", "file:1:1 (0B): "},
    error_case{"a: \"ok\"\nb: \"", "file:2:4 (11B): "}));

// yaml-cpp starts a new document without consuming anything at a token no document can start
// with; the reader stops there instead of adding empty documents for ever. Each case runs in a
// child process that a hang cannot outlive.
class ReadYamlWithoutProgress : public ::testing::TestWithParam<error_case>
{
};

TEST_P(ReadYamlWithoutProgress, StopsWithOneMessage)
{
    const auto outcome = ostrana_testing::run_in_child(10, [] {
        expect_one_message_and_an_invalid_wrapper(GetParam());
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
}

INSTANTIATE_TEST_SUITE_P(StrayTokens, ReadYamlWithoutProgress, ::testing::Values(
    error_case{",", "file:1:1 (0B): "},
    error_case{"!t x\n? 1", "file:2:1 (5B): "},
    error_case{"&a x\n? 1", "file:2:1 (5B): "},
    error_case{"%YAML 1.2\n---\n[1]\n,", "file:4:1 (18B): "},
    error_case{"doc1: 1\n--- , b: }", "file:2:5 (12B): "},
    error_case{"{a: 1, b: [x]},\n", "file:1:15 (14B): "}));

// Random edits of valid documents, with the characters that make YAML's structure: a few
// seconds are needed; the limit leaves room for a loaded machine.
TEST(ReadYamlMutations, EveryEditedTextEndsWithAWrapperOrOneMessage)
{
    static constexpr std::string_view seeds[] = {
        "details: {publisher: acme, extension: gait, id: clean, version: 1.2.0, name: 'Clean'}\n"
        "parameters:\n  - {name: Gain, type: number, default: 2.5}\n"
        "steps:\n  - task: acme.filter\n    inputs: {Gain: \"${{ parameters.Gain }}\", Names: [LASI, RASI]}\n"
        "    condition: \"${{ parameters.Gain > 1 }}\"\n",
        "a: 1\nb: [x, 'y', \"z\"]\nc:\n  d: ~\n  e: &anchor {f: g}\n  h: *anchor\n",
        "%YAML 1.2\n---\n- one\n- ? complex\n  : value\n- |\n  block\n  text\n...\n--- second\n",
        "{flow: [1, 2, {x: y}], 'quoted key': \"value\", !tag tagged: &a anchored, alias: *a}",
        "- - nested\n  - seq\n- key: >\n    folded\n    text\n# comment\n- 'it''s'\n",
    };
    static constexpr std::string_view alphabet = ",[]{}:?-!&*|>'\"%#@` \n\tax1.~";
    yaml_testing::expect_edited_texts_read_cleanly(seeds, alphabet, 4000, 20240611, 60);
}

TEST(ReadYamlErrors, DeepNestingIsRefused)
{
    std::vector<std::string> errors;
    const ryml_wrapper root = read_yaml(std::string(5000, '['), errors);
    EXPECT_FALSE(root.is_valid());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.front().starts_with("file:"));
}

TEST(ReadYamlErrors, AliasesThatExpandWithoutBoundAreRefused)
{
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level <= 7; ++level)
    {
        const std::string name = "a" + std::to_string(level);
        const std::string previous = "*a" + std::to_string(level - 1);
        text += name + ": &" + name + " [";
        for (int i = 0; i < 10; ++i)
            text += previous + (i < 9 ? ", " : "]\n");
    }
    std::vector<std::string> errors;
    const ryml_wrapper root = read_yaml(text, errors);
    EXPECT_FALSE(root.is_valid());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("aliases expand"), std::string::npos) << errors.front();
}

// A few aliases of one long scalar make few nodes but many bytes: the expansion is bounded in
// bytes too, relative to the text's size, and refused where the alias that passes it stands.
TEST(ReadYamlErrors, AliasesOfALongScalarAreBoundedInBytes)
{
    const std::string scalar(64 * 1024, 'x');
    std::string text = "big: &big " + scalar + "\nignored: [";
    for (int i = 0; i < 1000; ++i)
        text += i ? ", *big" : "*big";
    text += "]\n";
    std::vector<std::string> errors;
    const ryml_wrapper root = read_yaml(text, errors);
    EXPECT_FALSE(root.is_valid());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.front().starts_with("file:2:")) << errors.front();
    EXPECT_NE(errors.front().find("aliases expand to more than"), std::string::npos) << errors.front();

    // Repeating an anchor a few times stays well within the bound.
    const ryml_wrapper few = parse("big: &big " + scalar + "\nuse: [*big, *big, *big]\n");
    EXPECT_EQ(few["use"].size(), 3u);
}

// Aliases that stand as keys copy the anchored text as aliased values do, and count alike: they
// once went unbounded (a thousand of them made 64 MB of keys out of an 80 kB text).
TEST(ReadYamlErrors, AliasesAsKeysAreBoundedInBytes)
{
    const std::string scalar(64 * 1024, 'x');
    // An anchored scalar, and an anchored key.
    for (const std::string& anchor : {" &big " + scalar, "\n  ? &big " + scalar + "\n  : 1"})
    {
        std::string text = "big:" + anchor + "\nignored:\n";
        for (int i = 0; i < 1000; ++i)
            text += "  - {*big : 1}\n";
        std::vector<std::string> errors;
        const ryml_wrapper root = read_yaml(text, errors);
        EXPECT_FALSE(root.is_valid());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors.front().starts_with("file:")) << errors.front();
        EXPECT_NE(errors.front().find("aliases expand to more than"), std::string::npos) << errors.front();
    }

    const ryml_wrapper few = parse("big: &big " + scalar + "\nuse: [{*big : 1}, {*big : 2}]\n");
    EXPECT_EQ(few["use"][1][0].key().size(), scalar.size());
}

using pembrix::yaml::error_callbacks;
using pembrix::yaml::error_location;
using pembrix::yaml::get_error_callbacks;
using pembrix::yaml::ScopedErrorHandler;
using pembrix::yaml::set_error_callbacks;

int recorded_errors = 0;

void record_error(std::string_view, const error_location&, void* user_data)
{
    ++*static_cast<int*>(user_data);
}

TEST(YamlErrorCallbacks, ScopedHandlerThrowsFormattedErrorsAndRestores)
{
    set_error_callbacks({&recorded_errors, &record_error});
    {
        ScopedErrorHandler handler;
        const error_callbacks inside = get_error_callbacks();
        ASSERT_NE(inside.on_error, &record_error);
        try
        {
            inside.on_error("something failed", {"file", 3, 7, 21}, inside.user_data);
            FAIL() << "the scoped handler returned";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "file:3:7 (21B): something failed");
        }
    }
    const error_callbacks after = get_error_callbacks();
    EXPECT_EQ(after.on_error, &record_error);
    EXPECT_EQ(after.user_data, &recorded_errors);
    after.on_error("x", {}, after.user_data);
    EXPECT_EQ(recorded_errors, 1);
}

TEST(YamlErrorCallbacks, ReadYamlLeavesTheCallbacksAsItFoundThem)
{
    set_error_callbacks({&recorded_errors, &record_error});
    std::vector<std::string> errors;
    read_yaml("a: [", errors);
    read_yaml("a: 1", errors);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(get_error_callbacks().on_error, &record_error);
    EXPECT_EQ(recorded_errors, 0);
}

} // namespace
