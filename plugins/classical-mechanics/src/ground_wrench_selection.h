// Which force platforms, over which samples, make up the ground segment of
// "classical-mechanics.ground-segment-wrench": the platforms named in "WrenchNames" over all their
// samples (manual mode), or the contacts of the "ReferenceSets" trajectories with the platforms
// below the source group that the "UnreferenceSets" trajectories do not lie nearer to (automatic
// mode). Each platform group contributes its wrench set "InputWrenchName", of shape (9, 1, N).
#pragma once

#include "call_environment.h"

#include <ostrana/classical_mechanics/ground_segment.h>

#include <optional>
#include <vector>

namespace ostrana::classical_mechanics {

struct input_wrench
{
    group_handle platform = nullptr;
    set_handle set = nullptr;
};

struct ground_wrench_selection
{
    wrench_matrix wrenches;                 // the input wrenches over N samples
    std::vector<contact_interval> intervals; // which samples of which wrench contribute
    std::vector<input_wrench> inputs;        // in the order of the matrix
};

// none after a contextual message when the platforms or their wrenches cannot be used, or (in
// automatic mode) when "ReferenceSets" names sets none of which is a trajectory, or trajectories
// none of which has the wrenches' sample count.
std::optional<ground_wrench_selection> find_ground_wrenches_manual(group_handle source, const call_environment& env);
std::optional<ground_wrench_selection> find_ground_wrenches_automatic(group_handle source, const call_environment& env);

} // namespace ostrana::classical_mechanics
