// Validation of callable parameters against declared properties, and their conversion into
// argument values and JSON defaults.
#include <ostrana/flow_operation_builder.h>
#include <ostrana/logger.h>
#include <ostrana/schema_validation.h>

#include <ostrana_testing/log_capture.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using nlohmann::json;
using ostrana::flow_property_value;
using strings = std::vector<std::string>;
using numbers = std::vector<double>;

// The operation declared by the given properties; each entry is (declaration, required).
std::unique_ptr<ostrana::flow_operation> declare(std::initializer_list<std::pair<const char*, bool>> properties)
{
    ostrana::flow_operation_builder builder("test.validation");
    for (const auto& [declaration, required] : properties)
        builder.add_property(declaration, required);
    strings errors;
    auto operation = builder.finalize(&errors);
    EXPECT_TRUE(operation) << (errors.empty() ? "" : errors.front());
    return operation;
}

strings validate(const ostrana::flow_operation& operation, const json& instance)
{
    strings errors;
    const bool valid = ostrana::validate_schema_instance(operation, instance, errors);
    EXPECT_EQ(valid, errors.empty());
    return errors;
}

// The value stored under key holds T and equals expected.
template <typename T>
void expect_value(const ostrana::flow_property_value_map& values, const std::string& key, const T& expected)
{
    ASSERT_TRUE(values.contains(key)) << key;
    const T* stored = std::get_if<T>(&values.at(key));
    ASSERT_NE(stored, nullptr) << key << " holds alternative " << values.at(key).index();
    EXPECT_EQ(*stored, expected) << key;
}

std::string in_fragment(const std::string& name, const std::string& text)
{
    return "In the fragment '" + name + text;
}

TEST(ValidateSchemaInstance, OnlyAnObjectIsAnInstance)
{
    auto operation = declare({{"Gain: number", true}});
    for (const json& instance : {json::array({1}), json("text"), json(nullptr), json(3)})
        EXPECT_EQ(validate(*operation, instance), strings{"The schema instance is not an object"}) << instance;
}

TEST(ValidateSchemaInstance, RequiredFragmentWithoutDefaultMustBeThere)
{
    auto operation = declare({{"Gain: number", true}, {"Offset: number = 1", true}, {"Scale: number", false}});
    EXPECT_EQ(validate(*operation, json::object()), strings{"Missing required fragment 'Gain'"});
    EXPECT_TRUE(validate(*operation, json{{"Gain", 2}}).empty());
}

TEST(ValidateSchemaInstance, NamesMatchWithoutCaseAndExtraMembersPass)
{
    auto operation = declare({{"gain: number", true}});
    EXPECT_TRUE(validate(*operation, json{{"GAIN", 2.5}, {"Unknown", json::array({1, "a"})}}).empty());
}

TEST(ValidateSchemaInstance, NullOrObjectFragmentIsRefusedWhateverTheType)
{
    auto operation = declare({{"A: string", false}, {"B: type", false}, {"C: list(number)", false}});
    EXPECT_EQ(validate(*operation, json{{"A", nullptr}, {"B", json::object()}, {"C", nullptr}}),
              (strings{"Invalid type for the fragment 'A'", "Invalid type for the fragment 'B'",
                       "Invalid type for the fragment 'C'"}));
}

struct scalar_case
{
    const char* declaration;
    json value;
    const char* message; // null when the value passes
};

TEST(ValidateSchemaInstance, ScalarTypes)
{
    const scalar_case cases[] = {
        {"V: integer", 3, nullptr},
        {"V: integer", 3.0, nullptr},
        {"V: integer", -7, nullptr},
        {"V: integer", 9007199254740992, nullptr},
        {"V: integer", -9007199254740992, nullptr},
        {"V: integer", 9007199254740991.0, nullptr},
        {"V: integer", -9007199254740991.0, nullptr},
        // A double of 2^53 is also what 9007199254740993.0 and 9.007199254740993e15 read as: only
        // an integer written as such may be 2^53.
        {"V: integer", 9007199254740992.0, "', the item is not an integer value"},
        {"V: integer", -9007199254740992.0, "', the item is not an integer value"},
        {"V: integer", json::parse("9007199254740993.0"), "', the item is not an integer value"},
        {"V: integer", json::parse("9.007199254740993e15"), "', the item is not an integer value"},
        {"V: integer", json::parse("-9007199254740993.0"), "', the item is not an integer value"},
        {"V: integer", 9007199254740993, "', the item is not an integer value"},
        {"V: integer", -9007199254740993, "', the item is not an integer value"},
        {"V: integer", 18446744073709551615u, "', the item is not an integer value"},
        {"V: integer", 1e300, "', the item is not an integer value"},
        {"V: integer", -1e300, "', the item is not an integer value"},
        {"V: integer", std::numeric_limits<double>::infinity(), "', the item is not an integer value"},
        {"V: integer", -std::numeric_limits<double>::infinity(), "', the item is not an integer value"},
        {"V: integer", std::numeric_limits<double>::quiet_NaN(), "', the item is not an integer value"},
        {"V: integer", 3.5, "', the item is not an integer value"},
        {"V: integer", true, "', the item is not an integer value"},
        {"V: integer", "3", "', the item is not an integer value"},
        {"V: number", 3, nullptr},
        {"V: number", 2.5, nullptr},
        {"V: number", true, "', the item is not a number value"},
        {"V: number", "2.5", "', the item is not a number value"},
        {"V: boolean", false, nullptr},
        {"V: boolean", 1, "', the item is not a boolean value"},
        {"V: string", "x", nullptr},
        {"V: string", 1, "', the item is not a string value"},
        {"V: {'a', 'b'}", "b", nullptr},
        {"V: {'a', 'b'}", "A", "', the string value does not fit with the allowed ones"},
        {"V: type", 12, nullptr},
        {"V: shape", "anything", nullptr},
        {"V: tensor", json::array({1}), nullptr},
    };
    for (const auto& c : cases)
    {
        auto operation = declare({{c.declaration, true}});
        const strings expected = c.message ? strings{in_fragment("V", c.message)} : strings{};
        EXPECT_EQ(validate(*operation, json{{"V", c.value}}), expected) << c.declaration << " " << c.value;
    }
}

