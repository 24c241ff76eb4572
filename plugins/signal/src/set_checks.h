// Checks of a set record that several in-place callables make before they change anything. Each
// adds one contextual message when the set is refused.
#pragma once

#include "engine_tables.h"
#include "set_records.h"
#include "source_sets.h"
#include "stored_chunks.h"

#include <functional>
#include <vector>

namespace ostrana::signal {

// A "SampleRate" that is not 0 or below (a missing attribute reads 0): above 0, +inf or NaN.
bool check_rate_positive_or_nan(const set_record& record, callable_builder_context* context,
                                const engine_tables& tables);

// A finite "SampleRate" above 0 (a missing attribute reads 0).
bool check_sample_rate(const set_record& record, callable_builder_context* context, const engine_tables& tables);

// Fixed extents: not a set of references to blocks of different extents. action completes
// "... and cannot be <action>".
bool check_fixed_extents(const set_record& record, const char* action, callable_builder_context* context,
                         const engine_tables& tables);

// Fixed extents and an axis below the rank; a set of rank 0 has no axis.
bool check_signal_axis(const set_record& record, const char* action, callable_builder_context* context,
                       const engine_tables& tables);

// Values the callables can read and write as numbers: not texts, and a first value that the engine
// reads as float32 (a set without values has none to read), unless storage tells them readable
// without reading one. A read that fails names the filter storage tells cannot be undone, if any.
// action completes "... and cannot be <action>".
bool check_numeric_values(const set_record& record, const char* action, callable_builder_context* context,
                          const engine_tables& tables, const stored_values& storage = {});

// Values the callables can write back: not booleans, which take no number but 0 and 1. Checked
// with the others, so that such a set refuses the run before any set changes rather than once
// the sets before it were written.
bool check_writable_values(const set_record& record, const char* action, callable_builder_context* context,
                           const engine_tables& tables);

// Values of one element type, for the callables that work in a set's own type: not references
// to sets of different types.
bool check_single_type(const set_record& record, const char* action, callable_builder_context* context,
                       const engine_tables& tables);

// What a caller asks of a set that passed its checks, while the set is still open (the record's
// handle valid).
using checked_set = std::function<void(const set_record&)>;

// Reads "Axis", builds the record of each source and checks it, in order: its rate first when
// check_rate, then its extents and axis, then whether its values can be read and written back in
// one type; checked is then called with it. False after the message about the first set refused.
// A source let go once gathered (its handle null) is taken again by its path for its checks and
// let go once checked: its record holds no handle (one set open at a time).
// With options.leave_no_chunk_cached, no set is left holding a chunk cached by the checks until its
// turn, whatever its size: where the engine tells that nothing but the file stands between a set
// and its values (stored in the set itself, through no filter or only through filters that can be
// undone here), its first value is not read; otherwise it is read, and the set let go and taken
// again once checked.
bool gather_checked_records(const source_list& sources, const record_options& options, bool check_rate,
                            const char* action, callable_builder_context* context, const engine_tables& tables,
                            std::vector<set_record>& records, const checked_set& checked = {});

} // namespace ostrana::signal
