// Pin declarations and the operation builder: pins of every form with their messages, the
// minimum given to the properties that size a pin, and finalize's order of work and messages.
#include "property_value_testing.h"

#include <ostrana/flow_operation_builder.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrana;
using values_testing::same_value;

namespace {

struct pin_case
{
    std::vector<const char*> properties;
    const char* pin;
    bool output;
    // On success:
    data_type type;
    const char* type_property;
    const char* integer_property;
    const char* list_type_property;
    bool is_ref;
    // On failure, the message without its suffix (empty on success).
    std::string message;
};

std::string pin_suffix(const pin_case& c)
{
    return std::string(" from ") + (c.output ? "output" : "input") + " declaration '" + c.pin +
           "' for operation 'Op'";
}

flow_operation_builder builder_for(const pin_case& c)
{
    flow_operation_builder builder("Op");
    for (const char* property : c.properties)
        builder.add_property(property, false);
    if (c.output)
        builder.add_output(c.pin);
    else
        builder.add_input(c.pin);
    return builder;
}

const flow_property& property_named(const flow_operation& operation, const std::string& name)
{
    for (const auto& property : operation.properties())
        if (property.name() == name)
            return property;
    throw std::runtime_error("no property " + name);
}

bool shape_fn(flow_shape_helper*)
{
    return true;
}

} // namespace

TEST(FlowPin, ParsesDeclarations)
{
    const pin_case cases[] = {
        {{}, "in: dt_float32", false, dt_float32, "", "", "", false, ""},
        {{}, "in:dt_float32", false, dt_float32, "", "", "", false, ""},
        {{}, "in : dt_float32", false, dt_float32, "", "", "", false, ""},
        {{}, "in: Ref( dt_float32 )", false, dt_float32, "", "", "", true, ""},
        {{}, "in: Ref(dt_string_ref) ", false, dt_string_ref, "", "", "", true, ""},
        {{"n: integer"}, "out: n * dt_float64", true, dt_float64, "", "n", "", false, ""},
        {{"n: integer", "kind: type"}, "out: n * kind", true, dt_invalid, "kind", "n", "", false, ""},
        {{"n: integer", "kind: list(type)"}, "out: n * kind", true, dt_invalid, "", "n", "kind", false, ""},
        {{"kinds: list(type)"}, "in: kinds", false, dt_invalid, "", "", "kinds", false, ""},
        {{"kind: {dt_int8, dt_int16}"}, "in: Ref(kind)", false, dt_invalid, "kind", "", "", true, ""},
        {{}, "in: dt_float32_oops", false, dt_float32, "", "", "", false, ""},
        {{}, "out: m*dt_int8", true, dt_int8, "", "m", "", false, ""},
        {{}, " in: dt_float32", false, dt_invalid, "", "", "", false, "Trouble parsing '<name>:'"},
        {{}, "in dt_float32", false, dt_invalid, "", "", "", false, "Trouble parsing '<name>:'"},
        {{}, "in: Ref(dt_float32", false, dt_invalid, "", "", "", false,
         "Did not find closing ')' for 'Ref(', instead found: ''"},
        {{}, "in: Ref(n * dt_float32 x", false, dt_invalid, "", "", "", false,
         "Did not find closing ')' for 'Ref(', instead found: 'x'"},
        {{"count: integer"}, "in: count", false, dt_invalid, "", "", "", false,
         "Reference to prop 'count' with type integer that isn't type or list(type)"},
        {{"names: list(string)"}, "out: names", true, dt_invalid, "", "", "", false,
         "Reference to prop 'names' with type list(string) that isn't type or list(type)"},
        {{}, "in: dt_float32 extra", false, dt_invalid, "", "", "", false, "Extra 'extra' unparsed at the end"},
        {{}, "in: Ref(dt_int8) )", false, dt_invalid, "", "", "", false, "Extra ')' unparsed at the end"},
        {{}, "in: 3x", false, dt_invalid, "", "", "", false, "Trouble parsing either a type or an prop name at '3x'"},
        {{}, "out: Ref( ", true, dt_invalid, "", "", "", false, "Trouble parsing either a type or an prop name at ''"},
        {{}, "in: Ref", false, dt_invalid, "", "", "", false, "Reference to unknown prop 'Ref'"},
        {{}, "in: dt_invalid", false, dt_invalid, "", "", "", false, "Reference to unknown prop 'dt_invalid'"},
        {{"Kind: type"}, "in: kind", false, dt_invalid, "", "", "", false, "Reference to unknown prop 'kind'"},
        {{"kind: type"}, "out: kind * ", true, dt_invalid, "", "", "", false, "Extra '* ' unparsed at the end"},
    };
    for (const auto& c : cases)
    {
        const flow_operation_builder builder = builder_for(c);
        flow_operation operation;
        std::vector<std::string> errors;
        const bool ok = builder.finalize(&operation, errors);
        const auto& pins = c.output ? operation.outputs() : operation.inputs();
        if (c.message.empty())
        {
            ASSERT_TRUE(ok) << c.pin << ": " << testing::PrintToString(errors);
            ASSERT_EQ(pins.size(), 1u) << c.pin;
            const flow_pin& pin = pins.front();
            EXPECT_EQ(pin.name(), c.output ? "out" : "in") << c.pin;
            EXPECT_EQ(pin.type(), c.type) << c.pin;
            EXPECT_EQ(pin.type_property(), c.type_property) << c.pin;
            EXPECT_EQ(pin.integer_property(), c.integer_property) << c.pin;
            EXPECT_EQ(pin.list_type_property(), c.list_type_property) << c.pin;
            EXPECT_EQ(pin.is_ref(), c.is_ref) << c.pin;
        }
        else
        {
            EXPECT_FALSE(ok) << c.pin;
            EXPECT_TRUE(pins.empty()) << c.pin;
            EXPECT_EQ(errors, std::vector<std::string>{c.message + pin_suffix(c)}) << c.pin;
        }
    }
}

