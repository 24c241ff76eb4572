// The Newton-Euler step over whole component runs.
#include <ostrana/classical_mechanics/segment_dynamics.h>

#include <cstddef>

namespace ostrana::classical_mechanics {
namespace {

using sequence = std::vector<float>;

// Computes the distal, weight, dynamic and proximal forces and moments of a segment over n samples
// at once. Values lie in component runs: component k of sample i is at k * n + i, and a matrix has
// nine such runs, row by row. solve_segment_dynamics turns the previous segment's proximal wrench
// into the distal load, then takes weight and distal load away from the dynamic terms. Each force
// is filled before the moment that crosses it with a lever arm.
sequence vector_buffer(std::int64_t n)
{
    return sequence(static_cast<std::size_t>(3 * n));
}

// out = f(a[i], b[i]) element by element over the 3n values.
template <typename Operation>
sequence elementwise(const float* a, const float* b, std::int64_t n, Operation f)
{
    sequence out = vector_buffer(n);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = f(a[i], b[i]);
    return out;
}

// out = d x c per sample, with d(k, i) giving component k of sample i of the left factor.
template <typename Left>
void cross_per_sample(float* out, Left d, const float* c, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
    {
        // All six factors of a sample are read before its first write, so out may be the same
        // buffer as c.
        const float dx = d(0, i);
        const float dy = d(1, i);
        const float dz = d(2, i);
        const float cx = c[i];
        const float cy = c[n + i];
        const float cz = c[2 * n + i];
        out[i] = dy * cz - dz * cy;
        out[n + i] = dz * cx - dx * cz;
        out[2 * n + i] = dx * cy - dy * cx;
    }
}

} // namespace

void cross_of_difference(float* out, const float* a, const float* b, const float* c, std::int64_t n)
{
    cross_per_sample(out, [a, b, n](std::int64_t k, std::int64_t i) { return a[k * n + i] - b[k * n + i]; }, c, n);
}

void multiply_matrix_vector_sequence(float* out, const float* m, std::int64_t matrix_samples, const float* v,
                                     std::int64_t vector_samples)
{
    const std::int64_t n = matrix_samples;
    // Any other vector count returns with out untouched.
    if (vector_samples != n && vector_samples != 1)
        return;
    // With a single vector, step 0 holds k at 0, so v[0], v[1] and v[2] serve every matrix.
    const std::int64_t step = vector_samples == 1 ? 0 : 1;
    for (int r = 0; r < 3; ++r)
        for (std::int64_t i = 0; i < n; ++i)
        {
            const std::int64_t k = i * step;
            // Row r uses runs 3r to 3r + 2: with n = 4, r = 1 and i = 2 it reads m[14], m[18] and
            // m[22] and writes out[6].
            out[r * n + i] = (m[(3 * r + 0) * n + i] * v[k] + m[(3 * r + 1) * n + i] * v[vector_samples + k]) +
                             m[(3 * r + 2) * n + i] * v[2 * vector_samples + k];
        }
}

segment_wrench solve_segment_dynamics(const segment_dynamics_inputs& in)
{
    const std::int64_t n = in.samples;
    const auto minus = [](float x, float y) { return x - y; };
    segment_wrench w;

    w.distal_force = vector_buffer(n);
    // The load at the distal end is the reaction to what the previous segment bears at its
    // proximal end, hence the sign.
    for (std::size_t i = 0; i < w.distal_force.size(); ++i)
        w.distal_force[i] = -in.previous_force[i];
    sequence carried = vector_buffer(n);
    cross_of_difference(carried.data(), in.previous_point, in.proximal_point, w.distal_force.data(), n);
    w.distal_moment = elementwise(in.previous_moment, carried.data(), n, [](float m, float c) { return -m + c; });

    w.weight_force = vector_buffer(n);
    for (std::int64_t k = 0; k < 3; ++k)
        for (std::int64_t i = 0; i < n; ++i)
            w.weight_force[static_cast<std::size_t>(k * n + i)] = in.mass * in.gravity[static_cast<std::size_t>(k)];
    w.weight_moment = vector_buffer(n);
    cross_of_difference(w.weight_moment.data(), in.centre_of_mass, in.proximal_point, w.weight_force.data(), n);

    w.dynamic_force = vector_buffer(n);
    for (std::size_t i = 0; i < w.dynamic_force.size(); ++i)
        w.dynamic_force[i] = (in.mass * in.acceleration[i]) / 1000.0f;
    // Proximal = dynamic - weight - distal. Per component, dynamic 2, weight -20 and distal -5
    // give 27.
    const sequence after_weight = elementwise(w.dynamic_force.data(), w.weight_force.data(), n, minus);
    w.proximal_force = elementwise(after_weight.data(), w.distal_force.data(), n, minus);

    sequence spin = vector_buffer(n);    // I w
    sequence gyro = vector_buffer(n);    // w x I w
    sequence angular = vector_buffer(n); // I alpha
    sequence lever = vector_buffer(n);   // (c - p) x F_dynamic
    multiply_matrix_vector_sequence(spin.data(), in.inertia, n, in.angular_velocity, n);
    const float* omega = in.angular_velocity;
    cross_per_sample(gyro.data(), [omega, n](std::int64_t k, std::int64_t i) { return omega[k * n + i]; }, spin.data(), n);
    multiply_matrix_vector_sequence(angular.data(), in.inertia, n, in.angular_acceleration, n);
    cross_of_difference(lever.data(), in.centre_of_mass, in.proximal_point, w.dynamic_force.data(), n);
    w.dynamic_moment = vector_buffer(n);
    // Only the inertia terms are divided here: lever was crossed with dynamic_force, which already
    // carries the division.
    for (std::size_t i = 0; i < w.dynamic_moment.size(); ++i)
        w.dynamic_moment[i] = (gyro[i] + angular[i]) / 1000.0f + lever[i];
    const sequence without_weight = elementwise(w.dynamic_moment.data(), w.weight_moment.data(), n, minus);
    w.proximal_moment = elementwise(without_weight.data(), w.distal_moment.data(), n, minus);
    return w;
}

} // namespace ostrana::classical_mechanics
