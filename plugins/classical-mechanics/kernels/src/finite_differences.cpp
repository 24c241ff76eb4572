// Finite differences run by run. The order of the operations in each stencil is fixed, so that
// results do not depend on how the compiler vectorises the loops.
#include <ostrana/classical_mechanics/finite_differences.h>

#include <algorithm>
#include <cmath>

namespace ostrana::classical_mechanics {
namespace {

std::span<const float> deciding_component(const float* in, std::int64_t components, std::int64_t n)
{
    const std::int64_t c = components > 1 ? 1 : 0;
    return {in + c * n, static_cast<std::size_t>(n)};
}

// Applies the stencil of one run to every component: first at the first sample, inner at the
// samples between, last at the last one.
template <typename First, typename Inner, typename Last>
void differentiate_runs(float* out, const float* in, std::int64_t components, std::int64_t n, std::int64_t min_length,
                        First first, Inner inner, Last last)
{
    if (components <= 0 || n <= 0)
        return;
    std::fill(out, out + components * n, missing_sample);
    for (const sample_run& run : find_valid_runs(deciding_component(in, components, n), min_length))
    {
        const std::int64_t s = run.start;
        const std::int64_t e = run.start + run.length - 1;
        for (std::int64_t c = 0; c < components; ++c)
        {
            const float* x = in + c * n;
            float* y = out + c * n;
            y[s] = first(x, s);
            for (std::int64_t k = s + 1; k < e; ++k)
                y[k] = inner(x, k);
            y[e] = last(x, e);
        }
    }
}

} // namespace

std::vector<sample_run> find_valid_runs(std::span<const float> values, std::int64_t min_length)
{
    std::vector<sample_run> runs;
    const auto n = static_cast<std::int64_t>(values.size());
    std::int64_t i = 0;
    while (i < n)
    {
        while (i < n && std::isnan(values[static_cast<std::size_t>(i)]))
            ++i;
        if (i == n)
            break;
        std::int64_t k = i;
        while (k < n && !std::isnan(values[static_cast<std::size_t>(k)]))
            ++k;
        if (k - i >= min_length)
            runs.push_back({i, k - i});
        i = k + 1;
    }
    return runs;
}

void first_derivative(float* out, const float* in, std::int64_t components, std::int64_t n, float dt)
{
    const auto h = static_cast<float>(std::pow(static_cast<double>(dt), 1.0));
    differentiate_runs(
        out, in, components, n, 3,
        [h](const float* x, std::int64_t s) { return ((-0.5f * x[s + 2] + (x[s + 1] + x[s + 1])) + (-1.5f * x[s])) / h; },
        // The centre term has no weight but is evaluated: an infinite sample gives NaN.
        [h](const float* x, std::int64_t k) { return ((0.5f * x[k + 1] + 0.0f * x[k]) + (-0.5f * x[k - 1])) / h; },
        [h](const float* x, std::int64_t e) { return ((1.5f * x[e] + -(x[e - 1] + x[e - 1])) + 0.5f * x[e - 2]) / h; });
}

void second_derivative(float* out, const float* in, std::int64_t components, std::int64_t n, float dt)
{
    const auto h2 = static_cast<float>(std::pow(static_cast<double>(dt), 2.0));
    differentiate_runs(
        out, in, components, n, 4,
        [h2](const float* x, std::int64_t s) {
            return ((-1.0f * x[s + 3] + 4.0f * x[s + 2]) + (-5.0f * x[s + 1] + 2.0f * x[s])) / h2;
        },
        [h2](const float* x, std::int64_t k) { return ((-2.0f * x[k] + x[k + 1]) + x[k - 1]) / h2; },
        [h2](const float* x, std::int64_t e) {
            return ((-5.0f * x[e - 1] + 2.0f * x[e]) + (4.0f * x[e - 2] + -1.0f * x[e - 3])) / h2;
        });
}

void second_derivative_by(finite_difference_method method, float* out, const float* x, const float* first,
                          std::int64_t components, std::int64_t n, float dt)
{
    if (method == finite_difference_method::direct)
        second_derivative(out, x, components, n, dt);
    else
        first_derivative(out, first, components, n, dt);
}

} // namespace ostrana::classical_mechanics