TEST(ValidateSchemaInstance, ListTypes)
{
    const scalar_case cases[] = {
        {"V: list(number)", 1, "', the value in the instance is not an array"},
        {"V: list(string)", "a", "', the value in the instance is not an array"},
        {"V: list(number)", json::array(), nullptr},
        {"V: list(number)", json::array({1, 2.5}), nullptr},
        {"V: list(number)", json::array({1, "x"}), "', all the items are not number values"},
        {"V: list(number) >= 2", json::array({1}), "', at least 2 number values are expected, 1 given"},
        {"V: list(number) >= 3", json::array(), "', at least 3 number values are expected, 0 given"},
        {"V: list(number) >= 2", json::array({"x"}), "', all the items are not number values"},
        {"V: list(number) >= 2", json::array({1, 2}), nullptr},
        {"V: list(string) >= 1", json::array(), "', at least 1 string value is expected, 0 given"},
        {"V: list(integer) >= 2", json::array({4}), "', at least 2 integer values are expected, 1 given"},
        {"V: list(boolean) >= 2", json::array({true}), "', at least 2 boolean values are expected, 1 given"},
        {"V: list(integer)", json::array({1, -2}), nullptr},
        // Items are checked as the scalar form is: a whole floating-point number is an integer.
        {"V: list(integer)", json::array({1, 3.0}), nullptr},
        {"V: list(integer)", json::array({1.0, -9007199254740991.0}), nullptr},
        {"V: list(integer)", json::array({1, 3.5}), "', all the items are not integer values"},
        {"V: list(integer)", json::array({1, 9007199254740992.0}), "', all the items are not integer values"},
        {"V: list(integer)", json::array({1, true}), "', all the items are not integer values"},
        {"V: list(integer)", json::array({9007199254740992, -9007199254740992}), nullptr},
        {"V: list(integer)", json::array({9007199254740993, 18446744073709551615u}),
         "', all the items are not integer values"},
        {"V: list(integer)", json::array({1, -9007199254740993}), "', all the items are not integer values"},
        {"V: list(boolean)", json::array({true, false}), nullptr},
        {"V: list(boolean)", json::array({true, 0}), "', all the items are not boolean values"},
        {"V: list(string)", json::array({"a", "b"}), nullptr},
        {"V: list(string)", json::array({"a", 1}), "', all the items are not string values"},
        {"V: list(type)", json::array({"anything", 1}), nullptr},
    };
    for (const auto& c : cases)
    {
        auto operation = declare({{c.declaration, true}});
        const strings expected = c.message ? strings{in_fragment("V", c.message)} : strings{};
        EXPECT_EQ(validate(*operation, json{{"V", c.value}}), expected) << c.declaration << " " << c.value;
    }
}

TEST(ValidateSchemaInstance, EachStringOutsideTheAllowedListIsReported)
{
    auto operation = declare({{"V: list({'a', 'b'})", true}});
    const std::string message = in_fragment("V", "', string values do not fit with the allowed ones");
    EXPECT_EQ(validate(*operation, json{{"V", {"a", "c", "d"}}}), (strings{message, message}));
    EXPECT_TRUE(validate(*operation, json{{"V", {"b", "a"}}}).empty());
}

