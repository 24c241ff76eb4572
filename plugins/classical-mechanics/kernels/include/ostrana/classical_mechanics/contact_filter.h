// The filter that keeps a platform's centre-of-pressure and point-of-application wrenches only for
// contacts that lie on the platform: each stretch of load whose mean point falls outside the
// platform's rectangle becomes the null wrench.
//
// Wrench sequences are laid out as in platform_wrench.h, in the platform frame, their positions
// points of that frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ostrana::classical_mechanics {

// A stretch of samples: the first and how many.
struct loaded_run
{
    std::int64_t first = 0;
    std::int64_t count = 0;

    friend bool operator==(const loaded_run&, const loaded_run&) = default;
};

// The stretches of load of a vertical force, in order. A run opens at a loaded sample that follows
// an unloaded one (or at sample 0) and closes after a loaded sample followed by an unloaded one;
// samples that are neither (NaN, or |Fz| exactly 1e-5) neither open nor close one, so that a run
// goes on through them. A run still open at the end reaches the last sample.
std::vector<loaded_run> find_loaded_runs(const float* fz, std::int64_t n);

// The mean over the run of the points R P + t (P the positions of w, T the platform's transform,
// row by row), each component over the samples where it is not NaN: NaN when it is NaN at every
// sample of the run.
std::array<float, 3> mean_global_position(const float* w, std::int64_t n, loaded_run run, const float transform[16]);

// Replaces every run of load whose mean point, brought back into the platform frame, lies outside
// the rectangle of the platform's corners (three rows of four, global frame) by the null wrench at
// the surface origin p. A NaN mean is outside.
void filter_off_platform_contacts(float* w, std::int64_t n, const float corners[12], const float transform[16],
                                  const float p[3]);

} // namespace ostrana::classical_mechanics
