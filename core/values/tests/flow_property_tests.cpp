// Property declarations: the grammar, every default reader, every message with its suffix, and
// the declarations that the shipped callables make.
#include "property_value_testing.h"

#include <ostrana/flow_property.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

using namespace ostrana;
using values_testing::same_value;

namespace {

using texts = std::vector<std::string>;
using numbers = std::vector<double>;
using integers = std::vector<std::int64_t>;
using flags = std::vector<bool>;
using types = std::vector<data_type>;

const double not_a_number = std::numeric_limits<double>::quiet_NaN();

struct parsed_case
{
    const char* declaration;
    const char* name;
    const char* type;
    flow_property_value default_value;
    bool has_minimum;
    std::uint64_t minimum;
    flow_property_value allowed;
};

struct refused_case
{
    const char* declaration;
    std::string message; // without the suffix
};

// The record and the messages of one declaration of the operation Op.
struct parsed
{
    flow_property_pimpl record;
    std::vector<std::string> errors;
    bool ok = false;
};

parsed parse(std::string_view declaration, std::vector<std::string> errors = {})
{
    parsed result;
    result.errors = std::move(errors);
    result.ok = result.record.parse(declaration, "Op", result.errors);
    return result;
}

std::string with_suffix(const std::string& message, const std::string& declaration)
{
    return message + " from definition '" + declaration + "' for attribute 'Op'";
}

} // namespace

TEST(FlowPropertyParse, ReadsDeclarations)
{
    const flow_property_value none;
    const parsed_case cases[] = {
        {"FzThreshold: number = 10", "FzThreshold", "number", 10.0, false, 0, none},
        {"GravityDirection: list(number) >= 3 = [0, 0, 0]", "GravityDirection", "list(number)", numbers{0, 0, 0}, true,
         3, none},
        {"GroupNames : list(string) = []", "GroupNames", "list(string)", texts{}, false, 0, none},
        {"MainAxis: {'u', 'v'} = 'u'", "MainAxis", "string", std::string("u"), false, 0, texts{"u", "v"}},
        {"MainAxis: {\"u\", \"v\"} = \"u\"", "MainAxis", "string", std::string("u"), false, 0, texts{"u", "v"}},
        {"Mode: {'a', 'b',}", "Mode", "string", none, false, 0, texts{"a", "b"}},
        {"Mode: { 'a' ,'b' , }", "Mode", "string", none, false, 0, texts{"a", "b"}},
        {"Mode: {'a\\tb', \"it's\", 'say \"x\"'}", "Mode", "string", none, false, 0,
         texts{"a\tb", "it's", "say \"x\""}},
        {"Kinds: list({dt_float32, dt_float64})", "Kinds", "list(type)", none, false, 0, types{dt_float32, dt_float64}},
        {"Kind: {dt_int8x, dt_string_ref,}", "Kind", "type", none, false, 0, types{dt_int8, dt_string_ref}},
        {"Modes: list({'a','b'}) >= 1 = ['a']", "Modes", "list(string)", texts{"a"}, true, 1, texts{"a", "b"}},
        {"FillNumber : number = NAN", "FillNumber", "number", not_a_number, false, 0, none},
        {"Axis: integer = -1", "Axis", "integer", std::int64_t{-1}, false, 0, none},
        {"SegmentReference: string = ''", "SegmentReference", "string", std::string(), false, 0, none},
        {"Order: integer >= 0", "Order", "integer", none, true, 0, none},
        {"Order: integer>=7", "Order", "integer", none, true, 7, none},
        {"Order: integer >= 5 = 10", "Order", "integer", std::int64_t{10}, true, 5, none},
        {"Gain: number = 0", "Gain", "number", 0.0, false, 0, none},
        {"Gain: number = 0.5", "Gain", "number", 0.5, false, 0, none},
        {"Gain: number = 01", "Gain", "number", 1.0, false, 0, none},
        {"Gain: number = -2.5e1", "Gain", "number", -25.0, false, 0, none},
        {"Gain: number = 1.5abc", "Gain", "number", 1.5, false, 0, none},
        {"Gain: number = inf", "Gain", "number", std::numeric_limits<double>::infinity(), false, 0, none},
        {"Gain:number=1", "Gain", "number", 1.0, false, 0, none},
        {"Gain: number =  3 \t", "Gain", "number", 3.0, false, 0, none},
        {"Flag: boolean = True", "Flag", "boolean", true, false, 0, none},
        {"Flag: boolean = 0", "Flag", "boolean", false, false, 0, none},
        {"Flags: list(boolean) = [true, False, 1]", "Flags", "list(boolean)", flags{true, false, true}, false, 0, none},
        {"Kind: type = dt_float64_ref", "Kind", "type", dt_float64_ref, false, 0, none},
        {"Kind: type = dt_invalid", "Kind", "type", dt_invalid, false, 0, none},
        {"Kind: type = dt_int8x", "Kind", "type", dt_int8, false, 0, none},
        {"Kinds: list(type) = [dt_int8, dt_mixed_ref]", "Kinds", "list(type)", types{dt_int8, dt_mixed_ref}, false, 0,
         none},
        {"Size: shape = {\"dimensions\": [3], \"unknownRank\": false}", "Size", "shape", data_shape({3}), false, 0,
         none},
        {"Size: shape = {\"dimensions\": [3]}", "Size", "shape", data_shape(true), false, 0, none},
        {"Size: shape = {\"dimensions\": [], \"unknownRank\": false} ", "Size", "shape", data_shape(), false, 0, none},
        {"T: tensor", "T", "tensor", none, false, 0, none},
        {"Values: list(number) = [ 1,2.5, ]", "Values", "list(number)", numbers{1, 2.5}, false, 0, none},
        {"Values: list(integer) = [ ]", "Values", "list(integer)", integers{}, false, 0, none},
        {"Values: list(integer) >= 2 = [-1, 7]", "Values", "list(integer)", integers{-1, 7}, true, 2, none},
        {"Names: list ( string ) = ['a', \"b\\n\"]", "Names", "list(string)", texts{"a", "b\n"}, false, 0, none},
        {"Names: list(string) = []  ", "Names", "list(string)", texts{}, false, 0, none},
    };
    for (const auto& c : cases)
    {
        const auto [record, errors, ok] = parse(c.declaration);
        ASSERT_TRUE(ok) << c.declaration << ": " << testing::PrintToString(errors);
        EXPECT_TRUE(errors.empty()) << c.declaration;
        EXPECT_EQ(record.name, c.name) << c.declaration;
        EXPECT_EQ(record.type, c.type) << c.declaration;
        EXPECT_TRUE(same_value(record.default_value, c.default_value)) << c.declaration;
        EXPECT_EQ(record.has_minimum, c.has_minimum) << c.declaration;
        EXPECT_EQ(record.minimum, c.minimum) << c.declaration;
        EXPECT_TRUE(same_value(record.allowed_values, c.allowed)) << c.declaration;
        EXPECT_FALSE(record.required) << c.declaration;
    }
}

