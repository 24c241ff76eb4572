// Classification of YAML scalars: which texts read as integers, doubles, booleans, strings or
// null, and what the typed extractions give for each.
#include <pembrix/yaml.h>

#include "yaml_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using pembrix::yaml::ryml_wrapper;

namespace {

// The non-null kinds a scalar can be classified as. Null has no enumerator because a left-out
// value reports both null and string, which one expected kind cannot express; it has a test of its
// own.
enum class kind
{
    integer,
    floating,
    boolean,
    string,
};

// One row of the tables below, filled by position. Only the field that matches expected is
// compared, so the fields before it are padded with zeros: {"2.5", kind::floating, 0, 2.5} skips
// integer, and a boolean row skips integer and number.
struct scalar_case
{
    const char* value;  // written after "v: "
    kind expected;
    // Compared as a signed 64-bit value, and its sign also decides what is_number_unsigned must
    // return.
    std::int64_t integer = 0;
    // May be NaN, which the test body handles apart because NaN equals nothing, itself included.
    double number = 0;
    bool boolean = false;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of scalar_case. It makes a failing row show its YAML text rather than the raw bytes of the
// struct.
void PrintTo(const scalar_case& c, std::ostream* os)
{
    *os << "v: " << c.value;
}

// Parses a document and hands back only its root entry "v". Callers never hold the document
// itself, so the returned wrapper has to stay readable on its own.
ryml_wrapper value_of(const std::string& document)
{
    return yaml_testing::parse(document)["v"];
}

// Empty fixture that carries a row to the one TEST_P body. The four tables that follow are
// separate instantiations of it, so a new row needs no new test code.
class ScalarClassification : public ::testing::TestWithParam<scalar_case>
{
};

// Asks for every predicate on each row, not just the expected one, so a scalar that answers to two
// kinds fails. The value is then extracted into a variable of the matching type and compared.
TEST_P(ScalarClassification, HasTheExpectedKindAndValue)
{
    const scalar_case& c = GetParam();
    const ryml_wrapper v = value_of(std::string("v: ") + c.value);
    // Fatal, because the predicates and extractions below only make sense for a scalar.
    ASSERT_TRUE(v.is_primitive());
    EXPECT_EQ(v.is_number_integer(), c.expected == kind::integer);
    EXPECT_EQ(v.is_number_float(), c.expected == kind::floating);
    // is_number must be the union of the integer and floating predicates.
    EXPECT_EQ(v.is_number(), c.expected == kind::integer || c.expected == kind::floating);
    EXPECT_EQ(v.is_boolean(), c.expected == kind::boolean);
    EXPECT_EQ(v.is_string(), c.expected == kind::string);
    // Holds for the rows "~" and "null" too: in this classification, spelling out a null gives
    // text.
    EXPECT_FALSE(v.is_null());
    // A scalar counts as one element even when its text is empty, as in the row ''. Only a
    // left-out value has size 0.
    EXPECT_EQ(v.size(), 1u);

    if (c.expected == kind::integer)
    {
        std::int64_t integer = 0;
        v.extract_primitive_impl(integer);
        EXPECT_EQ(integer, c.integer);
        // Unsigned here means not negative after reading as int64. The row 0xFFFFFFFFFFFFFFFF
        // reads as -1, so it must not report unsigned although it is written without a sign.
        EXPECT_EQ(v.is_number_unsigned(), c.integer >= 0);
    }
    if (c.expected == kind::floating)
    {
        double number = 0;
        v.extract_primitive_impl(number);
        // NaN compares unequal to itself, so EXPECT_EQ would fail on a correct result. The other
        // rows use ==, under which infinities match and zeros of either sign are equal.
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(number));
        else
            EXPECT_EQ(number, c.number);
    }
    if (c.expected == kind::boolean)
    {
        // Starts as the opposite of the expected value, so an extraction that leaves its target
        // untouched fails for true and false alike.
        bool boolean = !c.boolean;
        v.extract_primitive_impl(boolean);
        EXPECT_EQ(boolean, c.boolean);
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A leading zero does not mean octal (007 is 7), while prefixes set the base: 0x1F is 16 + 15 = 31
// and 0o17 is 8 + 7 = 15. Quotes and the spaces inside them do not stop a text from being an
// integer. The last row has all 64 bits set, which is -1 in two's complement.
INSTANTIATE_TEST_SUITE_P(Integers, ScalarClassification, ::testing::Values(
    scalar_case{"007", kind::integer, 7},
    scalar_case{"0x1F", kind::integer, 31},
    scalar_case{"0X1f", kind::integer, 31},
    scalar_case{"0b101", kind::integer, 5},
    scalar_case{"0o17", kind::integer, 15},
    scalar_case{"-12", kind::integer, -12},
    scalar_case{"-0x10", kind::integer, -16},
    scalar_case{"1", kind::integer, 1},
    scalar_case{"'12'", kind::integer, 12},
    scalar_case{"\" 42 \"", kind::integer, 42},
    scalar_case{"9223372036854775807", kind::integer, std::numeric_limits<std::int64_t>::max()},
    scalar_case{"-9223372036854775808", kind::integer, std::numeric_limits<std::int64_t>::min()},
    // Prefixed integers are bit patterns of 64 bits.
    scalar_case{"0xFFFFFFFFFFFFFFFF", kind::integer, -1}));

// A number at the start of the text is enough: "2024-01-05" gives 2024 and "3 apples" gives 3. The
// hexadecimal float 0x1.8p1 is 1.5 times 2, so 3. An exponent too large gives infinity and one too
// small gives zero, rather than a string. The literal in the last row rounds to -2^64, as the text
// must.
INSTANTIATE_TEST_SUITE_P(Doubles, ScalarClassification, ::testing::Values(
    scalar_case{"1e3", kind::floating, 0, 1000.0},
    scalar_case{"2.5", kind::floating, 0, 2.5},
    scalar_case{"-.5", kind::floating, 0, -0.5},
    scalar_case{"2024-01-05", kind::floating, 0, 2024.0},
    scalar_case{"3 apples", kind::floating, 0, 3.0},
    scalar_case{"inf", kind::floating, 0, inf},
    scalar_case{"-Infinity", kind::floating, 0, -inf},
    scalar_case{"NaN", kind::floating, 0, nan},
    scalar_case{".inf", kind::floating, 0, inf},
    scalar_case{"-.inf", kind::floating, 0, -inf},
    scalar_case{".nan", kind::floating, 0, nan},
    scalar_case{"0x1.8p1", kind::floating, 0, 3.0},
    scalar_case{"1e999", kind::floating, 0, inf},
    scalar_case{"-1e-999", kind::floating, 0, -0.0},
    // Too large for an int64: read as the double rather than wrapped round.
    scalar_case{"9223372036854775808", kind::floating, 0, 9223372036854775808.0},
    scalar_case{"-18446744073709551617", kind::floating, 0, -18446744073709551617.0}));

// Three letter cases count, and neither quotes nor a trailing space inside them changes the kind.
// Another mix such as tRUE is in the string table.
INSTANTIATE_TEST_SUITE_P(Booleans, ScalarClassification, ::testing::Values(
    scalar_case{"true", kind::boolean, 0, 0, true},
    scalar_case{"True", kind::boolean, 0, 0, true},
    scalar_case{"TRUE", kind::boolean, 0, 0, true},
    scalar_case{"false", kind::boolean, 0, 0, false},
    scalar_case{"False", kind::boolean, 0, 0, false},
    scalar_case{"FALSE", kind::boolean, 0, 0, false},
    scalar_case{"'true'", kind::boolean, 0, 0, true},
    scalar_case{"\"false \"", kind::boolean, 0, 0, false}));

// The near misses of the other tables: a leading plus keeps +5 from being an integer, and a lone
// "-" or "." has no digits. Null spellings are here as well, since only a left-out value is null.
INSTANTIATE_TEST_SUITE_P(Strings, ScalarClassification, ::testing::Values(
    scalar_case{"+5", kind::string},
    scalar_case{"' +5'", kind::string},
    scalar_case{"yes", kind::string},
    scalar_case{"tRUE", kind::string},
    scalar_case{"~", kind::string},
    scalar_case{"null", kind::string},
    scalar_case{"Null", kind::string},
    scalar_case{"NULL", kind::string},
    scalar_case{"'null'", kind::string},
    scalar_case{"hello world", kind::string},
    scalar_case{"''", kind::string},
    scalar_case{"'  '", kind::string},
    scalar_case{"'-'", kind::string},
    scalar_case{".", kind::string}));

// A left-out value is null and a string at once, the one overlap between predicates tested here.
// The target starts as "before" to prove that extraction overwrites it with the empty text instead
// of skipping it.
TEST(ScalarClassification, LeftOutValueIsNullAndAnEmptyString)
{
    const ryml_wrapper v = value_of("v:\nw: 1");
    EXPECT_TRUE(v.is_primitive());
    EXPECT_TRUE(v.is_null());
    EXPECT_TRUE(v.is_string());
    EXPECT_EQ(v.size(), 0u);
    std::string text = "before";
    v.extract_primitive_impl(text);
    EXPECT_EQ(text, "");
}

TEST(ScalarClassification, WrittenNullSpellingsAreText)
{
    const ryml_wrapper v = value_of("v: null");
    EXPECT_FALSE(v.is_null());
    EXPECT_EQ(v.size(), 1u);
    std::string text;
    v.extract_primitive_impl(text);
    EXPECT_EQ(text, "null");
}

// Extraction to a string ignores the classification: 007 and 0x1F keep their spelling although
// they read as integers. Quotes are removed and escapes resolved, so "tab\there" yields a real
// tab. A sequence or a map empties the target, unlike the numeric extractions, which leave theirs
// alone.
TEST(ScalarClassification, StringExtractionGivesTheTextAsWritten)
{
    struct text_case
    {
        const char* document;
        const char* text;
    };
    for (const auto& c : std::vector<text_case>{{"v: 007", "007"},
                                                {"v: 0x1F", "0x1F"},
                                                {"v: ' padded '", " padded "},
                                                {"v: \"tab\\there\"", "tab\there"},
                                                {"v: 2024-01-05", "2024-01-05"},
                                                {"v: ~", "~"},
                                                {"v: [1, 2]", ""},
                                                {"v: {a: 1}", ""}})
    {
        std::string text = "before";
        value_of(c.document).extract_primitive_impl(text);
        EXPECT_EQ(text, c.text) << c.document;
    }
}

// Conversion to an integer cuts toward zero, so 2.9 gives 2 and -2.9 gives -2, where rounding down
// would give -3. Kinds that do not convert leave the target as it was, and callers can therefore
// preset a default.
TEST(ScalarExtraction, ConvertsBetweenNumbersAndLeavesOtherKindsAlone)
{
    std::int64_t integer = 99;
    value_of("v: 2.9").extract_primitive_impl(integer);
    EXPECT_EQ(integer, 2);
    value_of("v: -2.9").extract_primitive_impl(integer);
    EXPECT_EQ(integer, -2);

    double number = 0;
    value_of("v: 3").extract_primitive_impl(number);
    EXPECT_EQ(number, 3.0);

    // Tried from both starting values: with false alone, an untouched target could not be told
    // from one set to false, nor with true alone from one set to true.
    bool boolean = false;
    value_of("v: 1").extract_primitive_impl(boolean);
    EXPECT_FALSE(boolean);
    boolean = true;
    value_of("v: 1").extract_primitive_impl(boolean);
    EXPECT_TRUE(boolean);

    integer = 99;
    number = 1.5;
    value_of("v: true").extract_primitive_impl(integer);
    value_of("v: text").extract_primitive_impl(number);
    value_of("v: [1]").extract_primitive_impl(number);
    EXPECT_EQ(integer, 99);
    EXPECT_EQ(number, 1.5);
}

// A double converts only if it fits an int64. 9223372036854775808 is 2^63, one past the maximum,
// and -1e19 lies below the minimum of about -9.22e18; NaN and infinity have no integer value.
// Converting any of these in C++ is undefined behaviour, so the range has to be checked before the
// cast.
TEST(ScalarExtraction, DoubleOutsideInt64LeavesTheIntegerTarget)
{
    for (const char* document : {"v: 1e300", "v: -1e19", "v: 9223372036854775808", "v: .nan", "v: -.inf"})
    {
        // Set afresh for each document, so a write caused by one cannot affect the check of the
        // next.
        std::int64_t integer = 5;
        value_of(document).extract_primitive_impl(integer);
        EXPECT_EQ(integer, 5) << document;
    }
    // The lower bound is inclusive: -2^63 is exactly representable as a double and is a valid
    // int64. Starting from 0 shows that the value was really written.
    std::int64_t lowest = 0;
    value_of("v: -9223372036854775808.0").extract_primitive_impl(lowest);
    EXPECT_EQ(lowest, std::numeric_limits<std::int64_t>::min());
}

} // namespace

// YAML 1.2's core schema, beside the classification above: quoting and block styles make texts,
// and a plain scalar is of another kind only when the whole of it is written so. References:
// the core schema's resolution table (YAML 1.2.2, section 10.3.2).
TEST(CoreSchemaValue, EachScalarReadsAsTheSchemaSays)
{
    using pembrix::yaml::core_scalar;
    // Pairs a text with the variant it must resolve to. The type of the initializer picks the
    // alternative, which is why rows spell out std::int64_t{...}, std::uint64_t{...} or
    // std::string(...): a bare 12 would not say which integer type is meant.
    struct core_case
    {
        const char* value; // written after "v: "
        core_scalar expected;
    };
    // Whole numbers take the first type that holds them: int64, then uint64 up to 2^64 - 1, then
    // double. Doubles near 2^76 are 2^24 apart. 0x10000000000000800000 is exactly halfway and goes
    // down to the even 2^76; one more goes up. 0x10000000000001800000 is halfway between 2^76 +
    // 2^24 and 2^76 + 2^25 and goes up to the latter, the even one. Leading zeros do not count
    // towards the size, so the long 0x0...01 is still an int64.
    const core_case cases[] = {
        // Null: a value left out and the four plain spellings.
        {"", nullptr},
        {"~", nullptr},
        {"null", nullptr},
        {"Null", nullptr},
        {"NULL", nullptr},
        {"nULL", std::string("nULL")},
        // Booleans, in the schema's three letter cases only.
        {"true", true},
        {"False", false},
        {"TRUE", true},
        {"tRUE", std::string("tRUE")},
        {"yes", std::string("yes")},
        // Integers: a sign, decimal digits (leading zeros kept decimal), 0o and 0x.
        {"0", std::int64_t{0}},
        {"-12", std::int64_t{-12}},
        {"+5", std::int64_t{5}},
        {"007", std::int64_t{7}},
        {"0o17", std::int64_t{15}},
        {"0x1F", std::int64_t{31}},
        {"0xff", std::int64_t{255}},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::uint64_t{9223372036854775808u}},
        {"0xFFFFFFFFFFFFFFFF", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", -9223372036854775809.0},
        {"0x10000000000000000", 18446744073709551616.0},
        // Beyond 64 bits, the double nearest to the whole number (references: Python's float(int(text))),
        // halfway cases to the even one: 2^76 + 2^23 lies halfway between 2^76 and 2^76 + 2^24.
        {"99999999999999999999999", 1e23},
        {"123456789012345678901234567890", 1.2345678901234568e+29},
        {"777777777777777777777777777777", 7.777777777777778e+29},
        {"-777777777777777777777777777777", -7.777777777777778e+29},
        {"+18446744073709551617", 18446744073709551616.0},
        {"0x10000000000000800000", std::ldexp(1.0, 76)},
        {"0x10000000000000800001", std::ldexp(1.0, 76) + std::ldexp(1.0, 24)},
        {"0x10000000000001800000", std::ldexp(1.0, 76) + std::ldexp(1.0, 25)},
        {"0o20000000000000000040000000", std::ldexp(1.0, 76)},
        {"0o20000000000000000040000001", std::ldexp(1.0, 76) + std::ldexp(1.0, 24)},
        {"0o20000000000000000140000000", std::ldexp(1.0, 76) + std::ldexp(1.0, 25)},
        {"0x0000000000000000000000001", std::int64_t{1}},
        // Floating-point numbers.
        {"2.5", 2.5},
        {"-.5", -0.5},
        {"+.5", 0.5},
        {"1.", 1.0},
        {"1e3", 1000.0},
        {"-2.5E-3", -0.0025},
        {"1e+300", 1e300},
        {"1e999", inf},
        {".inf", inf},
        {"-.Inf", -inf},
        {"+.INF", inf},
        // Texts: what starts like a number but is not one whole.
        {"2nd", std::string("2nd")},
        {"12abc", std::string("12abc")},
        {"1_000", std::string("1_000")},
        {"1:30", std::string("1:30")},
        {"0xG", std::string("0xG")},
        {"0x", std::string("0x")},
        {"-0x10", std::string("-0x10")},
        {"0b101", std::string("0b101")},
        {"0X1F", std::string("0X1F")},
        {"2024-01-05", std::string("2024-01-05")},
        {"3 apples", std::string("3 apples")},
        {"inf", std::string("inf")},
        {"NaN", std::string("NaN")},
        {"1e", std::string("1e")},
        {".", std::string(".")},
        {"+", std::string("+")},
        // Quoted, block and !!str scalars are texts whatever they hold.
        {"\"2nd\"", std::string("2nd")},
        {"'007'", std::string("007")},
        {"'true'", std::string("true")},
        {"\"12\"", std::string("12")},
        {"''", std::string()},
        {"'~'", std::string("~")},
        {"\"1 000\"", std::string("1 000")},
        {"!!str 12", std::string("12")},
        {"!!str", std::string()},
        {"|-\n  12", std::string("12")},
        {">-\n  true", std::string("true")},
        // The schema's other tags resolve from the text.
        {"!!int 12", std::int64_t{12}},
        {"!!float 2.5", 2.5},
    };
    for (const auto& c : cases)
    {
        const auto value = value_of(std::string("v: ") + c.value).core_schema_value();
        // Fatal, since the value is dereferenced next. A null scalar also passes here: it is a
        // present value holding nullptr, not an empty optional.
        ASSERT_TRUE(value.has_value()) << c.value;
        // Comparing variants already requires the same alternative; checking the index separately
        // shows whether a failure is a wrong kind or a wrong value.
        EXPECT_EQ(value->index(), c.expected.index()) << c.value;
        EXPECT_EQ(*value, c.expected) << c.value;
    }
    // Not a number, whatever it compares equal to.
    const auto nan_value = value_of("v: .NaN").core_schema_value();
    // Guards the std::get below, which throws if the variant holds another alternative. NaN is
    // kept out of the table because its == check could never succeed.
    ASSERT_TRUE(nan_value && std::holds_alternative<double>(*nan_value));
    EXPECT_TRUE(std::isnan(std::get<double>(*nan_value)));
    // Only the schema's letter cases of .nan are numbers, so a mixed one stays text.
    EXPECT_EQ(value_of("v: .nAn").core_schema_value(), core_scalar(std::string(".nAn")));
}

// Covers what has no scalar value, and values that do not come straight from a plain text. An
// empty optional means "not a scalar", which callers must keep apart from a null.
TEST(CoreSchemaValue, ContainersAliasesAndAssignedValues)
{
    EXPECT_FALSE(value_of("v: [1, 2]").core_schema_value());
    EXPECT_FALSE(value_of("v: {a: 1}").core_schema_value());
    EXPECT_FALSE(ryml_wrapper().core_schema_value());
    // An alias reads as what its anchor holds.
    const ryml_wrapper document = yaml_testing::parse("a: &x 12\nb: &y '12'\nc: *x\nd: *y\n");
    // The anchor's quoting carries over with its text: *x is the integer 12, while *y comes from
    // '12' and stays a string.
    EXPECT_EQ(document["c"].core_schema_value(), pembrix::yaml::core_scalar(std::int64_t{12}));
    EXPECT_EQ(document["d"].core_schema_value(), pembrix::yaml::core_scalar(std::string("12")));
    // Assigned numbers and booleans are written plain; assigned texts stay texts.
    ryml_wrapper assigned = yaml_testing::parse("v: 1\n");
    // The document holds only "v", so indexing the non-const wrapper has to create these entries
    // before they are assigned.
    assigned["n"].assign_primitive_impl(2.5);
    assigned["i"].assign_primitive_impl(std::int64_t{-3});
    assigned["b"].assign_primitive_impl(true);
    // Reads back as a string although its text looks like a number, so an assigned text does not
    // change kind on the way through the tree.
    assigned["t"].assign_primitive_impl("12");
    EXPECT_EQ(assigned["n"].core_schema_value(), pembrix::yaml::core_scalar(2.5));
    EXPECT_EQ(assigned["i"].core_schema_value(), pembrix::yaml::core_scalar(std::int64_t{-3}));
    EXPECT_EQ(assigned["b"].core_schema_value(), pembrix::yaml::core_scalar(true));
    EXPECT_EQ(assigned["t"].core_schema_value(), pembrix::yaml::core_scalar(std::string("12")));
    // The classification of the same scalars is unchanged: it reads the text whatever its quoting.
    EXPECT_TRUE(value_of("v: '12'").is_number_integer());
    EXPECT_TRUE(value_of("v: 2nd").is_number_float());
}
