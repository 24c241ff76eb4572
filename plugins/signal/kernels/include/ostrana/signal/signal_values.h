// Conventions on signal values (float32 and float64) shared by the callables: a NaN sample marks a gap, valid
// samples come in runs between gaps, and the NaN the plug-in writes carries the sign bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrana::signal {

// What the plug-in writes where it has no value (filter edges, averaged rates): the quiet NaN
// with the sign bit set (0xFFC00000).
float written_nan();

// One row of a run table: a stretch without NaN, by start index and length.
struct valid_run
{
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool operator==(const valid_run&) const = default;
};
using run_table = std::vector<valid_run>;

// The stretches of at least minimum_length values, in order. Values are read every stride
// elements (signals along an inner axis of a set).
run_table find_valid_runs(const float* values, std::size_t length, std::int64_t minimum_length,
                          std::ptrdiff_t stride = 1);
run_table find_valid_runs(const double* values, std::size_t length, std::int64_t minimum_length,
                          std::ptrdiff_t stride = 1);
// The same into runs (cleared first), whose room serves signal after signal.
void find_valid_runs(const float* values, std::size_t length, std::int64_t minimum_length, std::ptrdiff_t stride,
                     run_table& runs);
void find_valid_runs(const double* values, std::size_t length, std::int64_t minimum_length, std::ptrdiff_t stride,
                     run_table& runs);

} // namespace ostrana::signal
