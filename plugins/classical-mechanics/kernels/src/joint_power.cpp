// Joint power over whole component runs.
#include <ostrana/classical_mechanics/joint_power.h>

namespace ostrana::classical_mechanics {

// Dot product of the moment and the distal minus proximal angular velocity, all in one common
// frame. A moment of 2000 about z with velocities 3 and 1 gives 2000 * 2 / 1000 = 4.
void joint_power_sequence(float* power, const float* moment, const float* distal_omega, const float* proximal_omega,
                          std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
    {
        const float dx = distal_omega[i] - proximal_omega[i];
        const float dy = distal_omega[n + i] - proximal_omega[n + i];
        const float dz = distal_omega[2 * n + i] - proximal_omega[2 * n + i];
        power[i] = (moment[i] * dx + (moment[n + i] * dy + moment[2 * n + i] * dz)) / 1000.0f;
    }
}

} // namespace ostrana::classical_mechanics
