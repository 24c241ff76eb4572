// One force platform of the data store while the wrench callables process it: its validation,
// and the per-location work on it.
//
// A platform group holds the sets "F_HO^LCS" and "M_HO^LCS" of shape (3, 1, N): force and moment
// at the hardware origin in the platform frame (LCS); the attributes "p_SO^LCS" (3 values: the
// surface origin in the LCS) and "T_LCS" (16 values, row by row: the transform from the LCS to
// the global frame); and "StartTime", "NumSamples" and "SampleRate", copied onto every wrench set.
#pragma once

#include "call_environment.h"

#include <ostrana/plugins/engine_arrays.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

// Copied from the platform group onto each wrench set, in this order.
inline constexpr std::array<const char*, 3> platform_time_attributes {"StartTime", "NumSamples", "SampleRate"};

// Owned by load_force_platform for the time of one call; every engine record it holds is
// released with it.
struct force_platform_record
{
    group_handle group = nullptr;
    plugins::owned_array transform;      // "T_LCS", 16 float32 values
    plugins::owned_array surface_origin; // "p_SO^LCS", 3 float32 values
    set_handle force = nullptr;          // "F_HO^LCS"
    set_handle moment = nullptr;         // "M_HO^LCS"
    plugins::owned_array force_shape;
    plugins::owned_array moment_shape;
    std::int64_t samples = 0;            // N, the last dimension of both sets
    std::string location;                // the location text being processed, as given
    std::string destination_path;        // of the destination group below the root, for messages

    const float* transform_values() const { return static_cast<const float*>(transform->data); }
    const float* surface_origin_values() const { return static_cast<const float*>(surface_origin->data); }
};

// Writes what one location of a platform gives into the destination group.
using location_writer = bool (*)(force_platform_record& platform, group_handle destination, const call_environment& env);

// N of a (3, 1, N) shape record with N >= 0; none for any other shape.
std::optional<std::int64_t> vector_sequence_samples(const engine_array& shape);

// Validates the platform group, then calls the writer once per location text, in order; the
// result is true when every writer succeeded (a failing location does not stop the others). An
// invalid platform adds one message and processes no location. destination_path names the
// destination group in messages (its path below the callable's root group).
bool load_force_platform(group_handle platform, const std::vector<std::string>& locations, group_handle destination,
                         const std::string& destination_path, const call_environment& env, location_writer writer);

} // namespace ostrana::classical_mechanics
