// ryml_wrapper as a handle: shared documents and their use count, deep copies, child access,
// seeds and assignment, and invalid wrappers.
#include <pembrix/yaml.h>

#include "yaml_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using pembrix::yaml::ryml_wrapper;
using yaml_testing::parse;

namespace {

// Extraction leaves its target alone when there is nothing to read, so the preset text tells that
// case apart from a scalar that really is empty.
std::string text_of(const ryml_wrapper& node)
{
    std::string text = "<unchanged>";
    node.extract_primitive_impl(text);
    return text;
}

// Returns -999 when the extraction writes nothing, so a test should not use -999 as an expected
// value.
std::int64_t integer_of(const ryml_wrapper& node)
{
    std::int64_t value = -999;
    node.extract_primitive_impl(value);
    return value;
}

// The shared contract of invalid wrappers, applied below to missing children, unassigned seeds,
// and moved-from and cleared wrappers. is_null must be false as well, which keeps an invalid
// wrapper distinct from a value left out in the document.
void expect_invalid(const ryml_wrapper& node)
{
    EXPECT_FALSE(node.is_valid());
    EXPECT_FALSE(node.is_object());
    EXPECT_FALSE(node.is_array());
    EXPECT_FALSE(node.is_structured());
    EXPECT_FALSE(node.is_primitive());
    EXPECT_FALSE(node.is_null());
    EXPECT_FALSE(node.is_boolean());
    EXPECT_FALSE(node.is_number());
    EXPECT_FALSE(node.is_number_integer());
    EXPECT_FALSE(node.is_number_unsigned());
    EXPECT_FALSE(node.is_number_float());
    EXPECT_FALSE(node.is_string());
    EXPECT_EQ(node.size(), 0u);
    EXPECT_EQ(node.key(), "");
    // An empty string_view equals "" whether or not its pointer is null, so the pointer is checked
    // separately; key_of in the test support relies on it to print "<null>".
    EXPECT_EQ(node.key().data(), nullptr);

    // The presets differ from 0, false and the empty string, so an extraction that wrote a default
    // value would be noticed.
    double number = 1.5;
    std::int64_t integer = 7;
    bool boolean = true;
    std::string text = "kept";
    node.extract_primitive_impl(number);
    node.extract_primitive_impl(integer);
    node.extract_primitive_impl(boolean);
    node.extract_primitive_impl(text);
    EXPECT_EQ(number, 1.5);
    EXPECT_EQ(integer, 7);
    EXPECT_TRUE(boolean);
    EXPECT_EQ(text, "kept");
}

TEST(YamlWrapperLifetime, DefaultWrapperIsAValidRootOfNoKind)
{
    ryml_wrapper root;
    EXPECT_TRUE(root.is_valid());
    EXPECT_EQ(root.use_count(), 1);
    // A root without a kind still has size 1, unlike an invalid wrapper, whose size is 0.
    EXPECT_EQ(root.size(), 1u);
    EXPECT_FALSE(root.is_object());
    EXPECT_FALSE(root.is_array());
    EXPECT_FALSE(root.is_structured());
    EXPECT_FALSE(root.is_primitive());
    EXPECT_FALSE(root.is_string());
    expect_invalid(root["a"]);
    expect_invalid(root[0]);
}

TEST(YamlWrapperLifetime, ChildrenShareTheDocumentAndCountInItsUseCount)
{
    ryml_wrapper root = parse("a: {b: 1}\nc: [1, 2]");
    EXPECT_EQ(root.use_count(), 1);
    {
        ryml_wrapper a = root["a"];
        EXPECT_EQ(root.use_count(), 2);
        ryml_wrapper b = a["b"];
        ryml_wrapper seed = root["missing"];
        // The four shares are root, a, b and the seed: a seed counts although it is invalid,
        // because it holds on to the document it may later add to.
        EXPECT_EQ(root.use_count(), 4);
        EXPECT_EQ(b.use_count(), 4);
    }
    EXPECT_EQ(root.use_count(), 1);
}

TEST(YamlWrapperLifetime, ChildOutlivesTheRootItCameFrom)
{
    ryml_wrapper child;
    {
        ryml_wrapper root = parse("a: {b: kept}");
        // Once the block ends, root and the temporary for "a" are gone, so child alone keeps the
        // document alive and its count is 1.
        child = std::move(root)["a"]["b"];
    }
    EXPECT_EQ(child.use_count(), 1);
    EXPECT_EQ(child.key(), "b");
    EXPECT_EQ(text_of(child), "kept");
}

TEST(YamlWrapperLifetime, CopiesAreDeepAndIndependent)
{
    ryml_wrapper root = parse("a: 1\nb: [x, y]");
    ryml_wrapper a = root["a"];
    ryml_wrapper copy = a;
    EXPECT_EQ(copy.use_count(), 1);
    // Only root and a share this document; the copy has one of its own, which is why its count is
    // 1.
    EXPECT_EQ(root.use_count(), 2);
    EXPECT_EQ(copy.key(), "a");
    EXPECT_TRUE(copy.is_number_integer());

    copy.assign_primitive_impl(std::int64_t{2});
    EXPECT_EQ(integer_of(root["a"]), 1);

    ryml_wrapper assigned;
    assigned = root;
    // The temporaries returned by the lookups share the document of assigned, so the write lands
    // there and not in root; they are gone again when the count is checked.
    assigned["b"][0].assign_primitive_impl("changed");
    EXPECT_EQ(text_of(root["b"][0]), "x");
    EXPECT_EQ(text_of(assigned["b"][0]), "changed");
    EXPECT_EQ(assigned.use_count(), 1);
}

// A wrapper remembers the kind it found when it was made. After "1" is overwritten with "text", a
// still reports an integer; copy construction looks at the text again and finds a string, while
// copy assignment takes over the remembered kind.
TEST(YamlWrapperLifetime, CopyConstructionReclassifiesButCopyAssignmentKeepsTheClassification)
{
    ryml_wrapper root = parse("a: 1");
    ryml_wrapper a = root["a"];
    a.assign_primitive_impl("text");
    EXPECT_TRUE(a.is_number_integer());  // the assigning wrapper is not refreshed

    ryml_wrapper constructed(a);
    EXPECT_TRUE(constructed.is_string());

    ryml_wrapper assigned;
    assigned = a;
    EXPECT_TRUE(assigned.is_number_integer());
    EXPECT_TRUE(root["a"].is_string());
}

TEST(YamlWrapperLifetime, SelfAssignmentKeepsTheWrapper)
{
    ryml_wrapper root = parse("a: 1");
    ryml_wrapper a = root["a"];
    ryml_wrapper& same = a;
    a = same;
    // Copy assignment from another wrapper gives a separate document with a count of 1. A count
    // still at 2 shows that self-assignment left the wrapper attached to root's document.
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(integer_of(a), 1);
}

TEST(YamlWrapperLifetime, MovesTakeTheDocumentAndLeaveAnInvalidWrapper)
{
    ryml_wrapper root = parse("a: 1");
    ryml_wrapper moved(std::move(root));
    EXPECT_EQ(moved.use_count(), 1);
    EXPECT_TRUE(moved.is_object());
    expect_invalid(root);  // NOLINT(bugprone-use-after-move): moved-from wrappers stay harmless
    EXPECT_EQ(root.use_count(), 0);

    ryml_wrapper other = parse("[1]");
    // Unlike move construction, this leaves the source valid: moved now holds the "[1]" that other
    // had.
    other = std::move(moved);
    EXPECT_TRUE(other.is_object());
    EXPECT_TRUE(moved.is_array());  // move assignment exchanges the two
}

TEST(YamlWrapperLifetime, ClearReleasesTheShare)
{
    ryml_wrapper root = parse("a: 1");
    ryml_wrapper a = root["a"];
    EXPECT_EQ(root.use_count(), 2);
    a.clear();
    EXPECT_EQ(root.use_count(), 1);
    EXPECT_EQ(a.use_count(), 0);
    expect_invalid(a);
    // A cleared wrapper has no document to write to, so the assignment has no effect and root
    // keeps its 1.
    a.assign_primitive_impl(std::int64_t{5});
    EXPECT_EQ(integer_of(root["a"]), 1);
}

TEST(YamlWrapperAccess, KeysIndicesAndSizes)
{
    const ryml_wrapper root = parse("one: 1\ntwo: [a, b, c]\nthree: {x: 1}");
    EXPECT_TRUE(root.is_object());
    EXPECT_TRUE(root.is_structured());
    EXPECT_EQ(root.size(), 3u);
    EXPECT_EQ(root.key(), "");

    EXPECT_EQ(root["one"].size(), 1u);
    EXPECT_EQ(root["one"].key(), "one");
    EXPECT_TRUE(root["two"].is_array());
    EXPECT_EQ(root["two"].size(), 3u);
    EXPECT_EQ(text_of(root["two"][2]), "c");
    EXPECT_EQ(root["two"][2].key(), "");

    // By position, a map gives its entries in document order.
    EXPECT_EQ(root[1].key(), "two");
    EXPECT_EQ(root[2]["x"].key(), "x");

    // Four ways to miss: an unknown key, an index equal to the size, a key looked up in a
    // sequence, and an index into a scalar.
    expect_invalid(root["four"]);
    expect_invalid(root["two"][3]);
    expect_invalid(root["two"]["a"]);
    expect_invalid(root["one"][0]);
}

TEST(YamlWrapperSeeds, MissingChildOfANonConstMapIsASeedUntilAssigned)
{
    ryml_wrapper root = parse("a: 1");
    std::string key = "b";
    ryml_wrapper seed = root[key];
    expect_invalid(seed);
    EXPECT_EQ(root.size(), 1u);  // looking a child up creates nothing

    key = "overwritten";  // the seed keeps its own copy of the key
    seed.assign_primitive_impl(std::int64_t{42});
    EXPECT_TRUE(seed.is_valid());
    EXPECT_FALSE(seed.is_number_integer());  // its classification is not refreshed
    EXPECT_EQ(seed.key(), "b");
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(root[1].key(), "b");
    EXPECT_TRUE(root["b"].is_number_integer());
    EXPECT_EQ(integer_of(root["b"]), 42);

    seed.assign_primitive_impl("again");  // now the child itself: no second child
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(text_of(root["b"]), "again");
}

TEST(YamlWrapperSeeds, IndexSeedAppendsWhateverItsIndex)
{
    ryml_wrapper root = parse("[a]");
    // The index only has to be out of range: the sequence has one item, so the assignment appends
    // at position 1 and index 7 stays empty.
    ryml_wrapper seed = root[std::uint64_t{7}];
    expect_invalid(seed);
    seed.assign_primitive_impl(true);
    EXPECT_EQ(root.size(), 2u);
    EXPECT_TRUE(root[1].is_boolean());
    expect_invalid(root[7]);
}

TEST(YamlWrapperSeeds, SeedOfASeedIsInvalidAndAssignsNothing)
{
    ryml_wrapper root = parse("a: 1");
    // root["x"] is itself only a seed, so "y" has no existing parent to be added to; the
    // assignment creates neither of them.
    ryml_wrapper nested = root["x"]["y"];
    expect_invalid(nested);
    nested.assign_primitive_impl("lost");
    EXPECT_FALSE(nested.is_valid());
    EXPECT_EQ(root.size(), 1u);
}

TEST(YamlWrapperSeeds, ConstAccessNeverMakesSeeds)
{
    ryml_wrapper root = parse("a: [1]");
    const ryml_wrapper& view = root;
    // The constness of the parent decides, not that of the result: missing is a non-const wrapper,
    // yet assigning to it adds nothing.
    ryml_wrapper missing = view["b"];
    missing.assign_primitive_impl("nothing");
    const ryml_wrapper list = view["a"];
    ryml_wrapper past_end = list[1];
    past_end.assign_primitive_impl("nothing");
    EXPECT_EQ(root.size(), 1u);
    EXPECT_EQ(root["a"].size(), 1u);
}

TEST(YamlWrapperSeeds, SeedWhoseParentStoppedBeingAMapCreatesNothing)
{
    ryml_wrapper root = parse("m: {a: 1}");
    // The seed is taken while "m" is still a map. The parent's kind counts when the seed is
    // assigned, so the scalar written in between must survive.
    ryml_wrapper seed = root["m"]["b"];
    root["m"].assign_primitive_impl("scalar now");
    seed.assign_primitive_impl("lost");
    EXPECT_FALSE(seed.is_valid());
    EXPECT_EQ(text_of(root["m"]), "scalar now");
}

TEST(YamlWrapperAssignment, WritesTextsThatReadBack)
{
    struct double_case
    {
        double value;
        const char* text;
    };
    // Finite values are expected with just enough digits to read back as the same double: a third
    // needs sixteen, and 3.0 is written as "3".
    const std::vector<double_case> cases{
        {std::numeric_limits<double>::quiet_NaN(), ".nan"},
        {std::numeric_limits<double>::infinity(), ".inf"},
        {-std::numeric_limits<double>::infinity(), "-.inf"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e20, "1e+20"},
        {-1.25e-7, "-1.25e-07"},
        {3.0, "3"},
    };
    ryml_wrapper root = parse("v: 0");
    for (const auto& c : cases)
    {
        root["v"].assign_primitive_impl(c.value);
        // Looked up again because the wrapper that assigned keeps its old classification.
        const ryml_wrapper v = root["v"];
        EXPECT_EQ(text_of(v), c.text);
        // No case has the value 0, so an extraction that wrote nothing would fail the comparison.
        double back = 0;
        v.extract_primitive_impl(back);
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, c.value) << c.text;
    }

