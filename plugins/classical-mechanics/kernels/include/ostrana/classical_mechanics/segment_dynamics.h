// One Newton-Euler step of inverse dynamics: the force and moment at the proximal joint of a
// segment from the proximal wrench of the segment before it in the chain, the segment's
// kinematics and its inertial parameters.
//
// Units: positions in mm, accelerations in mm/s^2, masses in kg, inertia in kg mm^2, gravity in
// m/s^2; forces come out in N and moments in N mm. Sequences are float32 runs of n samples: a
// vector sequence three runs x, y, z, a tensor sequence nine (entry (i, j) in run 3 i + j).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ostrana::classical_mechanics {

// out = (a - b) x c per sample (vector sequences of n samples).
void cross_of_difference(float* out, const float* a, const float* b, const float* c, std::int64_t n);

// out = m v per sample: component r is m(r, 0) v_x + m(r, 1) v_y + m(r, 2) v_z. A v of a single
// sample serves every sample of m; other unequal counts compute nothing.
void multiply_matrix_vector_sequence(float* out, const float* m, std::int64_t matrix_samples, const float* v,
                                     std::int64_t vector_samples);

struct segment_dynamics_inputs
{
    std::int64_t samples = 0;
    const float* previous_force = nullptr;    // F_Proximal of the segment before
    const float* previous_moment = nullptr;   // M_Proximal of the segment before
    const float* previous_point = nullptr;    // p_Proximal of the segment before
    const float* proximal_point = nullptr;    // p_Proximal
    const float* centre_of_mass = nullptr;    // p_COM
    const float* inertia = nullptr;           // I_COM, a tensor sequence
    const float* acceleration = nullptr;      // a_COM
    const float* angular_velocity = nullptr;  // omega_SCS
    const float* angular_acceleration = nullptr; // alpha_SCS
    float mass = 0.0f;
    std::array<float, 3> gravity {};
};

// The proximal wrench and the terms it is made of, each a vector sequence.
struct segment_wrench
{
    std::vector<float> proximal_force;
    std::vector<float> proximal_moment;
    std::vector<float> distal_force;   // -F of the segment before
    std::vector<float> distal_moment;  // -M of the segment before, carried to the proximal point
    std::vector<float> weight_force;   // m g
    std::vector<float> weight_moment;  // (c - p) x m g
    std::vector<float> dynamic_force;  // m a / 1000
    std::vector<float> dynamic_moment; // (w x I w + I alpha) / 1000 + (c - p) x m a / 1000
};

// F = (F_dynamic - F_weight) - F_distal and M = (M_dynamic - M_weight) - M_distal, all in float32.
segment_wrench solve_segment_dynamics(const segment_dynamics_inputs& in);

} // namespace ostrana::classical_mechanics
