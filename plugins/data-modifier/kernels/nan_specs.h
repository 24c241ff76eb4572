// The rules of the NaN-generating callables that need no store: the checks of a list of set or
// attribute descriptions given as flat extent lists, the replacement of -1 extents by the
// number of samples, and the extents of a metric set by metric type.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrana::data_modifier {

// The NaN these callables write where no value is known: a quiet NaN with the sign bit set
// (bit pattern 0xFFC00000), the one stored files have always held.
inline float stored_nan()
{
    return std::bit_cast<float>(std::uint32_t{0xFFC00000u});
}

// A fill number as float32: the nearest float32 (FLT_MAX for the numbers within half a unit in
// the last place above it); NaN and the infinities stay as they are. Nothing for a finite number
// from FLT_MAX plus half a unit on, which no finite float32 keeps.
std::optional<float> fill_value(double number);

// What is wrong with a list of descriptions, in the order the checks are made.
enum class nan_spec_problem
{
    none,
    counts_and_names_differ,      // not one dimension count per name
    count_stands_for_samples,     // a dimension count of -1: -1 means NumSamples only among extents
    counts_and_extents_differ,    // the counts do not add up to the length of the extent list
    below_minus_one,              // a count or an extent below -1
};

// The first problem of names_count names with these dimension counts and flat extents; an empty
// list (no count, no name) is fine whatever the extents hold.
nan_spec_problem check_nan_specs(std::size_t names_count, std::span<const std::int64_t> counts,
                                 std::span<const std::int64_t> extents);

// The extent that stands for the number of samples.
inline constexpr std::int64_t samples_extent = -1;

// Whether an extent stands for the number of samples.
bool uses_sample_count(std::span<const std::int64_t> extents);

// Every extent -1 becomes samples.
void replace_sample_extents(std::vector<std::int64_t>& extents, std::int64_t samples);

// The first two extents (A, B) of a metric set of this type (compared without regard to case):
// "analog" (1, 1), "position" (3, 1), "affinity" (4, 4); any other type takes them from the
// components, 1 for each one not given.
struct metric_components
{
    std::int64_t first = 1;
    std::int64_t second = 1;
};
metric_components metric_extents(std::string_view metric_type, std::span<const std::int64_t> components);

} // namespace ostrana::data_modifier