    // Written as a subtraction because 9223372036854775808 does not fit in a signed 64-bit
    // integer, and the minus sign is applied only after the literal is read.
    root["v"].assign_primitive_impl(std::int64_t{-9223372036854775807 - 1});
    EXPECT_EQ(text_of(root["v"]), "-9223372036854775808");
    EXPECT_EQ(integer_of(root["v"]), std::numeric_limits<std::int64_t>::min());

    root["v"].assign_primitive_impl(false);
    EXPECT_EQ(text_of(root["v"]), "false");
    EXPECT_TRUE(root["v"].is_boolean());

    root["v"].assign_primitive_impl(std::string_view("plain text"));
    EXPECT_EQ(text_of(root["v"]), "plain text");
    root["v"].assign_primitive_impl(std::string("owned"));
    EXPECT_EQ(text_of(root["v"]), "owned");
}

// A char pointer converts to bool by a standard conversion, which C++ prefers to the user-defined
// conversions to string types. Overloads for bool and strings alone would therefore store "true"
// here.
TEST(YamlWrapperAssignment, StringLiteralIsTextNotBool)
{
    ryml_wrapper root = parse("v: 0");
    root["v"].assign_primitive_impl("word");
    EXPECT_EQ(text_of(root["v"]), "word");
}

TEST(YamlWrapperAssignment, ContainerBecomesAScalarAndLeftOutValueGetsText)
{
    ryml_wrapper root = parse("list: [1, 2]\nempty:");
    root["list"].assign_primitive_impl(std::int64_t{3});
    EXPECT_TRUE(root["list"].is_number_integer());
    // The two items are gone: a scalar has size 1.
    EXPECT_EQ(root["list"].size(), 1u);

    root["empty"].assign_primitive_impl("filled");
    EXPECT_FALSE(root["empty"].is_null());
    EXPECT_EQ(text_of(root["empty"]), "filled");
}

TEST(YamlWrapperExtraction, IntoAWrapperMakesADeepCopy)
{
    ryml_wrapper root = parse("a: [1, 2]");
    ryml_wrapper target = parse("other: document");
    root["a"].extract_primitive_impl(target);
    EXPECT_TRUE(target.is_array());
    EXPECT_EQ(target.size(), 2u);
    // The target has let go of its earlier document and is the only owner of the copy, so the
    // write below cannot reach root.
    EXPECT_EQ(target.use_count(), 1);
    target[0].assign_primitive_impl("changed");
    EXPECT_EQ(integer_of(root["a"][0]), 1);
}

TEST(YamlWrapperExtraction, StringFromAnInvalidWrapperLeavesTheTarget)
{
    const ryml_wrapper root = parse("a: 1");
    std::string text = "unchanged";
    root["missing"].extract_primitive_impl(text);
    EXPECT_EQ(text, "unchanged");
    // The parsed temporary is not const, so this lookup gives a seed, while the const root above
    // gives a plain invalid wrapper; neither may touch the target.
    ryml_wrapper seed = parse("a: 1")["missing"];
    seed.extract_primitive_impl(text);
    EXPECT_EQ(text, "unchanged");
}

} // namespace
