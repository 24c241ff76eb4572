// Ground reaction wrenches of one force platform, computed on plain float32 buffers.
//
// A wrench sequence of n samples is one buffer of 9n floats, component-major: component k of
// sample i sits at k * n + i, so that each component is one contiguous run. Components: the force
// Fx, Fy, Fz, the moment Mx, My, Mz, and the position Px, Py, Pz of the point about which the
// moment is taken. The platform frame (LCS) has its origin at the platform's hardware origin;
// the surface origin p is a point of that frame.
#pragma once

#include <ostrana/classical_mechanics/wrench_location.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrana::classical_mechanics {

inline constexpr std::int64_t wrench_components = 9;

// The number of floats of a wrench sequence of n samples; none when n is negative or when the
// buffer's size in bytes would not fit the address space.
std::optional<std::size_t> wrench_buffer_size(std::int64_t n);

// M <- M + F x p: the moment about the hardware origin becomes the moment about the point p.
void move_moment_to_surface_origin(float* w, std::int64_t n, const float p[3]);

// Writes into Px and Py the offset from the surface origin of the centre of pressure
// (-My / Fz, Mx / Fz), Pz = 0. The moment must be about the surface origin. Fz = 0 gives
// infinities or NaN.
void locate_centre_of_pressure(float* w, std::int64_t n);

// Writes into Px and Py the offset from the surface origin of the point where the wrench's
// central axis crosses the surface plane, Pz = 0. The moment must be about the surface origin.
void locate_point_of_application(float* w, std::int64_t n);

// M <- M - P x F with P = (Px, Py, 0): the moment about the surface origin becomes the moment
// about the offset point. For the centre of pressure this leaves only the free moment Mz.
void move_moment_to_offset_point(float* w, std::int64_t n);

// P <- p + (Px, Py, 0): offsets from the surface origin become points of the platform frame.
void offsets_to_positions(float* w, std::int64_t n, const float p[3]);

// Samples first to first + count - 1 become the null wrench: no force, no moment, at position.
void set_null_wrench(float* w, std::int64_t n, std::int64_t first, std::int64_t count, const float position[3]);

// Every sample whose |Fz| is strictly below the threshold, or is zero (whatever the threshold,
// a NaN one included), becomes the null wrench: no force, no moment, at null_position. A NaN Fz
// keeps its sample.
void replace_unloaded_samples(float* w, std::int64_t n, float threshold, const float null_position[3]);

// Given the force and the moment about the hardware origin in components 0 to 5 (platform
// frame), fills w with the wrench expressed at the location, in the platform frame. Positions
// are points of that frame about which the moment is taken: the hardware origin (0, 0, 0), the
// surface origin p, the centre of pressure and the point of application p + (offset x,
// offset y, 0). Centre-of-pressure and point-of-application samples with |Fz| < fz_threshold or
// Fz = 0 become the null wrench at p. The origins are never thresholded.
void compute_local_wrench(float* w, std::int64_t n, wrench_location location, const float p[3], float fz_threshold);

// Expresses a wrench of the platform frame in the global frame, given the platform's homogeneous
// transform (16 values row by row; rotation R, translation t): F <- R F, M <- R M (the moment
// stays about the same point) and P <- R P + t.
void transform_wrench_to_global(float* w, std::int64_t n, const float transform[16]);

} // namespace ostrana::classical_mechanics
