// Filling short gaps of a signal by linear interpolation between the valid samples on either
// side. Gaps before the first and after the last valid sample are never filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrana::signal {

// A filled gap: the index of its first sample and its number of samples.
struct filled_gap
{
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool operator==(const filled_gap&) const = default;
};

// The longest gap filled in a signal of sample_rate (finite, above 0) for a hint in ]0, 1]:
// ceil(sample_rate x hint) computed in double, the largest int64 when it goes beyond.
std::int64_t max_gap_from_hint(float sample_rate, double hint);

// Fills, in place, every run of NaN samples between two valid samples that is at most max_gap
// samples long (a negative max_gap means no limit), and appends each filled gap to filled, in
// order. False, with nothing changed, when the signal has fewer than two runs of valid samples
// and so no gap to fill.
bool fill_gaps(float* values, std::size_t length, std::int64_t max_gap, std::vector<filled_gap>& filled);
// The same in double, for float64 signals.
bool fill_gaps(double* values, std::size_t length, std::int64_t max_gap, std::vector<filled_gap>& filled);

} // namespace ostrana::signal
