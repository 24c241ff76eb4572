// Checks of the NaN set and attribute lists, and metric extents of the NaN-generating callables.
#include "nan_specs.h"

#include <pembrix/float32_limits.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ostrana::data_modifier {

namespace {

bool equal_without_case(std::string_view a, std::string_view b)
{
    // The sizes must match first, because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char may hold, hence
               // the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool below_minus_one(std::span<const std::int64_t> values)
{
    return std::any_of(values.begin(), values.end(), [](std::int64_t v) { return v < -1; });
}

// A sum that would leave 64 bits matches no list length: huge counts must not wrap into one.
bool sum_is(std::span<const std::int64_t> values, std::size_t expected)
{
    std::int64_t sum = 0;
    for (const std::int64_t v : values)
        if (__builtin_add_overflow(sum, v, &sum))
            return false;
    // Counts below -1 are not refused yet at this point, so the sum can be negative, and the cast
    // would make it a huge length. Counts (5, -2) still pass against three extents;
    // below_minus_one catches them afterwards.
    return sum >= 0 && static_cast<std::uint64_t>(sum) == expected;
}

} // namespace

std::optional<float> fill_value(double number)
{
    // Only finite numbers face the range test, so NaN and the infinities go straight to the
    // conversion.
    if (std::isfinite(number) && !pembrix::rounds_to_finite_float32(number))
        return std::nullopt;
    return pembrix::nearest_float32(number);
}

nan_spec_problem check_nan_specs(std::size_t names_count, std::span<const std::int64_t> counts,
                                 std::span<const std::int64_t> extents)
{
    if (counts.size() != names_count)
        return nan_spec_problem::counts_and_names_differ;
    if (counts.empty())
        return nan_spec_problem::none;
    // This needs its own test: below_minus_one lets -1 through, and the sum could still match, as
    // counts (3, -1) do with two extents.
    if (std::find(counts.begin(), counts.end(), samples_extent) != counts.end())
        return nan_spec_problem::count_stands_for_samples;
    if (!sum_is(counts, extents.size()))
        return nan_spec_problem::counts_and_extents_differ;
    if (below_minus_one(counts) || below_minus_one(extents))
        return nan_spec_problem::below_minus_one;
    return nan_spec_problem::none;
}

bool uses_sample_count(std::span<const std::int64_t> extents)
{
    return std::find(extents.begin(), extents.end(), samples_extent) != extents.end();
}

void replace_sample_extents(std::vector<std::int64_t>& extents, std::int64_t samples)
{
    std::replace(extents.begin(), extents.end(), samples_extent, samples);
}

metric_components metric_extents(std::string_view metric_type, std::span<const std::int64_t> components)
{
    if (equal_without_case(metric_type, "analog"))
        return {1, 1};
    if (equal_without_case(metric_type, "position"))
        return {3, 1};
    if (equal_without_case(metric_type, "affinity"))
        return {4, 4};
    // Components (5) give (5, 1), and those after the second are ignored. The values are passed on
    // unchecked, so a negative one reaches the caller.
    return {components.size() > 0 ? components[0] : 1, components.size() > 1 ? components[1] : 1};
}

} // namespace ostrana::data_modifier
