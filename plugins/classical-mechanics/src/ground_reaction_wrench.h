// The ground reaction wrench of one force platform at one location, as the callables
// "classical-mechanics.ground-reaction-wrench" and "classical-mechanics.compute-ground-reaction-wrenches"
// write it: a (9, 1, N) set "W_<location>" (with "^LCS" in the platform frame) whose rows are the
// force, the moment and the point about which the moment is taken.
#pragma once

#include "force_platform.h"

#include <ostrana/classical_mechanics/wrench_location.h>

#include <cstdint>
#include <vector>

namespace ostrana::classical_mechanics {

// A step that may change a freshly computed wrench (platform frame, positions as points of that
// frame) before it is expressed in the global frame and written.
using wrench_filter = void (*)(const force_platform_record& platform, wrench_location location, float* w,
                               std::int64_t n, const call_environment& env);

// Reads the platform's force and moment and returns the wrench sequence (9n values) at the
// location in the platform frame, with the "FzThreshold" argument applied to the centre of
// pressure and the point of application (see compute_local_wrench). Throws std::bad_alloc when
// the buffer cannot be had.
std::vector<float> compute_platform_wrench(const force_platform_record& platform, wrench_location location,
                                           std::int64_t n, const call_environment& env);

// Parses the record's location text, computes the wrench, applies the filter when there is one,
// expresses it in the global frame unless "GlobalTransformation" is false, and writes it into a
// new set of the destination with the platform's time attributes.
bool write_filtered_location_wrench(force_platform_record& platform, group_handle destination,
                                    const call_environment& env, wrench_filter filter);

// write_filtered_location_wrench without a filter: the location_writer of the ground reaction
// wrench callable.
bool write_location_wrench(force_platform_record& platform, group_handle destination, const call_environment& env);

} // namespace ostrana::classical_mechanics