TEST(FlowPropertyParse, RefusesWithOneMessageEach)
{
    const std::string bad_default = "Could not parse default value ";
    const refused_case cases[] = {
        {"2Gain: number", "Trouble parsing '<name>:'"},
        {"", "Trouble parsing '<name>:'"},
        {"Gain number", "Trouble parsing '<name>:'"},
        {"Gain: real", "Trouble parsing type string at 'real'"},
        {"Gain: ", "Trouble parsing type string at ''"},
        {"Kind: {}", "Trouble parsing type string at '}'"},
        {"Kind: {", "Trouble parsing type string at ''"},
        {"Kind: {dt_int8, X}", "Trouble parsing type string at 'X}'"},
        {"Kind: {float32}", "Unrecognized type string 'float32'"},
        {"Kind: {dt_invalid}", "Unrecognized type string 'dt_invalid'"},
        {"Kind: {dt_int8, 5}", "Unrecognized type string '5'"},
        {"Kind: {dt_float32 dt_float64}", "Expected , or } after types in list, not: 'dt_float64}'"},
        {"Kind: {dt_int8", "Expected , or } after types in list, not: ''"},
        {"Mode: {'a', 5}", "Trouble parsing allowed string at '5}'"},
        {"Mode: {'a}", "Trouble parsing allowed string at ''a}'"},
        {"Mode: {'a\\q'}", "Trouble unescaping \"a\\q\", got error: Unknown escape sequence: \\q"},
        {"Mode: {'\\x'}", "Trouble unescaping \"\\x\", got error: String cannot end with \\x"},
        {"Mode: {'a' 'b'}", "Expected , or } after strings in list, not: ''b'}'"},
        {"Values: list(number", "Expected ) to close 'list(', not: ''"},
        {"Values: list(number = [1]", "Expected ) to close 'list(', not: '= [1]'"},
        {"Count: list(integer) >= x", "Could not parse integer lower limit after '>=', found ' x' instead"},
        {"Order: integer >=", "Could not parse integer lower limit after '>=', found '' instead"},
        {"Count: list(integer) >= -1", "Invalid integer lower limit after '>=', found ' -1' instead"},
        {"Gain: number >= 3", "Extra '>= 3' unparsed at the end"},
        {"Gain: numbers", "Extra 's' unparsed at the end"},
        {"Name: stringy", "Extra 'y' unparsed at the end"},
        {"Gain: number 3", "Extra '3' unparsed at the end"},
        {"Mode: {'a'} >= 1", "Extra '>= 1' unparsed at the end"},
        {"Gain: number = 007", bad_default + "'007'"},
        {"Gain: number = 00", bad_default + "'00'"},
        {"Gain: number = -00", bad_default + "'-00'"},
        {"Gain: number = +007", bad_default + "'+007'"},
        {"Gain: number = +00", bad_default + "'+00'"},
        {"Gain: number = -+00", bad_default + "'-+00'"},
        {"Gain: number =", bad_default + "''"},
        {"Gain: number = 1 x", bad_default + "'1 x'"},
        {"Gain: number = x", bad_default + "'x'"},
        {"Values: list(number) = [1, 2 ]", bad_default + "'[1, 2 ]'"},
        {"Values: list(number) = [1 , 2]", bad_default + "'[1 , 2]'"},
        {"Values: list(number) = 1, 2", bad_default + "'1, 2'"},
        {"Values: list(number) = [1, 2] x", bad_default + "'[1, 2] x'"},
        {"Values: list(number) = [1]]", bad_default + "'[1]]'"},
        {"Values: list(number) = [,]", bad_default + "'[,]'"},
        {"Values: list(number) = [", bad_default + "'['"},
        {"Values: list(string) = [a]", bad_default + "'[a]'"},
        {"Flag: boolean = yes", bad_default + "'yes'"},
        {"Flag: boolean = TRUE", bad_default + "'TRUE'"},
        {"Kind: type = float64", bad_default + "'float64'"},
        {"Kind: type = dt_bogus", bad_default + "'dt_bogus'"},
        {"Name: string = 5", bad_default + "'5'"},
        {"Name: string = 'a'b", bad_default + "''a'b'"},
        {"Name: string = 'a", bad_default + "''a'"},
        {"Name: string = 'a\\q'", bad_default + "''a\\q''"},
        {"Size: shape = {oops}", bad_default + "'{oops}'"},
        {"Size: shape = {} // note", bad_default + "'{} // note'"},
        {"Sizes: list(shape) = []", bad_default + "'[]'"},
        {"T: tensor = 1", bad_default + "'1'"},
        {"GravityDirection: list(number) >= 3 = [0, 0]",
         "Mismatch between the minimum number of items and the default value"},
        {"Order: integer >= 5 = 3", "Mismatch between the minimum number of items and the default value"},
        {"Order: integer >= 1 = -1", "Mismatch between the minimum number of items and the default value"},
    };
    for (const auto& c : cases)
    {
        const auto [record, errors, ok] = parse(c.declaration, {"earlier"});
        EXPECT_FALSE(ok) << c.declaration;
        ASSERT_EQ(errors.size(), 2u) << c.declaration << ": " << testing::PrintToString(errors);
        EXPECT_EQ(errors[0], "earlier");
        EXPECT_EQ(errors[1], with_suffix(c.message, c.declaration));
    }
}