TEST(ValidateSchemaInstance, EveryProblemIsReportedInDeclarationOrderAndAppended)
{
    auto operation = declare({{"B: boolean", true}, {"A: number", true}, {"C: string", true}});
    strings errors{"earlier"};
    EXPECT_FALSE(ostrana::validate_schema_instance(*operation, json{{"A", "x"}, {"B", 1}}, errors));
    EXPECT_EQ(errors, (strings{"earlier", in_fragment("B", "', the item is not a boolean value"),
                               in_fragment("A", "', the item is not a number value"),
                               "Missing required fragment 'C'"}));
}

TEST(JsonToArguments, MembersByKind)
{
    ostrana::flow_property_value_map values;
    ostrana::json_to_arguments(values, json::parse(R"({
        "Flag": true, "Count": -3, "Big": 18446744073709551615, "Gain": 2.5, "Name": "n",
        "Empty": [], "Bools": [true, false], "Texts": ["a", "b"], "Null": null, "Object": {},
        "Nested": [[1]], "NullFirst": [null, 1]
    })"));
    EXPECT_EQ(values.size(), 7u);
    expect_value(values, "Flag", 1.0);
    expect_value(values, "Count", -3.0);
    expect_value(values, "Big", 18446744073709551615.0);
    expect_value(values, "Gain", 2.5);
    expect_value(values, "Name", std::string("n"));
    expect_value(values, "Bools", numbers{1.0, 0.0});
    expect_value(values, "Texts", strings{"a", "b"});
}

TEST(JsonToArguments, NumericListsKeepFractionsWhateverTheFirstItem)
{
    ostrana::flow_property_value_map values;
    ostrana::json_to_arguments(values, json{{"Gravity", {0, 0, -9.81}}, {"Mixed", {2.5, 1}}, {"Ints", {1, 2}}});
    expect_value(values, "Gravity", numbers{0.0, 0.0, -9.81});
    expect_value(values, "Mixed", numbers{2.5, 1.0});
    expect_value(values, "Ints", numbers{1.0, 2.0});
}

TEST(JsonToArguments, MembersThatDoNotConvertAreLeftOutWhole)
{
    ostrana::flow_property_value_map values;
    EXPECT_NO_THROW(ostrana::json_to_arguments(
        values, json{{"NumberText", {1, "a"}}, {"BoolNumber", {true, 1}}, {"TextNumber", {"a", 1}}, {"Ok", 1}}));
    EXPECT_EQ(values.size(), 1u);
    EXPECT_TRUE(values.contains("Ok"));
}

TEST(JsonToArguments, KeepsMemberNamesAndExistingEntries)
{
    ostrana::flow_property_value_map values{{"GAIN", 7.0}};
    ostrana::json_to_arguments(values, json{{"GAIN", 1}, {"gain", 2}});
    expect_value(values, "GAIN", 7.0);
    expect_value(values, "gain", 2.0);
}

TEST(FillDefaultArguments, ProvidedFlagsAndConvertedDefaults)
{
    auto operation = declare({
        {"gain: number", true},
        {"Text: string = 'x'", false},
        {"Texts: list(string) = ['a']", false},
        {"Count: integer = 4", false},
        {"Flag: boolean = true", false},
        {"Gravity: list(number) = [0, 0, -9.81]", false},
        {"Ints: list(integer) = [1, -2]", false},
        {"Bools: list(boolean) = [true, false]", false},
        {"Optional: number", false},
    });
    const json instance{{"GAIN", 3}};
    ostrana::flow_property_value_map values;
    std::unordered_map<std::string, bool> provided;
    ostrana::json_to_arguments(values, instance);
    ostrana::fill_default_arguments(values, provided, *operation, instance);

    EXPECT_EQ(provided, (std::unordered_map<std::string, bool>{{"gain", true},    {"Text", false},  {"Texts", false},
                                                               {"Count", false},  {"Flag", false},  {"Gravity", false},
                                                               {"Ints", false},   {"Bools", false}, {"Optional", false}}));
    expect_value(values, "GAIN", 3.0);
    EXPECT_FALSE(values.contains("gain"));
    expect_value(values, "Text", std::string("x"));
    expect_value(values, "Texts", strings{"a"});
    expect_value(values, "Count", 4.0);
    expect_value(values, "Flag", 1.0);
    expect_value(values, "Gravity", numbers{0.0, 0.0, -9.81});
    expect_value(values, "Ints", numbers{1.0, -2.0});
    expect_value(values, "Bools", numbers{1.0, 0.0});
    EXPECT_EQ(values.at("Optional").index(), 0u);
}

