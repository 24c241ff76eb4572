// The shared set checks and their messages.
#include "set_checks.h"

#include "element_types.h"
#include "set_values.h"
#include "stored_chunks.h"

#include <cmath>

namespace ostrana::signal {

bool check_rate_positive_or_nan(const set_record& record, callable_builder_context* context,
                                const engine_tables& tables)
{
    if (!(record.sample_rate <= 0.0f))
        return true;
    tables.arguments->add_contextual_message(context, "At least one data set has no 'SampleRate' attribute or its "
                                                      "value is less than or equal to 0");
    return false;
}

bool check_sample_rate(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    if (std::isfinite(record.sample_rate))
        return check_rate_positive_or_nan(record, context, tables);
    tables.arguments->add_contextual_message(
        context, "The data set '%s' has a 'SampleRate' that is not a finite number", record.path.c_str());
    return false;
}

bool check_fixed_extents(const set_record& record, const char* action, callable_builder_context* context,
                         const engine_tables& tables)
{
    if (record.has_fixed_extents())
        return true;
    tables.arguments->add_contextual_message(
        context, "The data set '%s' refers to blocks of different extents and cannot be %s", record.path.c_str(),
        action);
    return false;
}

bool check_signal_axis(const set_record& record, const char* action, callable_builder_context* context,
                       const engine_tables& tables)
{
    const callable_argument_api& arguments = *tables.arguments;
    if (!check_fixed_extents(record, action, context, tables))
        return false;
    if (record.axis < 0 || !(record.axis < static_cast<std::int64_t>(record.shape.size())))
    {
        arguments.add_contextual_message(context, "At least one set cannot be processed because the axis to use is "
                                                  "out of range (i.e the number dimensions of the set is lower than "
                                                  "the axis required)");
        return false;
    }
    return true;
}

bool check_numeric_values(const set_record& record, const char* action, callable_builder_context* context,
                          const engine_tables& tables, bool read_first_value)
{
    if (record.element_type() == OSTRANA_ELEMENT_STRING)
    {
        tables.arguments->add_contextual_message(context, "The data set '%s' holds texts and cannot be %s",
                                                 record.path.c_str(), action);
        return false;
    }
    bool readable = record.type != 0;
    if (readable && read_first_value && record.value_count() > 0)
    {
        // The first value alone: what keeps a whole set from being read keeps this one too.
        std::vector<std::uint64_t> first(record.shape.size(), 0);
        first.resize(2 * record.shape.size(), 1);
        float value = 0.0f;
        readable = read_region_values(*tables.typed_sets, record.set, &value, first);
    }
    if (readable)
        return true;
    tables.arguments->add_contextual_message(context, "The values of the data set '%s' cannot be read, so it cannot "
                                                      "be %s",
                                             record.path.c_str(), action);
    return false;
}

bool check_writable_values(const set_record& record, const char* action, callable_builder_context* context,
                           const engine_tables& tables)
{
    if (record.element_type() != OSTRANA_ELEMENT_BOOLEAN)
        return true;
    tables.arguments->add_contextual_message(context, "The data set '%s' holds booleans and cannot be %s",
                                             record.path.c_str(), action);
    return false;
}

bool check_single_type(const set_record& record, const char* action, callable_builder_context* context,
                       const engine_tables& tables)
{
    if (!record.holds_mixed_references())
        return true;
    tables.arguments->add_contextual_message(
        context, "The data set '%s' refers to sets of different types and cannot be %s", record.path.c_str(), action);
    return false;
}

// Sets of fewer bytes are not taken again once checked: letting a set go and taking it again
// costs about as much as checking and downsampling a small set, and what the check read of it
// stays cached is, unless its chunks reach far beyond its extents, no larger than the set.
// Taking a larger set again costs reading its first chunk again: a sixth of the reads of a set of
// 4 MiB in chunks of 768 KiB, and more in time.
constexpr std::uint64_t reopened_bytes = 64 * 1024;

bool gather_checked_records(const source_list& sources, const record_options& options, bool check_rate,
                            const char* action, callable_builder_context* context, const engine_tables& tables,
                            std::vector<set_record>& records)
{
    const std::int64_t axis = tables.arguments->get_integer(context, "Axis");
    records = gather_set_records(sources, axis, tables, options);
    for (set_record& record : records)
    {
        if ((check_rate && !check_sample_rate(record, context, tables)) ||
            !check_signal_axis(record, action, context, tables))
            return false;
        const bool uncached = options.reopen_after_checks &&
                              record.value_count() * numeric_size(record.element_type()) >= reopened_bytes;
        const bool unfiltered = uncached && !chunks_of(record, tables).may_be_compressed;
        if (!check_numeric_values(record, action, context, tables, !unfiltered) ||
            !check_writable_values(record, action, context, tables) ||
            !check_single_type(record, action, context, tables))
            return false;
        if (!uncached || unfiltered)
            continue;
        record.set = reopen_set(tables, context, record.set, record.path);
        if (record.set == nullptr)
        {
            tables.arguments->add_contextual_message(
                context, "The data set '%s' could not be opened again once checked, so it cannot be %s",
                record.path.c_str(), action);
            return false;
        }
    }
    return true;
}

} // namespace ostrana::signal