// Integer arguments reach a callable as doubles, which hold every integer up to 2^53 and no
// larger one. A default is taken when an instance value written the same way would be (a number
// without a fraction; in a list, an integer written plainly) and reaches the callable unchanged.
TEST(FlowPropertyParse, IntegerDefaultsAreTakenOnlyWhenTheyArriveUnchanged)
{
    const std::int64_t two_to_53 = std::int64_t{1} << 53;
    const struct
    {
        const char* declaration;
        flow_property_value value;
    } taken[] = {
        {"C: integer = 5", std::int64_t{5}},
        {"C: integer = -3", std::int64_t{-3}},
        {"C: integer = +7", std::int64_t{7}},
        {"C: integer = 0", std::int64_t{0}},
        {"C: integer = -0", std::int64_t{0}},
        {"C: integer = 01", std::int64_t{1}},
        {"C: integer = 1.0", std::int64_t{1}},
        {"C: integer = -2.50e1", std::int64_t{-25}},
        {"C: integer = 1e3", std::int64_t{1000}},
        {"C: integer = 1000E-3", std::int64_t{1}},
        {"C: integer = 0.0e999999999999999999999", std::int64_t{0}},
        {"C: integer = 9007199254740992", two_to_53},
        {"C: integer = -9007199254740992", -two_to_53},
        {"C: integer = 9007199254740991.0", two_to_53 - 1},
        {"C: integer = 9.007199254740991e15", two_to_53 - 1},
        {"C: list(integer) = [9007199254740992, -9007199254740992, 0]", integers{two_to_53, -two_to_53, 0}},
    };
    for (const auto& c : taken)
    {
        const auto [record, errors, ok] = parse(c.declaration);
        ASSERT_TRUE(ok) << c.declaration << ": " << testing::PrintToString(errors);
        EXPECT_TRUE(same_value(record.default_value, c.value)) << c.declaration;
    }

    const char* const refused[] = {
        // Beyond 2^53: would arrive as another number.
        "C: integer = 9007199254740993",
        "C: integer = -9007199254740993",
        "C: integer = 18446744073709551615",
        "C: integer = 99999999999999999999",
        "C: integer = 1e16",
        "C: integer = 1e999999999999999999999",
        // At 2^53 written as a decimal number: as an instance value it is the double 2^53, which
        // 9007199254740993.0 also gives.
        "C: integer = 9007199254740992.0",
        "C: integer = 9.007199254740993e15",
        "C: integer = 9007199254740993.0",
        // Not whole numbers, or not decimal ones: the conversion stopped early.
        "C: integer = 1.5",
        "C: integer = 1e-1",
        "C: integer = 1500E-3",
        "C: integer = 4503599627370496.5",
        "C: integer = 0x10",
        "C: integer = 12abc",
        "C: integer = 1.",
        "C: integer = .5",
        "C: integer = 1e",
        "C: integer = 1e+",
        "C: integer = --1",
        "C: integer = 1-2",
        "C: integer = inf",
        "C: integer = NAN",
        "C: list(integer) = [9007199254740993]",
        "C: list(integer) = [1, 18446744073709551615]",
        "C: list(integer) = [0x10]",
        // A list of integers takes integers written as such, as its instance values.
        "C: list(integer) = [1.0]",
        "C: list(integer) = [1e3]",
        "C: list(integer) = [1.5]",
        // Leading zeros after a sign, as without one.
        "C: integer = +007",
        "C: list(integer) = [+007]",
    };
    // Exactly 10^-999995 and 10^-1: the exponent's size is weighed against the digits written.
    const std::string tiny = "C: integer = 1" + std::string(1'000'005, '0') + "e-2000000";
    const std::string tenth = "C: integer = 1" + std::string(1'000'005, '0') + "e-1000006";
    std::vector<std::string> declarations(std::begin(refused), std::end(refused));
    declarations.push_back(tiny);
    declarations.push_back(tenth);
    for (const auto& declaration : declarations)
    {
        const auto [record, errors, ok] = parse(declaration);
        EXPECT_FALSE(ok) << declaration.substr(0, 40);
        const std::string text = declaration.substr(declaration.find("= ") + 2);
        EXPECT_EQ(errors, std::vector<std::string>{with_suffix("Could not parse default value '" + text + "'",
                                                               declaration)});
    }
    // The same digits with an exponent that makes them whole.
    const auto [record, errors, ok] = parse("C: integer = 1" + std::string(1'000'005, '0') + "e-1000000");
    ASSERT_TRUE(ok) << testing::PrintToString(errors);
    EXPECT_TRUE(same_value(record.default_value, std::int64_t{100'000}));
}

TEST(FlowPropertyParse, MessageQuotesDeclarationAndOperation)
{
    const auto [record, errors, ok] = parse("Gain: real");
    EXPECT_FALSE(ok);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Trouble parsing type string at 'real' from definition 'Gain: real' for attribute 'Op'"});
}

// A shape default in well-formed JSON of another form is refused like malformed JSON, never by
// an exception out of the parser.
TEST(FlowPropertyParse, RefusesShapeDefaultsOfTheWrongForm)
{
    const char* declarations[] = {
        "Size: shape = [3]",
        "Size: shape = 5",
        "Size: shape = \"3\"",
        "Size: shape = null",
        "Size: shape = {\"dimensions\": \"3\"}",
        "Size: shape = {\"dimensions\": [3], \"unknownRank\": 1}",
        "Size: shape = {\"dimensions\": [\"a\"]}",
        "Size: shape = {\"dimensions\": [1e30], \"unknownRank\": false}",
        "Size: shape = {\"dimensions\": [18446744073709551615], \"unknownRank\": false}",
    };
    for (const char* declaration : declarations)
    {
        parsed result;
        EXPECT_NO_THROW(result = parse(declaration)) << declaration;
        EXPECT_FALSE(result.ok) << declaration;
        const std::string text = std::string(declaration).substr(std::string("Size: shape = ").size());
        EXPECT_EQ(result.errors, std::vector<std::string>{with_suffix("Could not parse default value '" + text + "'",
                                                               declaration)});
    }
}

TEST(FlowPropertyParse, StepsReadFromTheFront)
{
    flow_property_pimpl record;
    std::vector<std::string> errors;
    std::string_view text = "list(integer) >= 2 = [1, 2]";
    ASSERT_TRUE(record.parse_type(text, "Op", "Counts: list(integer) >= 2 = [1, 2]", errors));
    EXPECT_EQ(text, "= [1, 2]");
    EXPECT_EQ(record.type, "list(integer)");
    EXPECT_TRUE(record.has_minimum);
    EXPECT_EQ(record.minimum, 2u);

    text.remove_prefix(1);
    ASSERT_TRUE(record.parse_default_value(text, "Op", "Counts: list(integer) >= 2 = [1, 2]", errors));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(same_value(record.default_value, integers{1, 2}));
    EXPECT_TRUE(errors.empty());

    text = "Gain : number";
    ASSERT_TRUE(record.parse_name(text, "Op", "Gain : number", errors));
    EXPECT_EQ(record.name, "Gain");
    EXPECT_EQ(text, "number");
}

TEST(FlowProperty, StartsEmpty)
{
    const flow_property property;
    EXPECT_EQ(property.name(), "");
    EXPECT_EQ(property.type(), "");
    EXPECT_FALSE(property.has_default_value());
    EXPECT_EQ(property.default_value().index(), 0u);
    EXPECT_FALSE(property.has_minimum());
    EXPECT_EQ(property.minimum(), 0u);
    EXPECT_EQ(property.allowed_values().index(), 0u);
    EXPECT_FALSE(property.is_required());
}

TEST(FlowProperty, CopiesTheWholeRecord)
{
    auto modes = parse("Modes: list({'a', 'b'}) >= 1 = ['b']");
    ASSERT_TRUE(modes.ok);
    modes.record.required = true;
    const flow_property original(std::move(modes.record));

    flow_property copy(original);
    flow_property assigned;
    assigned = original;
    const flow_property& self = assigned;
    assigned = self;
    flow_property moved(std::move(copy));
    copy = assigned; // a moved-from property may be assigned to
    const flow_property* const all[] = {&original, &copy, &assigned, &moved};
    for (const flow_property* property : all)
    {
        EXPECT_EQ(property->name(), "Modes");
        EXPECT_EQ(property->type(), "list(string)");
        EXPECT_TRUE(property->has_default_value());
        EXPECT_TRUE(same_value(property->default_value(), texts{"b"}));
        EXPECT_TRUE(property->has_minimum());
        EXPECT_EQ(property->minimum(), 1u);
        EXPECT_TRUE(same_value(property->allowed_values(), texts{"a", "b"}));
        EXPECT_TRUE(property->is_required());
    }
}

// Every declaration that the plug-ins' callables make.
TEST(FlowPropertyParse, ReadsEveryShippedDeclaration)
{
    const char* declarations[] = {
        "SourceGroup: string",
        "DestinationGroup: string",
        "GravityDirection: list(number) >= 3",
        "GravityMagnitude: number = 9.81",
        "Chains: list(string)",
        "CreateContributionSets: boolean = false",
        "GravityDirection: list(number) >= 3 = [0, 0, 0]",
        "GlobalVerticalAxis: string",
        "SegmentReferenceHints: list(string)",
        "MainAxis: {\"u\", \"v\"} = \"u\"",
        "GlobalVerticalAxis: {\"+X\", \"-X\", \"+Y\", \"-Y\", \"+Z\", \"-Z\"} = \"+Z\"",
        "FiniteDifferenceMethod: string = \"Direct\"",
        "SegmentsList: list(string)",
        "Sequence: list(integer)",
        "IntrinsicRotations: boolean",
        "Degrees: boolean = false",
        "SegmentReference: string = \"\"",
        "Offsets: list(number) = []",
        "Opposites: list(integer) = []",
        "Location: string",
        "FzThreshold: number = 10",
        "GlobalTransformation: boolean = true",
        "Locations: list(string)",
        "PointInPolygon: boolean = true",
        "GroundName: string",
        "InputWrenchName: string = \"W_POA\"",
        "Automatic: boolean = true",
        "ReferenceSets: list(string) = []",
        "UnreferenceSets: list(string) = []",
        "WrenchNames: list(string) = []",
        "ClusterDistanceMethod: string = \"Mean\"",
        "SourceSets: list(string)",
        "ScanRecursive: boolean = false",
        "CutoffFrequency: number",
        "Order: integer",
        "Bandform: string = \"ZeroLagLowPass\"",
        "BandWidth: number = 0.0",
        "Axis: integer = -1",
        "HintGroup: string",
        "HintSet: string",
        "MaxGapLength: integer",
        "HintMaxGapLength: number",
        "NamesFilter: list(string)",
        "MetricFilter: string",
        "OverwriteIfGreater: boolean = false",
        "Components: list(integer)",
        "DestinationSet: string",
        "TranslationMap: list(string)",
        "SourceSet: string",
        "SourceLabels: string = \"Labels\"",
        "SourceAttributes: list(string) = [\"SampleRate\", \"StartTime\"]",
        "SourceAttributesSplit: list(string) = [\"Units\", \"Unit\"]",
        "Stride: integer = 1",
        "Length: integer = 1",
        "LabelsFilter: list(string)",
        "IndexSets: boolean = true",
        "IndexSetsAttribute: string = \"RelativeSetIndex\"",
        "CopySourceAttributesToDestinationGroup: boolean = true",
        "ExtraGroupAttributes: list(string)",
        "Filter: list(string)",
        "NameFilter:list(string) = []",
        "Source: string",
        "Destination: string",
        "Attributes: list(string) = []",
        "SourceGroups: list(string)",
        "ParametersList: list(string)",
        "GroupNames : list(string) = []",
        "SetNames : list(string) = []",
        "SetDimensions : list(number) = []",
        "SetNumDimensions : list(number) = []",
        "AttributeNames : list(string) = []",
        "AttributeDimensions : list(number) = []",
        "AttributeNumDimensions : list(number) = []",
        "FillNumber : number = NAN",
        "names: list(string)",
        "metricType: string = \"(none)\"",
        "components: list(integer) = []",
    };
    for (const char* declaration : declarations)
    {
        const auto [record, errors, ok] = parse(declaration);
        EXPECT_TRUE(ok) << declaration;
        EXPECT_TRUE(errors.empty()) << declaration << ": " << testing::PrintToString(errors);
    }
}

TEST(FlowPropertyParse, ShippedDefaultsReadAsWritten)
{
    const std::pair<const char*, flow_property_value> cases[] = {
        {"GlobalVerticalAxis: {\"+X\", \"-X\", \"+Y\", \"-Y\", \"+Z\", \"-Z\"} = \"+Z\"", std::string("+Z")},
        {"SourceAttributes: list(string) = [\"SampleRate\", \"StartTime\"]", texts{"SampleRate", "StartTime"}},
        {"metricType: string = \"(none)\"", std::string("(none)")},
        {"GravityMagnitude: number = 9.81", 9.81},
        {"BandWidth: number = 0.0", 0.0},
        {"PointInPolygon: boolean = true", true},
        {"FillNumber : number = NAN", not_a_number},
    };
    for (const auto& [declaration, expected] : cases)
    {
        const auto result = parse(declaration);
        ASSERT_TRUE(result.ok) << declaration;
        EXPECT_TRUE(same_value(result.record.default_value, expected)) << declaration;
    }
    const auto axis = parse("GlobalVerticalAxis: {\"+X\", \"-X\", \"+Y\", \"-Y\", \"+Z\", \"-Z\"} = \"+Z\"");
    ASSERT_TRUE(axis.ok);
    EXPECT_TRUE(same_value(axis.record.allowed_values, texts{"+X", "-X", "+Y", "-Y", "+Z", "-Z"}));
}
