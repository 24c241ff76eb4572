// The callable-argument tables: a callable unit declares its properties and reads its argument
// values. Values are stored as doubles, texts and lists of either; the getters convert them and
// hand lists and texts over in engine_array records taken from the C heap.
#include "context_access.h"
#include "engine_array_fill.h"
#include "engine_tables.h"
#include "slot_guard.h"
#include "text_case.h"

#include <ostrana/engine_array.h>
#include <ostrana/flow_operation_builder.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace ostrana::engine {
namespace {

std::string name_text(const char* name)
{
    return name ? std::string(name) : std::string();
}

// The value of the argument if it holds the kind the getter accepts. An entry found without a
// value (an optional property left out, or a list given as []) is missing without a message; no
// entry, an entry of another kind, or a context that has no arguments, adds the message the
// plug-in reports.
template <typename T>
const T* find_argument(void* context, const char* name)
{
    local_context* local = as_local_context(context);
    if (!local)
        return nullptr;
    const std::string key = name_text(name);
    if (callable_builder_context* callable = as_callable_context(context))
    {
        for (const auto& [stored_name, value] : callable->arguments.values)
        {
            if (!ci_equal(stored_name, key))
                continue;
            if (const T* typed = std::get_if<T>(&value))
                return typed;
            if (std::holds_alternative<std::monostate>(value))
                return nullptr;
            break;
        }
    }
    local->messages.push_back("Unknown argument or wrong type used to extract associated value: '" + key + "'");
    return nullptr;
}

// Truncation toward zero, NaN as 0, and values beyond the int64 range held at its ends.
std::int64_t to_int64(double value)
{
    constexpr double two_to_63 = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= two_to_63)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -two_to_63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

bool to_boolean(double value)
{
    // NaN compares unequal to everything, so it counts as true; -0.0 counts as false.
    return value != 0.0;
}

void add_property(void* context, const char* declaration, bool required)
{
    callable_builder_context* callable = as_callable_context(context);
    if (!callable || !callable->builder || !declaration)
        return;
    guarded(false, [&] {
        callable->builder->add_property(declaration, required);
        return true;
    });
}

bool get_boolean(void* context, const char* name)
{
    return guarded(false, [&] {
        const double* value = find_argument<double>(context, name);
        return value && to_boolean(*value);
    });
}

std::int64_t get_integer(void* context, const char* name)
{
    return guarded(std::int64_t{0}, [&] {
        const double* value = find_argument<double>(context, name);
        return value ? to_int64(*value) : 0;
    });
}

double get_number(void* context, const char* name)
{
    return guarded(0.0, [&] {
        const double* value = find_argument<double>(context, name);
        return value ? *value : 0.0;
    });
}

// {length + 1, 0, null, the text and its NUL}.
engine_array* get_string(engine_array* out, void* context, const char* name)
{
    *out = {};
    guarded(false, [&] {
        const std::string* value = find_argument<std::string>(context, name);
        if (!value)
            return false;
        char* text = copy_text(*value);
        if (!text)
            return false;
        *out = {value->size() + 1, 0, nullptr, text};
        return true;
    });
    return out;
}

template <typename Convert>
engine_array* get_number_list_as(engine_array* out, void* context, const char* name, Convert convert)
{
    *out = {};
    guarded(false, [&] {
        const std::vector<double>* values = find_argument<std::vector<double>>(context, name);
        return values && fill_list(*out, *values, convert);
    });
    return out;
}

engine_array* get_boolean_list(engine_array* out, void* context, const char* name)
{
    return get_number_list_as(out, context, name,
                              [](double value) { return static_cast<std::uint8_t>(to_boolean(value) ? 1 : 0); });
}

engine_array* get_integer_list(engine_array* out, void* context, const char* name)
{
    return get_number_list_as(out, context, name, &to_int64);
}

engine_array* get_number_list(engine_array* out, void* context, const char* name)
{
    return get_number_list_as(out, context, name, [](double value) { return value; });
}

// n pointers, each to its own copy of a text.
engine_array* get_string_list(engine_array* out, void* context, const char* name)
{
    *out = {};
    guarded(false, [&] {
        const auto* values = find_argument<std::vector<std::string>>(context, name);
        return values && fill_text_list(*out, *values);
    });
    return out;
}

// The flag of that property; false for a name with no flag. Adds no message.
bool is_provided(void* context, const char* name)
{
    callable_builder_context* callable = as_callable_context(context);
    if (!callable)
        return false;
    return guarded(false, [&] {
        const std::string key = name_text(name);
        for (const auto& [stored_name, provided] : callable->arguments.provided)
            if (ci_equal(stored_name, key))
                return provided;
        return false;
    });
}

constinit const callable_argument_api table_v1{
    &add_property,     &get_root_group,   &get_boolean,      &get_integer,    &get_number,          &get_string,
    &get_boolean_list, &get_integer_list, &get_number_list, &get_string_list, &add_contextual_message, &is_provided,
};

constinit const callable_argument_api_v2 table_v2{
    &add_property,     &get_root_group,   &get_boolean,      &get_integer,     &get_number,
    &get_string,       &get_boolean_list, &get_integer_list, &get_number_list, &get_string_list,
    &add_contextual_message, &is_provided, &get_log_stream,
};

} // namespace

const callable_argument_api& callable_argument_table_v1()
{
    return table_v1;
}

const callable_argument_api_v2& callable_argument_table_v2()
{
    return table_v2;
}

} // namespace ostrana::engine