TEST(FlowPin, GivesTheSizingPropertyAMinimumOfOne)
{
    struct minimum_case
    {
        std::vector<const char*> properties;
        const char* pin;
        const char* property;
        bool has_minimum;
        std::uint64_t minimum;
    };
    const minimum_case cases[] = {
        {{"n: integer"}, "out: n * dt_float64", "n", true, 1},
        {{"n: integer >= 4"}, "out: n * dt_float64", "n", true, 4},
        {{"n: number"}, "out: n * dt_float64", "n", true, 1}, // the count's type is not examined
        {{"n: integer", "kind: list(type)"}, "out: n * kind", "n", true, 1},
        {{"n: integer", "kind: list(type)"}, "out: n * kind", "kind", false, 0},
        {{"kinds: list(type)"}, "in: kinds", "kinds", true, 1},
        {{"kinds: list(type) >= 3"}, "in: kinds", "kinds", true, 3},
        {{"kind: type"}, "in: kind", "kind", false, 0},
    };
    for (const auto& c : cases)
    {
        flow_operation_builder builder("Op");
        for (const char* property : c.properties)
            builder.add_property(property, true);
        builder.add_input(c.pin);
        flow_operation operation;
        std::vector<std::string> errors;
        ASSERT_TRUE(builder.finalize(&operation, errors)) << c.pin << ": " << testing::PrintToString(errors);
        const flow_property& property = property_named(operation, c.property);
        EXPECT_EQ(property.has_minimum(), c.has_minimum) << c.pin << " / " << c.property;
        EXPECT_EQ(property.minimum(), c.minimum) << c.pin << " / " << c.property;
    }
}

