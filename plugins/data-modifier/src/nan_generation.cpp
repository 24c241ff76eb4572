// "data-modifier.nan-generation": creates groups, float32 sets filled with a fill number and
// float32 attributes, all named by path from the root group, with extents given as flat lists in
// which -1 stands for the root's "NumSamples". Every extent is checked, and the one buffer sized
// by what is written from it (new sets, array attributes), before the first set or attribute is
// made.
#include "callables.h"
#include "engine_session.h"
#include "extents.h"
#include "nan_specs.h"
#include "store_paths.h"
#include "value_buffers.h"

#include <pembrix/float32_limits.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrana::data_modifier {

namespace {

using ll = long long;

// The argument names of one kind of description (sets or attributes).
struct nan_spec_arguments
{
    const char* names;
    const char* extents;
    const char* counts;
    const char* kind; // "set" or "attribute", for messages
};

constexpr nan_spec_arguments set_arguments = {"SetNames", "SetDimensions", "SetNumDimensions", "set"};
constexpr nan_spec_arguments attribute_arguments = {"AttributeNames", "AttributeDimensions", "AttributeNumDimensions",
                                                    "attribute"};

struct nan_spec_list
{
    nan_spec_arguments arguments;
    std::vector<std::string> names;
    std::vector<std::int64_t> extents; // all entries, one after another
    std::vector<std::int64_t> counts;  // extents of each entry
    bool valid = false;

    // The extents of each entry, with its path.
    template <typename Visit>
    void for_each(Visit&& visit) const
    {
        std::size_t position = 0;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            const auto count = static_cast<std::size_t>(counts[i]);
            visit(names[i], std::span<const std::int64_t>(extents).subspan(position, count));
            position += count;
        }
    }
};

nan_spec_list read_nan_specs(const engine_session& session, const nan_spec_arguments& arguments)
{
    nan_spec_list list{arguments, session.texts(arguments.names), session.integers(arguments.extents),
                       session.integers(arguments.counts)};
    switch (check_nan_specs(list.names.size(), list.counts, list.extents))
    {
    case nan_spec_problem::none: list.valid = true; break;
    case nan_spec_problem::counts_and_names_differ:
        session.message("NaN Generation : %s and %s parameters don't have the same number of elements",
                        arguments.names, arguments.counts);
        break;
    case nan_spec_problem::count_stands_for_samples:
        session.message("NaN Generation : %s may not contain -1: a number of dimensions cannot stand for NumSamples.",
                        arguments.counts);
        break;
    case nan_spec_problem::counts_and_extents_differ:
        session.message("Nan Generation : the length of %s must be the sum of the elements in %s.", arguments.extents,
                        arguments.counts);
        break;
    case nan_spec_problem::below_minus_one:
        session.message("NaN Generation : %s and %s may not contain negative values < -1 (where -1 -> NumSamples).",
                        arguments.extents, arguments.counts);
        break;
    }
    return list;
}

// Extents -1 become the root's "NumSamples", which must then be a positive count.
bool replace_sample_counts(const engine_session& session, group_handle root, std::vector<nan_spec_list*> lists)
{
    const bool needed = std::any_of(lists.begin(), lists.end(),
                                    [](const nan_spec_list* list) { return uses_sample_count(list->extents); });
    if (!needed)
        return true;
    const std::int64_t samples = session.groups().read_attribute_int64(root, "NumSamples");
    if (samples <= 0)
        return session.fail("NaN Generation : the extents -1 stand for the root's 'NumSamples', which must be a "
                            "positive number of samples (it is %lld, 0 when missing).",
                            static_cast<ll>(samples));
    for (nan_spec_list* list : lists)
        replace_sample_extents(list->extents, samples);
    return true;
}

// An attribute of at most one extent is a scalar: it receives one NaN of its own whatever its
// extent says. Two extents or more make an array filled from the buffer.
bool is_scalar_attribute(std::span<const std::int64_t> extents)
{
    return extents.size() <= 1;
}

// Whether an entry is written from the buffer: a set not there yet (an existing set is left as
// it is), an attribute that is not a scalar.
bool writes_buffer(const engine_session& session, group_handle root, const nan_spec_list& list,
                   const std::string& path, std::span<const std::int64_t> extents)
{
    if (std::string_view(list.arguments.kind) == attribute_arguments.kind)
        return !is_scalar_attribute(extents);
    return !session.has_set(root, path);
}

// Raises maximum to the value count of the largest entry written from the buffer; false after a
// message naming such an entry whose values would not fit a buffer.
bool largest_element_count(const engine_session& session, group_handle root, std::uint64_t& maximum,
                           const nan_spec_list& list)
{
    bool fits = true;
    list.for_each([&](const std::string& path, std::span<const std::int64_t> extents) {
        if (!fits || !writes_buffer(session, root, list, path, extents))
            return;
        const std::string what = std::string("the ") + list.arguments.kind + " '" + path + "'";
        const std::optional<std::uint64_t> count = checked_value_count(session, extents, what);
        fits = count.has_value();
        if (fits)
            maximum = std::max(maximum, *count);
    });
    return fits;
}

