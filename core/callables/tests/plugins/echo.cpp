// Test plug-in whose unit "test.echo.values" writes back what it received: each declared
// property that was given becomes an attribute of the same name on its group (texts as strings,
// numbers, integers and booleans as float64, lists as arrays), so that tests see the values a
// callable gets from a configuration or a pipeline, not only the status.
#include "unit_records.h"

#include <ostrana/plugin_api.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace {

// Copies the arguments a pipeline or configuration supplied onto the root data group, so their
// arrival can be checked from outside. The engine asks ostrana_plugin_api for records by kind, and
// the unit record carries pointers to declare_values and evaluate_values. Both fetch the engine's
// tables through the engine function they are passed and keep nothing between calls. The property
// names are spelled out in both functions and must stay the same in each.
const char* plugin_name() { return "test.echo"; }
const char* plugin_author() { return "Ostrana tests"; }
const char* plugin_version() { return "1.0.0"; }
const char* plugin_description() { return "A callable unit that writes back its arguments"; }
const char* plugin_url() { return "https://plugins.invalid/echo"; }

const char* values_identifier() { return "test.echo.values"; }
const char* values_version() { return "1.0.0"; }
const char* values_description() { return "Writes each argument it was given as an attribute"; }

// The cast holds only while the id and the table type name the same interface. The engine must
// offer this table, because the pointer is dereferenced at once.
const ostrana::callable_argument_api& arguments_of(ostrana::engine_call_function engine)
{
    return *static_cast<const ostrana::callable_argument_api*>(engine(ostrana::engine_api_id::callable_argument_v1));
}

// Frees what the engine handed over in a record.
void release(ostrana::engine_array& record, bool texts)
{
    // With texts set, data holds an array of char pointers, so each text is freed before the array
    // that leads to it.
    if (texts && record.data)
        for (std::uint64_t i = 0; i < record.num_elements; ++i)
            std::free(static_cast<char**>(record.data)[i]);
    std::free(record.data);
    std::free(record.dimensions);
}

void declare_values(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    const auto& arguments = arguments_of(engine);
    // No declaration carries a default, so evaluate_values asks is_provided before it reads a
    // value.
    for (const char* declaration : {"Text: string", "Number: number", "Count: integer", "Flag: boolean",
                                    "Texts: list(string)", "Numbers: list(number)", "Counts: list(integer)"})
        arguments.add_property(context, declaration, false);
}

bool evaluate_values(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    const auto& arguments = arguments_of(engine);
    const auto* groups = static_cast<const ostrana::data_group_api*>(engine(ostrana::engine_api_id::data_group_v1));
    if (!groups)
    {
        arguments.add_contextual_message(context, "The engine offers no data group table");
        return false;
    }
    ostrana::data_group_contextualized* group = nullptr;
    arguments.get_root_group(&group, context);

    // An argument that was not given leaves no attribute, while a given text without data is
    // written as an empty one.
    if (arguments.is_provided(context, "Text"))
    {
        ostrana::engine_array record {};
        arguments.get_string(&record, context, "Text");
        groups->create_attribute_string(group, "Text", record.data ? static_cast<const char*>(record.data) : "");
        // A single text lies directly in data, so there are no element pointers to walk.
        release(record, false);
    }
    // Integers take the same path as numbers: a Count of 3 is written as 3.0.
    for (const char* name : {"Number", "Count"})
        if (arguments.is_provided(context, name))
            groups->create_attribute_float64(group, name, arguments.get_number(context, name));
    if (arguments.is_provided(context, "Flag"))
        groups->create_attribute_float64(group, "Flag", arguments.get_boolean(context, "Flag") ? 1.0 : 0.0);
    if (arguments.is_provided(context, "Texts"))
    {
        ostrana::engine_array record {};
        arguments.get_string_list(&record, context, "Texts");
        const auto count = static_cast<std::int64_t>(record.num_elements);
        // An empty list creates no attribute, yet its record is still released below. Otherwise
        // count is the single dimension of a rank 1 array.
        if (count > 0)
            groups->create_attribute_string_array(group, "Texts", static_cast<const char* const*>(record.data),
                                                  &count, 1);
        release(record, true);
    }
    // Counts also arrives as doubles, so both lists share one cast and are released without
    // freeing elements.
    for (const char* name : {"Numbers", "Counts"})
        if (arguments.is_provided(context, name))
        {
            ostrana::engine_array record {};
            arguments.get_number_list(&record, context, name);
            const auto count = static_cast<std::int64_t>(record.num_elements);
            if (count > 0)
                groups->create_attribute_float64_array(group, name, static_cast<const double*>(record.data), &count,
                                                       1);
            release(record, false);
        }
    return true;
}

// These need static storage because the entry point returns their addresses, which are used after
// it has returned.
ostrana::plugin_detail_api detail;
ostrana::callable_unit_api unit;

} // namespace

// The count is written only for the two kinds handled here; for others the result is null and the
// count stays untouched.
extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    switch (kind)
    {
    case ostrana::plugin_api_id::detail:
        detail = {&plugin_name, &plugin_author, &plugin_version, &plugin_description, &plugin_url};
        *count = 1;
        return &detail;
    case ostrana::plugin_api_id::callable_unit:
        // fill_unit clears the whole record first, so the description has to be set after it.
        test_plugins::fill_unit(unit, &values_identifier, &values_version, &declare_values, &evaluate_values);
        unit.description = &values_description;
        *count = 1;
        return &unit;
    default: return nullptr;
    }
}
