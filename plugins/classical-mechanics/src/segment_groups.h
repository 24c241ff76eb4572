// The groups the segment callables start from: the source group named by "SourceGroup", the
// destination group named by "DestinationGroup", and the names of the segment groups.
#pragma once

#include "call_environment.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

// The existing group under the root named by "SourceGroup"; none after the message (by default
// "Invalid source group") when there is none.
std::optional<group_handle> source_group(const call_environment& env, const char* missing = "Invalid source group");

// The group under the root named by "DestinationGroup", made when missing; none after "Error to
// create the group '<name>'".
std::optional<group_handle> destination_group(const call_environment& env);

// A group and its child group "Segments".
struct segments_of
{
    group_handle group = nullptr;
    group_handle segments = nullptr;
};

// The source group and its "Segments", made when missing; none after the message.
std::optional<segments_of> source_segments(const call_environment& env);

// The destination group and its "Segments", both made when missing; none after the message.
std::optional<segments_of> destination_segments(const call_environment& env);

// The names of the segment groups of the source's "Segments" group, in the store's order, also
// beside links that lead nowhere (each named in a warning); none, after a message naming the
// group, when the engine cannot tell an empty group from one such a link hides.
std::optional<std::vector<std::string>> source_segment_names(const call_environment& env, group_handle segments);

} // namespace ostrana::classical_mechanics