TEST(FlowPin, CopiesAndMoves)
{
    flow_pin_pimpl record;
    record.name = "out";
    record.type = dt_int8;
    record.integer_property = "n";
    record.is_ref = true;
    const flow_pin original(std::move(record));
    flow_pin copy(original);
    flow_pin assigned;
    assigned = original;
    const flow_pin& self = assigned;
    assigned = self;
    flow_pin moved(std::move(copy));
    copy = assigned;
    const flow_pin* const all[] = {&original, &copy, &assigned, &moved};
    for (const flow_pin* pin : all)
    {
        EXPECT_EQ(pin->name(), "out");
        EXPECT_EQ(pin->type(), dt_int8);
        EXPECT_EQ(pin->integer_property(), "n");
        EXPECT_EQ(pin->type_property(), "");
        EXPECT_EQ(pin->list_type_property(), "");
        EXPECT_TRUE(pin->is_ref());
    }
    const flow_pin empty;
    EXPECT_EQ(empty.name(), "");
    EXPECT_EQ(empty.type(), dt_invalid);
    EXPECT_FALSE(empty.is_ref());
}

TEST(FlowOperationBuilder, ReportsEveryBadDeclarationInOrder)
{
    flow_operation_builder builder("Op");
    builder.add_input("in: dt_float32")
        .add_property("Gain: real", true)
        .add_output("out: Axis")
        .add_property("Axis: integer = -1", true)
        .add_input("in2: 3x")
        .add_property("2Bad: number", false)
        .add_property("Kinds: list(type)", false)
        .add_input("in3: Gain")
        .add_output("out2: n * Kinds")
        .set_shape_fn(shape_fn);

    flow_operation operation;
    std::vector<std::string> errors{"earlier"};
    EXPECT_FALSE(builder.finalize(&operation, errors));
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  "earlier",
                  "Trouble parsing type string at 'real' from definition 'Gain: real' for attribute 'Op'",
                  "Trouble parsing '<name>:' from definition '2Bad: number' for attribute 'Op'",
                  "Trouble parsing either a type or an prop name at '3x' from input declaration 'in2: 3x' for "
                  "operation 'Op'",
                  "Reference to unknown prop 'Gain' from input declaration 'in3: Gain' for operation 'Op'",
                  "Reference to prop 'Axis' with type integer that isn't type or list(type) from output "
                  "declaration 'out: Axis' for operation 'Op'",
              }));

    EXPECT_EQ(operation.identifier(), "Op");
    EXPECT_EQ(operation.shape_fn(), &shape_fn);
    ASSERT_EQ(operation.properties().size(), 2u);
    EXPECT_EQ(operation.properties()[0].name(), "Axis");
    EXPECT_TRUE(operation.properties()[0].is_required());
    EXPECT_EQ(operation.properties()[1].name(), "Kinds");
    EXPECT_FALSE(operation.properties()[1].is_required());
    EXPECT_FALSE(operation.properties()[1].has_minimum()); // the count n takes precedence
    ASSERT_EQ(operation.inputs().size(), 1u);
    EXPECT_EQ(operation.inputs()[0].name(), "in");
    ASSERT_EQ(operation.outputs().size(), 1u);
    EXPECT_EQ(operation.outputs()[0].name(), "out2");
    EXPECT_EQ(operation.outputs()[0].list_type_property(), "Kinds");
}

// Integer arguments reach the callable as doubles: a default that would arrive as another number
// fails the operation when it is finalised, naming the declaration.
TEST(FlowOperationBuilder, RefusesIntegerDefaultsThatWouldArriveChanged)
{
    flow_operation_builder builder("Op");
    builder.add_property("A: integer = 5", false)
        .add_property("C: integer = 9007199254740993", false)
        .add_property("D: list(integer) = [9007199254740993]", false)
        .add_property("E: integer = 0x10", false);
    std::vector<std::string> errors;
    EXPECT_EQ(builder.finalize(&errors), nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Could not parse default value '9007199254740993' from definition "
                          "'C: integer = 9007199254740993' for attribute 'Op'",
                          "Could not parse default value '[9007199254740993]' from definition "
                          "'D: list(integer) = [9007199254740993]' for attribute 'Op'",
                          "Could not parse default value '0x10' from definition 'E: integer = 0x10' for attribute 'Op'",
                      }));
}