// A default that is taken reaches the callable as the number it writes, and an instance value
// written the same way passes the validation.
TEST(FillDefaultArguments, IntegerDefaultsArriveAsTheNumbersWritten)
{
    const struct
    {
        const char* text;
        double value; // exact: every one is an integer of magnitude at most 2^53
    } cases[] = {
        {"5", 5.0},
        {"-3", -3.0},
        {"1.0", 1.0},
        {"1e3", 1000.0},
        {"9007199254740992", 9007199254740992.0},
        {"-9007199254740992", -9007199254740992.0},
        {"9007199254740991.0", 9007199254740991.0},
    };
    for (const auto& c : cases)
    {
        const std::string declaration = std::string("Count: integer = ") + c.text;
        auto operation = declare({{declaration.c_str(), false}});
        ASSERT_TRUE(operation) << declaration;
        ostrana::flow_property_value_map values;
        std::unordered_map<std::string, bool> provided;
        ostrana::fill_default_arguments(values, provided, *operation, json::object());
        expect_value(values, "Count", c.value);
        EXPECT_TRUE(validate(*operation, json{{"Count", json::parse(c.text)}}).empty()) << c.text;
    }
}

TEST(FillDefaultArguments, AnExplicitEmptyListIsGivenWithoutAValue)
{
    auto operation = declare({
        {"Names: list(string)", true},
        {"Texts: list(string) = ['a']", true},
        {"Gains: list(number) = []", false},
        {"Count: integer = 4", false},
    });
    const json instance{{"names", json::array()}, {"Texts", json::array()}, {"Count", 2}};
    ostrana::flow_property_value_map values;
    std::unordered_map<std::string, bool> provided;
    ostrana::json_to_arguments(values, instance);
    ostrana::fill_default_arguments(values, provided, *operation, instance);

    EXPECT_EQ(provided, (std::unordered_map<std::string, bool>{
                            {"Names", true}, {"Texts", true}, {"Gains", false}, {"Count", true}}));
    ASSERT_TRUE(values.contains("Names"));
    EXPECT_EQ(values.at("Names").index(), 0u);
    ASSERT_TRUE(values.contains("Texts"));
    EXPECT_EQ(values.at("Texts").index(), 0u); // not its default
    expect_value(values, "Gains", numbers{});
    expect_value(values, "Count", 2.0);
    EXPECT_EQ(values.size(), 4u);
}

TEST(FillDefaultArguments, UnsupportedDefaultIsLoggedAndLeftOut)
{
    ostrana_testing::log_capture capture;
    set_ostrana_logger(capture.stream());
    auto operation = declare({{"Kind: type = dt_float64", false}});
    ostrana::flow_property_value_map values;
    std::unordered_map<std::string, bool> provided;
    ostrana::fill_default_arguments(values, provided, *operation, json::object());
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(provided.at("Kind"), false);
    EXPECT_EQ(capture.messages(),
              strings{"error: Impossible to add the default value for the missing fragment 'Kind': non supported "
                      "default value (5)"});
}

ostrana::flow_property property(const char* declaration)
{
    ostrana::flow_property_pimpl record;
    strings errors;
    EXPECT_TRUE(record.parse(declaration, "test", errors));
    return ostrana::flow_property(std::move(record));
}

TEST(InsertDefaultValue, DefaultsAsJson)
{
    json object; // null becomes an object
    for (const char* declaration :
         {"Text: string = 'x'", "Texts: list(string) = ['a', 'b']", "Count: integer = 4", "Gain: number = 2.5",
          "Flag: boolean = false", "Ints: list(integer) = [1]", "Gravity: list(number) = [0, -9.81]",
          "Bools: list(boolean) = [true]", "Kind: type = dt_int8", "None: number"})
        ostrana::insert_default_value(object, property(declaration));
    EXPECT_EQ(object, json::parse(R"({"Text": "x", "Texts": ["a", "b"], "Count": 4.0, "Gain": 2.5, "Flag": 0.0,
                                     "Ints": [1.0], "Gravity": [0.0, -9.81], "Bools": [1.0]})"));
    EXPECT_TRUE(object["Count"].is_number_float());
    EXPECT_TRUE(object["Ints"][0].is_number_float());
}

TEST(InsertDefaultValue, ExistingMemberOfTheExactNameStays)
{
    json object{{"Gain", "given"}, {"gain2", 1}};
    ostrana::insert_default_value(object, property("Gain: number = 2.5"));
    ostrana::insert_default_value(object, property("Gain2: number = 3"));
    EXPECT_EQ(object, (json{{"Gain", "given"}, {"gain2", 1}, {"Gain2", 3.0}}));
}

TEST(InsertDefaultValue, NullWithoutDefaultBecomesAnEmptyObject)
{
    json object;
    ostrana::insert_default_value(object, property("Gain: number"));
    EXPECT_EQ(object, json::object());
}

TEST(InsertDefaultValue, OtherKindsRaiseTheLibrarysTypeError)
{
    json array = json::array();
    EXPECT_THROW(ostrana::insert_default_value(array, property("Gain: number = 1")), json::type_error);
    EXPECT_NO_THROW(ostrana::insert_default_value(array, property("Gain: number")));
}

} // namespace
