// What the in-place callables need of each selected set before they read a value: its shape,
// the region of the whole set, its sample rate and the axis its signals run along.
#pragma once

#include "engine_tables.h"
#include "source_sets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::signal {

// What data_set_api_v3::set_type adds to the element type code of the values a set of references
// refers to, and what it gives for references to sets of different types.
inline constexpr std::uint8_t references_type_offset = 100;
inline constexpr std::uint8_t mixed_references_type = 200;

// The extents of a set around its axis: the product of the dimensions before it (outer) and after
// it (inner); its signals are outer * inner, each running along the axis.
struct axis_layout
{
    std::uint64_t outer = 1;
    std::uint64_t inner = 1;
};

struct set_record
{
    data_set_contextualized* set = nullptr;
    std::string path;
    std::vector<std::int64_t> shape;
    // Rank zero offsets, then the rank extents as counts.
    std::vector<std::uint64_t> region;
    // "SampleRate" as stored; 0 when missing or not read.
    float sample_rate = 0.0f;
    // The set's type as data_set_api_v3::set_type gives it: an element type code, plus
    // references_type_offset for a set of references; 0 for a handle that is not a valid set.
    std::uint8_t type = 0;
    // The given axis, or rank - 1 for a negative one; not checked against the rank here (see
    // check_signal_axis).
    std::int64_t axis = 0;
    // Records that may share stored values (a set of references and the sets whose values it
    // holds) carry the same tie, other records 0: see tie_shared_storage.
    std::uint32_t tie = 0;

    // The product of the extents; 0 when one is 0 or negative (a set of references whose
    // blocks differ).
    std::uint64_t value_count() const;
    bool has_fixed_extents() const;
    // The extents around the axis, once check_signal_axis has found it within the rank.
    axis_layout around_axis() const;
    // A set of region references into other sets: writing into it writes into them, and it
    // cannot be resized.
    bool holds_references() const { return type > references_type_offset; }
    // A set of references to sets of different types: its values have no one element type.
    bool holds_mixed_references() const { return type == mixed_references_type; }
    // The element type code of the values, referred to or not; 0 for references to sets of
    // different types and for an invalid set.
    std::uint8_t element_type() const;
};

struct record_options
{
    // Whether a set of rank 0 gets a record (with an empty shape, which check_signal_axis
    // refuses) or none (nothing in it to process).
    bool keep_rank_zero = false;
    // Whether "SampleRate" is read; the records of callables that do not use it hold 0.
    bool read_sample_rate = true;
    // Whether the checks leave no chunk of any set cached until its turn (see
    // gather_checked_records): the first value of a set is read only where the engine does not
    // tell it readable, and a set so read is let go and taken again (see reopen_set). For a run
    // that lets each set go once done.
    bool leave_no_chunk_cached = false;
};

// The set's extents as the engine gives them now (negative where the blocks of a set of
// references differ).
std::vector<std::int64_t> set_extents(data_set_contextualized* set, const engine_tables& tables);

// The record of one set, reached by path; none for a set of rank 0 unless options.keep_rank_zero.
std::optional<set_record> make_set_record(data_set_contextualized* set, const std::string& path, std::int64_t axis,
                                          const engine_tables& tables, const record_options& options);

// One record per source set, in order.
std::vector<set_record> gather_set_records(const source_list& sources, std::int64_t axis, const engine_tables& tables,
                                           record_options options = {});

} // namespace ostrana::signal