TEST(FlowOperationBuilder, RefusesANullOperation)
{
    flow_operation_builder builder("Op");
    builder.add_property("Gain: real", false).add_input("in: 3x");
    std::vector<std::string> errors{"earlier"};
    EXPECT_FALSE(builder.finalize(nullptr, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"earlier", "The object passed to set the operation 'Op' is null."}));
}

TEST(FlowOperationBuilder, MakesNewOperations)
{
    flow_operation_builder builder("classical-mechanics.body-dynamics");
    builder.add_property("SourceGroup: string", true).add_property("FzThreshold: number = 10", false);
    EXPECT_EQ(builder.name(), "classical-mechanics.body-dynamics");

    std::vector<std::string> errors;
    const auto operation = builder.finalize(&errors);
    ASSERT_NE(operation, nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(operation->identifier(), "classical-mechanics.body-dynamics");
    EXPECT_EQ(operation->properties().size(), 2u);
    EXPECT_EQ(operation->shape_fn(), nullptr);

    // The builder is left as it was: a second finalize gives the same operation.
    const auto again = builder.finalize(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->properties().size(), 2u);

    builder.add_property("Gain: real", false);
    EXPECT_EQ(builder.finalize(nullptr), nullptr);
    EXPECT_EQ(builder.finalize(&errors), nullptr);
    EXPECT_EQ(errors.size(), 1u);
}

TEST(FlowOperationBuilder, CopiesAreIndependent)
{
    flow_operation_builder original("Op");
    original.add_property("Gain: number", true);
    flow_operation_builder copy(original);
    copy.add_property("Axis: integer", false).add_input("in: dt_int8");

    const auto from_original = original.finalize(nullptr);
    const auto from_copy = copy.finalize(nullptr);
    ASSERT_NE(from_original, nullptr);
    ASSERT_NE(from_copy, nullptr);
    EXPECT_EQ(from_original->properties().size(), 1u);
    EXPECT_TRUE(from_original->inputs().empty());
    EXPECT_EQ(from_copy->properties().size(), 2u);
    EXPECT_EQ(from_copy->inputs().size(), 1u);

    flow_operation_builder moved(std::move(copy));
    copy = flow_operation_builder("Other"); // a moved-from builder may be assigned to
    EXPECT_EQ(copy.finalize(nullptr)->identifier(), "Other");
    EXPECT_EQ(moved.finalize(nullptr)->properties().size(), 2u);

    flow_operation first = std::move(*moved.finalize(nullptr));
    flow_operation second;
    second = std::move(first);
    EXPECT_EQ(second.properties().size(), 2u);
    const flow_operation empty;
    EXPECT_EQ(empty.identifier(), "");
    EXPECT_TRUE(empty.properties().empty());
    EXPECT_EQ(empty.shape_fn(), nullptr);
}

TEST(FlowOperationBuilder, RepeatedDeclarationsGiveTheSameProperties)
{
    const std::vector<const char*> declarations = {"Gain: list(number) >= 2 = [1, 2.5]", "Unit: {'N', 'kN'} = 'kN'",
                                                   "Kinds: {dt_float32, dt_int8}", "Count: integer >= 1 = 3"};
    // The second operation reads texts the first already parsed, under another name and flag.
    flow_operation_builder first("First");
    flow_operation_builder second("Second");
    for (const char* declaration : declarations)
    {
        first.add_property(declaration, true);
        second.add_property(declaration, false);
    }
    std::vector<std::string> errors;
    const auto from_first = first.finalize(&errors);
    const auto from_second = second.finalize(&errors);
    ASSERT_NE(from_first, nullptr);
    ASSERT_NE(from_second, nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(from_second->identifier(), "Second");
    ASSERT_EQ(from_second->properties().size(), declarations.size());
    for (std::size_t i = 0; i < declarations.size(); ++i)
    {
        const flow_property& a = from_first->properties()[i];
        const flow_property& b = from_second->properties()[i];
        EXPECT_EQ(a.name(), b.name()) << declarations[i];
        EXPECT_EQ(a.type(), b.type()) << declarations[i];
        EXPECT_TRUE(same_value(a.default_value(), b.default_value())) << declarations[i];
        EXPECT_EQ(a.has_minimum(), b.has_minimum()) << declarations[i];
        EXPECT_EQ(a.minimum(), b.minimum()) << declarations[i];
        EXPECT_TRUE(same_value(a.allowed_values(), b.allowed_values())) << declarations[i];
        EXPECT_TRUE(a.is_required());
        EXPECT_FALSE(b.is_required());
    }
    EXPECT_TRUE(same_value(property_named(*from_second, "Gain").default_value(), std::vector<double>{1, 2.5}));
    EXPECT_TRUE(same_value(property_named(*from_second, "Unit").allowed_values(), std::vector<std::string>{"N", "kN"}));
    EXPECT_EQ(property_named(*from_second, "Count").minimum(), 1u);
}

TEST(FlowOperationBuilder, ABadDeclarationIsReportedForEachOperationEveryTime)
{
    for (const char* name : {"A", "B", "A"})
    {
        flow_operation_builder builder(name);
        builder.add_property("Gain: real", false);
        std::vector<std::string> errors;
        EXPECT_EQ(builder.finalize(&errors), nullptr);
        EXPECT_EQ(errors, (std::vector<std::string>{std::string("Trouble parsing type string at 'real' from "
                                                                "definition 'Gain: real' for attribute '") +
                                                    name + "'"}));
    }
}

TEST(FlowOperationBuilder, SharedOperationsFollowTheDeclarations)
{
    const auto make = [](const char* name) {
        flow_operation_builder builder(name);
        builder.add_property("Types: list(type)", true).add_property("Gain: number = 2", false).add_input("in: Types");
        return builder;
    };
    std::vector<std::string> errors;
    const auto shared = make("Op").finalize_shared(errors);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(make("Op").finalize_shared(errors), shared);
    EXPECT_EQ(shared->identifier(), "Op");
    EXPECT_EQ(shared->properties().size(), 2u);
    EXPECT_EQ(shared->inputs().size(), 1u);

    // Any difference in the declarations gives an operation of its own.
    std::vector<flow_operation_builder> different(6, make("Op"));
    different[0] = make("Other");
    different[1].add_property("Extra: string", false);
    different[2].add_input("second: Types");
    different[3].add_output("out: Types");
    different[4].set_shape_fn(shape_fn);
    different[5] = flow_operation_builder("Op");
    different[5].add_property("Types: list(type)", false).add_property("Gain: number = 2", false).add_input("in: Types");
    for (std::size_t i = 0; i < different.size(); ++i)
    {
        const auto operation = different[i].finalize_shared(errors);
        ASSERT_NE(operation, nullptr) << i;
        EXPECT_NE(operation, shared) << i;
        EXPECT_EQ(different[i].finalize_shared(errors), operation) << i;
    }
    EXPECT_EQ(different[0].finalize_shared(errors)->identifier(), "Other");
    EXPECT_EQ(different[4].finalize_shared(errors)->shape_fn(), &shape_fn);
    EXPECT_FALSE(different[5].finalize_shared(errors)->properties()[0].is_required());
    EXPECT_TRUE(errors.empty());

    // A failure is not kept: each call reports it again.
    flow_operation_builder bad("Op");
    bad.add_property("Gain: real", false);
    EXPECT_EQ(bad.finalize_shared(errors), nullptr);
    EXPECT_EQ(bad.finalize_shared(errors), nullptr);
    EXPECT_EQ(errors.size(), 2u);
}
