// The mechanical power at a joint from the proximal moment of its distal segment and the angular
// velocities of the two segments that meet there.
#pragma once

#include <cstdint>

namespace ostrana::classical_mechanics {

// power[i] = (M_x d_x + (M_y d_y + M_z d_z)) / 1000 with d = omega_distal - omega_proximal: W from
// N mm and rad/s. The three inputs are vector sequences (runs x, y, z) of n samples.
void joint_power_sequence(float* power, const float* moment, const float* distal_omega, const float* proximal_omega,
                          std::int64_t n);

} // namespace ostrana::classical_mechanics
