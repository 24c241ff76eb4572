// The shared set checks and their messages.
#include "set_checks.h"

#include "set_values.h"

#include <cmath>
#include <optional>
#include <utility>

namespace ostrana::signal {

// Builds a record for each source and decides whether its set may be changed in place. Each check
// returns true silently, or adds one message and returns false. gather_checked_records opens a set
// where needed, has make_set_record describe it, and passes the record to check_record, which runs
// the checks in a fixed order and stops at the first failure. That failure ends the whole
// gathering, so a caller sees either a complete list or one message.
bool check_rate_positive_or_nan(const set_record& record, callable_builder_context* context,
                                const engine_tables& tables)
{
    // A NaN compares false with everything, so the negated test lets it through; written as a rate
    // above 0, it would refuse NaN. 48000 passes, 0 and -1 do not.
    if (!(record.sample_rate <= 0.0f))
        return true;
    tables.arguments->add_contextual_message(context, "At least one data set has no 'SampleRate' attribute or its "
                                                      "value is less than or equal to 0");
    return false;
}

bool check_sample_rate(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    // Both infinities and NaN get the message below, which names the set. What remains is finite,
    // so the shared check only has to refuse 0 and negative rates.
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
    // A negative "Axis" has already become rank - 1 in make_set_record, so a negative axis here
    // means rank 0 (0 - 1 = -1). Axis 2 of a set of rank 2 fails the second half.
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
                          const engine_tables& tables, const stored_values& storage)
{
    // element_type() looks through references of one type, so references to texts are refused here
    // as well.
    if (record.element_type() == OSTRANA_ELEMENT_STRING)
    {
        tables.arguments->add_contextual_message(context, "The data set '%s' holds texts and cannot be %s",
                                                 record.path.c_str(), action);
        return false;
    }
    // A type of 0 is refused without reading. Mixed references have a nonzero type although their
    // element_type() is 0, so they pass this line and are left to check_single_type.
    bool readable = record.type != 0;
    // An empty set has no value at index 0, so probing it would ask for a region outside its
    // extents.
    if (readable && !storage.readable && record.value_count() > 0)
    {
        // The first value alone: what keeps a whole set from being read keeps this one too.
        std::vector<std::uint64_t> first(record.shape.size(), 0);
        // A region is every start followed by every extent. The starts are already 0 and resize
        // fills only the new half with 1: rank 3 gives {0, 0, 0, 1, 1, 1}, a single value.
        first.resize(2 * record.shape.size(), 1);
        float value = 0.0f;
        readable = read_region_values(*tables.typed_sets, record.set, &value, first);
    }
    if (readable)
        return true;
    // The filter only chooses the wording. A set whose first value could be read has already
    // passed, whatever missing_filter says.
    if (storage.missing_filter != 0)
        tables.arguments->add_contextual_message(
            context,
            "The values of the data set '%s' are stored through the HDF5 filter %llu, which cannot be undone here to "
            "read them (its plug-in is missing), so it cannot be %s",
            record.path.c_str(), static_cast<unsigned long long>(storage.missing_filter), action);
    else
        tables.arguments->add_contextual_message(
            context, "The values of the data set '%s' cannot be read, so it cannot be %s", record.path.c_str(), action);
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
    // For such a set element_type() gives 0, which matches neither the text nor the boolean code,
    // so the checks on those codes cannot catch it.
    if (!record.holds_mixed_references())
        return true;
    tables.arguments->add_contextual_message(
        context, "The data set '%s' refers to sets of different types and cannot be %s", record.path.c_str(), action);
    return false;
}

namespace {

// The checks of one record, in the order gather_checked_records gives.
bool check_record(set_record& record, const record_options& options, bool check_rate, const char* action,
                  callable_builder_context* context, const engine_tables& tables, bool let_go_after)
{
    // The axis check also proves the extents fixed. It has to come before the value checks,
    // because value_count() is 0 for variable extents and the first value would then go unread as
    // if the set were empty.
    if ((check_rate && !check_sample_rate(record, context, tables)) ||
        !check_signal_axis(record, action, context, tables))
        return false;
    // What the engine tells readable is not read: the read would decompress a whole chunk, to be
    // decompressed again at the set's turn, and leave it cached until then (a chunk of every set
    // still to come: 3,000 sets [1, 3, 5000] in chunks of (1, 3, 65536) held 2.4 GB).
    const stored_values storage = options.leave_no_chunk_cached ? stored_values_of(record, tables) : stored_values {};
    if (!check_numeric_values(record, action, context, tables, storage) ||
        !check_writable_values(record, action, context, tables) || !check_single_type(record, action, context, tables))
        return false;
    // A set whose first value was read is let go and taken again, whatever its size, unless it is
    // let go once checked anyway.
    if (!options.leave_no_chunk_cached || let_go_after || storage.readable || record.value_count() == 0)
        return true;
    // The record takes whatever handle comes back, null included, so from here on record.set is
    // the one to use, not the handle in the source list.
    record.set = reopen_set(tables, context, record.set, record.path);
    if (record.set != nullptr)
        return true;
    tables.arguments->add_contextual_message(
        context, "The data set '%s' could not be opened again once checked, so it cannot be %s", record.path.c_str(),
        action);
    return false;
}

} // namespace

// Clears records first. After a refusal it still holds the records gathered so far, the refused
// one last, so its contents are complete only when true is returned.
bool gather_checked_records(const source_list& sources, const record_options& options, bool check_rate,
                            const char* action, callable_builder_context* context, const engine_tables& tables,
                            std::vector<set_record>& records, const checked_set& checked)
{
    const std::int64_t axis = tables.arguments->get_integer(context, "Axis");
    records.clear();
    records.reserve(sources.size());
    for (const source_set& source : sources)
    {
        // A set let go once gathered is taken again for its checks and let go once checked, so that
        // one set is open at a time.
        const bool let_go_after = source.handle == nullptr;
        data_set_contextualized* set = let_go_after ? take_set(tables, context, source.path) : source.handle;
        if (set == nullptr)
        {
            tables.arguments->add_contextual_message(
                context, "The data set '%s' could not be opened again once found, so it cannot be %s",
                source.path.c_str(), action);
            return false;
        }
        std::optional<set_record> made = make_set_record(set, source.path, axis, tables, options);
        // A source that yields no record is skipped, not refused, so positions in records can
        // differ from those in sources: if the second of three is skipped, records[1] describes
        // the third.
        if (!made)
        {
            if (let_go_after)
                release_set(tables, context, set);
            continue;
        }
        // Stored before it is checked, so that a handle replaced by check_record lands in the list
        // itself.
        set_record& record = records.emplace_back(std::move(*made));
        if (!check_record(record, options, check_rate, action, context, tables, let_go_after))
            return false;
        // Must stay between the checks and the release: the callback is promised an open handle.
        if (checked)
            checked(record);
        // Only a handle taken in this pass is released; one that came with the source stays open.
        // The exchange leaves null in the record rather than a released handle.
        if (let_go_after)
            release_set(tables, context, std::exchange(record.set, nullptr));
    }
    return true;
}

} // namespace ostrana::signal
