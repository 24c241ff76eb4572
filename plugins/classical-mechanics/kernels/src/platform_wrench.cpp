// Ground reaction wrench kernels: each step is an element-wise expression over the contiguous
// component runs, which Eigen vectorises.
#include <ostrana/classical_mechanics/platform_wrench.h>

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ostrana::classical_mechanics {
namespace {

using run = Eigen::Map<Eigen::ArrayXf>;
using rows3 = Eigen::Map<Eigen::Matrix<float, Eigen::Dynamic, 3>>;
using transform4 = Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>;

// Component k (0 to 8) of the sequence.
run component(float* w, std::int64_t n, int k)
{
    // The map is a view on the buffer, so assigning to the returned object writes into w.
    return run(w + k * n, static_cast<Eigen::Index>(n));
}

// Three consecutive components (force, moment or position) as an n x 3 matrix, one sample a row.
rows3 vectors(float* w, std::int64_t n, int first)
{
    // Eigen stores this matrix column by column, which matches the three runs lying one after the
    // other.
    return rows3(w + first * n, static_cast<Eigen::Index>(n), 3);
}

} // namespace

// Size in floats, not bytes, of the buffer for n samples. A negative n, or one whose size in bytes
// would exceed the largest std::ptrdiff_t, gives no value.
std::optional<std::size_t> wrench_buffer_size(std::int64_t n)
{
    // Dividing the limit, instead of multiplying n, keeps the test itself from overflowing.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) /
                          (sizeof(float) * wrench_components);
    if (n < 0 || static_cast<std::uint64_t>(n) > most)
        return std::nullopt;
    return static_cast<std::size_t>(n) * wrench_components;
}

// Moves the moment from the origin to p as M - p x F. With p = (0, 0, -0.04) and fy = 100, mx
// changes by -4. Only forces are read on the right, so the order of the three updates does not
// matter.
void move_moment_to_surface_origin(float* w, std::int64_t n, const float p[3])
{
    const run fx = component(w, n, 0), fy = component(w, n, 1), fz = component(w, n, 2);
    run mx = component(w, n, 3), my = component(w, n, 4), mz = component(w, n, 5);
    const float px = p[0], py = p[1], pz = p[2];
    mx += pz * fy - py * fz;
    my += px * fz - pz * fx;
    mz += py * fx - px * fy;
}

// Finds the point in the plane z = 0 where the x and y moments vanish, so the moment must already
// be about the surface origin. With fz = 800 and my = -80, x is 0.1. A zero fz leaves infinity or
// NaN, which replace_unloaded_samples overwrites later.
void locate_centre_of_pressure(float* w, std::int64_t n)
{
    const run fz = component(w, n, 2), mx = component(w, n, 3), my = component(w, n, 4);
    component(w, n, 6) = -my / fz;
    component(w, n, 7) = mx / fz;
    component(w, n, 8).setZero();
}

void locate_point_of_application(float* w, std::int64_t n)
{
    const run fx = component(w, n, 0), fy = component(w, n, 1), fz = component(w, n, 2);
    const run mx = component(w, n, 3), my = component(w, n, 4), mz = component(w, n, 5);
    // The central axis passes through F x M / |F|^2 along F; follow it to the plane z = 0.
    const Eigen::ArrayXf s = fx * fx + fy * fy + fz * fz;
    // The z component of F x M. The axis point has height a / s, so a step of -a / (fz * s) along
    // F brings it down to the plane.
    const Eigen::ArrayXf a = fx * my - fy * mx;
    component(w, n, 6) = (fy * mz - fz * my) / s - fx * a / (fz * s);
    component(w, n, 7) = (fz * mx - fx * mz) / s - fy * a / (fz * s);
    component(w, n, 8).setZero();
}

// Components 6 and 7 must still be offsets from the surface origin here, so this runs before
// offsets_to_positions. The offset has no z part, which is why mx and my have a single term each.
void move_moment_to_offset_point(float* w, std::int64_t n)
{
    const run fx = component(w, n, 0), fy = component(w, n, 1), fz = component(w, n, 2);
    const run px = component(w, n, 6), py = component(w, n, 7);
    run mx = component(w, n, 3), my = component(w, n, 4), mz = component(w, n, 5);
    mx -= py * fz;
    my += px * fz;
    mz += py * fx - px * fy;
}

// Not repeatable: x and y are added to, so a second call would shift them again. The z component
// is set outright because the offsets lie in the plane.
void offsets_to_positions(float* w, std::int64_t n, const float p[3])
{
    component(w, n, 6) += p[0];
    component(w, n, 7) += p[1];
    component(w, n, 8).setConstant(p[2]);
}

// Overwrites count samples from first on with zero force and moment, placed at the given position.
// That position must be in the same frame as w.
void set_null_wrench(float* w, std::int64_t n, std::int64_t first, std::int64_t count, const float position[3])
{
    for (int k = 0; k < 9; ++k)
        std::fill_n(w + k * n + first, count, k < 6 ? 0.0f : position[k - 6]);
}

// The threshold is strict: at 10, a vertical force of 9.9 is replaced and one of 10 is kept. A NaN
// force fails both tests and the sample stays as it is.
void replace_unloaded_samples(float* w, std::int64_t n, float threshold, const float null_position[3])
{
    const float* fz = w + 2 * n;
    // A zero vertical force locates no point (the offsets divide by it), whatever the threshold.
    for (std::int64_t i = 0; i < n; ++i)
        if (fz[i] == 0.0F || threshold > std::fabs(fz[i]))
            set_null_wrench(w, n, i, 1, null_position);
}

// Works in place on the nine runs and fills the position according to the chosen location. The
// order is fixed: moment to the surface origin, offsets from that moment, moment to the offset
// point, then offsets to positions. Unloaded samples come last, so that divisions by a zero fz do
// not survive.
void compute_local_wrench(float* w, std::int64_t n, wrench_location location, const float p[3], float fz_threshold)
{
    component(w, n, 6).setZero();
    component(w, n, 7).setZero();
    component(w, n, 8).setZero();
    switch (location)
    {
    // Force and moment stay as given, and the position stays at the zeros just written.
    case wrench_location::hardware_origin: return;
    case wrench_location::surface_origin:
        move_moment_to_surface_origin(w, n, p);
        // The offsets are still zero, so this places every sample at p.
        offsets_to_positions(w, n, p);
        return;
    case wrench_location::centre_of_pressure:
    case wrench_location::point_of_application:
        move_moment_to_surface_origin(w, n, p);
        if (location == wrench_location::centre_of_pressure)
            locate_centre_of_pressure(w, n);
        else
            locate_point_of_application(w, n);
        move_moment_to_offset_point(w, n);
        offsets_to_positions(w, n, p);
        replace_unloaded_samples(w, n, fz_threshold, p);
        return;
    }
}

// Rotates forces, moments and positions in place. The moment needs no lever term, since its
// reference point moves along with it.
void transform_wrench_to_global(float* w, std::int64_t n, const float transform[16])
{
    const transform4 t(transform);
    const Eigen::Matrix3f rotation_transposed = t.topLeftCorner<3, 3>().transpose();
    const Eigen::RowVector3f translation = t.topRightCorner<3, 1>().transpose();
    // One sample per row: (R v)^T = v^T R^T. Products are evaluated into a temporary first.
    for (int first : {0, 3, 6})
    {
        rows3 v = vectors(w, n, first);
        v = v * rotation_transposed;
    }
    // Only positions are points, so the translation is added to them alone.
    vectors(w, n, 6).rowwise() += translation;
}

} // namespace ostrana::classical_mechanics
