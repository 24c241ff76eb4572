// Gap filling over an interpolation table of the signal's valid samples. The table's abscissae
// are the sample indices in double precision: as float32 they would stop being exact beyond
// 2^24 samples, and the lines would no longer pass through the samples they join.
#include <ostrana/signal/gap_filling.h>

#include <ostrana/signal/interp1_linear.h>
#include <ostrana/signal/signal_values.h>

#include <Eigen/Core>

#include <cmath>
#include <limits>

namespace ostrana::signal {

std::int64_t max_gap_from_hint(float sample_rate, double hint)
{
    const double samples = std::ceil(static_cast<double>(sample_rate) * hint);
    // 2^63: the first value that no longer fits.
    if (!(samples < 9223372036854775808.0))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(samples);
}

namespace {

template <typename T>
bool fill_gaps_of(T* values, std::size_t length, std::int64_t max_gap, std::vector<filled_gap>& filled)
{
    const run_table runs = find_valid_runs(values, length, 1);
    if (runs.size() < 2)
        return false;
    if (max_gap < 0)
        max_gap = std::numeric_limits<std::int64_t>::max();

    Eigen::Index points = 0;
    for (const valid_run& run : runs)
        points += static_cast<Eigen::Index>(run.length);
    Eigen::VectorXd abscissae(points);
    Eigen::Matrix<T, Eigen::Dynamic, 1> ordinates(points);
    Eigen::Index p = 0;
    for (const valid_run& run : runs)
        for (std::int64_t i = run.start; i < run.start + run.length; ++i, ++p)
        {
            abscissae[p] = static_cast<double>(i);
            ordinates[p] = values[i];
        }
    Interp1Linear<Eigen::VectorXd, Eigen::Matrix<T, Eigen::Dynamic, 1>> line(abscissae, ordinates);

    for (std::size_t r = 0; r + 1 < runs.size(); ++r)
    {
        const std::int64_t gap_start = runs[r].start + runs[r].length;
        const std::int64_t gap_length = runs[r + 1].start - gap_start;
        if (gap_length > max_gap)
            continue;
        filled.push_back({gap_start, gap_length});
        for (std::int64_t i = gap_start; i < gap_start + gap_length; ++i)
            values[i] = line.value_at(static_cast<double>(i));
    }
    return true;
}

} // namespace

bool fill_gaps(float* values, std::size_t length, std::int64_t max_gap, std::vector<filled_gap>& filled)
{
    return fill_gaps_of(values, length, max_gap, filled);
}

bool fill_gaps(double* values, std::size_t length, std::int64_t max_gap, std::vector<filled_gap>& filled)
{
    return fill_gaps_of(values, length, max_gap, filled);
}

} // namespace ostrana::signal
