// Runs of valid samples and the plug-in's written NaN.
#include <ostrana/signal/signal_values.h>

#include <bit>
#include <cmath>

namespace ostrana::signal {

// Splits a strided signal into its longest stretches without NaN, as start and length counted in
// samples, and supplies the NaN bit pattern for output. The public overloads share one template:
// those given a table refill it, the others return a new one. Infinities count as valid, so only a
// NaN ends a run.
float written_nan()
{
    return std::bit_cast<float>(std::uint32_t{0xFFC00000u});
}

namespace {

// Fills runs, cleared first; its room is kept from one signal to the next.
template <typename T>
void valid_runs_of(const T* values, std::size_t length, std::int64_t minimum_length, std::ptrdiff_t stride,
                   run_table& runs)
{
    runs.clear();
    // Most signals hold no NaN: one look over contiguous values (comparisons the compiler turns
    // into vector instructions) finds them a single run.
    if (stride == 1)
    {
        bool any_nan = false;
        for (std::size_t i = 0; i < length; ++i)
            any_nan |= values[i] != values[i];
        // With NaNs present, this look is discarded and the scan below starts again from the first
        // sample.
        if (!any_nan)
        {
            if (length > 0 && static_cast<std::int64_t>(length) >= minimum_length)
                runs.push_back({0, static_cast<std::int64_t>(length)});
            return;
        }
    }
    std::size_t i = 0;
    while (i < length)
    {
        // The index is signed before it is multiplied, so that a negative stride steps backwards
        // from values.
        while (i < length && std::isnan(values[static_cast<std::ptrdiff_t>(i) * stride]))
            ++i;
        // Trailing NaNs stop here; otherwise a run of length 0 would be recorded for a
        // minimum_length of 0 or less.
        if (i == length)
            break;
        const std::size_t start = i;
        while (i < length && !std::isnan(values[static_cast<std::ptrdiff_t>(i) * stride]))
            ++i;
        const auto run_length = static_cast<std::int64_t>(i - start);
        // For 1, 2, NaN, 3 and a minimum of 2, {0, 2} is kept and the run of one sample at 3 is
        // dropped.
        if (run_length >= minimum_length)
            runs.push_back({static_cast<std::int64_t>(start), run_length});
    }
}

template <typename T>
run_table valid_runs_of(const T* values, std::size_t length, std::int64_t minimum_length, std::ptrdiff_t stride)
{
    run_table runs;
    runs.reserve(10);
    valid_runs_of(values, length, minimum_length, stride, runs);
    return runs;
}

} // namespace

run_table find_valid_runs(const float* values, std::size_t length, std::int64_t minimum_length, std::ptrdiff_t stride)
{
    return valid_runs_of(values, length, minimum_length, stride);
}

run_table find_valid_runs(const double* values, std::size_t length, std::int64_t minimum_length,
                          std::ptrdiff_t stride)
{
    return valid_runs_of(values, length, minimum_length, stride);
}

void find_valid_runs(const float* values, std::size_t length, std::int64_t minimum_length, std::ptrdiff_t stride,
                     run_table& runs)
{
    valid_runs_of(values, length, minimum_length, stride, runs);
}

void find_valid_runs(const double* values, std::size_t length, std::int64_t minimum_length, std::ptrdiff_t stride,
                     run_table& runs)
{
    valid_runs_of(values, length, minimum_length, stride, runs);
}

} // namespace ostrana::signal