bool create_nan_sets(const engine_session& session, group_handle root, const nan_spec_list& list,
                     const std::vector<float>& values)
{
    bool made = true;
    list.for_each([&](const std::string& path, std::span<const std::int64_t> extents) {
        if (!made || session.has_set(root, path))
            return;
        set_handle set = nullptr;
        session.sets().create_set(&set, root, path.c_str(), extents.data(), extents.size());
        if (!session.valid(set))
        {
            made = session.fail("NaN Generation : the set %s could not be created", path.c_str());
            return;
        }
        if (element_count(extents).value_or(0) == 0)
            return;
        std::vector<std::uint64_t> region(extents.size(), 0);
        region.insert(region.end(), extents.begin(), extents.end());
        session.sets().write_set_region(set, values.data(), region.data(), region.size());
    });
    return made;
}

void create_nan_attributes(const engine_session& session, group_handle root, const nan_spec_list& list,
                           const std::vector<float>& values)
{
    list.for_each([&](const std::string& path, std::span<const std::int64_t> extents) {
        const attribute_path where = split_attribute_path(path);
        const char* name = where.name.c_str();
        const bool scalar = is_scalar_attribute(extents);
        // The group and set tables each report their own failures; their slots take either object.
        const auto create = [&](const auto& table, void* object) {
            if (!scalar)
                table.create_attribute_float32_array(object, name, values.data(), extents.data(), extents.size());
            else if (!session.has_attribute(object, where.name))
                table.create_attribute_float32(object, name, stored_nan());
        };
        if (session.has_group(root, where.parent))
            create(session.groups(), session.retrieve_group(root, where.parent));
        else if (session.has_set(root, where.parent))
            create(session.sets(), session.retrieve_set(root, where.parent));
        else
            session.log().warning("NaN Generation : Could not find parent %s for attribute %s", where.parent.c_str(),
                                  name);
    });
}

// The shortest text that reads back as the number.
template <typename Number>
std::string number_text(Number number)
{
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
}

// The fill number as float32, or nothing after a message when no float32 keeps it.
std::optional<float> checked_fill_value(const engine_session& session)
{
    const double number = session.number("FillNumber");
    const std::optional<float> fill = fill_value(number);
    if (!fill)
        session.message("NaN Generation : FillNumber %s cannot be stored in float32 sets: it must be NaN, an "
                        "infinity or a number greater than %s and less than %s, which is stored as the nearest "
                        "float32 (at most %s in magnitude).",
                        number_text(number).c_str(), number_text(-pembrix::float32_rounding_limit).c_str(),
                        number_text(pembrix::float32_rounding_limit).c_str(),
                        number_text(std::numeric_limits<float>::max()).c_str());
    return fill;
}

bool nan_generation(const engine_session& session)
{
    const group_handle root = session.root();
    // Checked before anything is made: a refused fill number leaves the store as it was.
    const std::optional<float> fill = checked_fill_value(session);
    if (!fill)
        return false;
    for (const std::string& path : session.texts("GroupNames"))
        if (!session.valid(session.create_group(root, path)))
            return session.fail("Error to create the group '%s'", path.c_str());

    nan_spec_list sets = read_nan_specs(session, set_arguments);
    nan_spec_list attributes = read_nan_specs(session, attribute_arguments);
    if (!sets.valid || !attributes.valid || !replace_sample_counts(session, root, {&sets, &attributes}))
        return false;

    std::uint64_t size = 0;
    if (!largest_element_count(session, root, size, sets) || !largest_element_count(session, root, size, attributes))
        return false;
    const std::optional<std::vector<float>> values = filled_values(session, size, *fill, "the NaN-filled sets");
    if (!values || !create_nan_sets(session, root, sets, *values))
        return false;
    create_nan_attributes(session, root, attributes, *values);
    return true;
}

} // namespace

void declare_nan_generation_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"GroupNames : list(string) = []", true},
        {"SetNames : list(string) = []", true},
        {"SetDimensions : list(number) = []", true},
        {"SetNumDimensions : list(number) = []", true},
        {"AttributeNames : list(string) = []", true},
        {"AttributeDimensions : list(number) = []", true},
        {"AttributeNumDimensions : list(number) = []", true},
        {"FillNumber : number = NAN", false},
    };
    declare_properties(context, engine, nan_generation_identifier, properties);
}

bool run_nan_generation(callable_context* context, engine_function engine)
{
    return run_session(context, engine, nan_generation_identifier, &nan_generation);
}

} // namespace ostrana::data_modifier
