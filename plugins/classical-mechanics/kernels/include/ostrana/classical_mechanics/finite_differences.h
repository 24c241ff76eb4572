// Time derivatives of sampled trajectories with gaps. A NaN sample marks a gap; each run of
// valid samples is differentiated on its own: three-point stencils for the first derivative and
// four-point ones for the second, one-sided at the ends of a run. Runs are found on component 1
// only, so that all components of a vector or matrix sequence are cut at the same samples.
//
// Sequences are float32, component by component: component c of sample i at c * n + i.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrana::classical_mechanics {

// How second derivatives are formed: by the four-point stencil ("Direct"), or as the first
// derivative of the first derivative ("Cascade").
enum class finite_difference_method
{
    direct,
    cascade,
};

// The value of samples that cannot be computed: the quiet NaN 0x7FC00000.
inline constexpr float missing_sample = std::bit_cast<float>(0x7FC00000u);

// Samples start .. start + length - 1, all valid.
struct sample_run
{
    std::int64_t start = 0;
    std::int64_t length = 0;

    bool operator==(const sample_run&) const = default;
};

// The runs of non-NaN values (infinities are valid) that are at least min_length long, in
// increasing order.
std::vector<sample_run> find_valid_runs(std::span<const float> values, std::int64_t min_length);

// out <- d in / dt for every component, on the runs of at least 3 samples of component 1
// (component 0 of a one-component sequence); NaN elsewhere. out and in are distinct buffers of
// components * n floats.
void first_derivative(float* out, const float* in, std::int64_t components, std::int64_t n, float dt);

// out <- d2 in / dt2 by the four-point stencils, on the runs of at least 4 samples of
// component 1; NaN elsewhere.
void second_derivative(float* out, const float* in, std::int64_t components, std::int64_t n, float dt);

// The second derivative by the method: second_derivative of x (direct), or first_derivative of
// first, the first derivative of x (cascade).
void second_derivative_by(finite_difference_method method, float* out, const float* x, const float* first,
                          std::int64_t components, std::int64_t n, float dt);

} // namespace ostrana::classical_mechanics
