// Rebuilding the force platforms of an acquisition from its force-platform metadata and analog
// channels: one group "Devices/ForcePlate/FP<n>" per platform made by the C3D plug-in's
// detection, the platform's analog channels tagged with "DevicesIndex", and the platform's four
// wrench sets computed by the classical mechanics plug-in. Platforms are rebuilt on demand:
// every force-platform getter and every export runs the rebuild first.
#pragma once

#include "force_platform_metadata.h"

#include <ostrana/data_group.h>

#include <string>
#include <vector>

namespace qvt {

// Rebuilds every platform of the acquisition whose root group is given; threshold becomes the
// wrench callable's "FzThreshold". Platform tags of an earlier rebuild are cleared first. A
// platform whose metadata is incomplete (see force_platform_metadata::problem) is skipped with
// a warning on the module logger; one an entry of which names a channel the acquisition does not
// have is skipped too (the getters warn of it, an export of the entry it writes as 0); failed
// callables are dropped. Never throws for a store or plug-in failure; returns true.
bool compute_force_platform_wrenches(ostrana::data_group root, double const& threshold);

// The same rebuild from the force-platform metadata and the analog channels read beforehand
// (read_force_platform_metadata and a platform_channel_finder of the analog group), with which the
// getters then list the platforms: the channels are looked through once for both. The detection
// of each platform is handed the sets of its channels ("ChannelSets"), rather than looking for
// them among all channels.
void compute_force_platform_wrenches(ostrana::data_group root, double threshold, const force_platform_metadata& metadata,
                                     const platform_channel_finder& finder);

// Throws swig_error(runtime_error), before anything changes, when the metadata has a platform
// to rebuild and a callable unit the rebuild runs is not loaded (after unload()): the message
// names the unit and its plug-in. The wrench getters need the rebuild's wrenches; the rebuild
// itself drops failed callables.
void require_force_platform_plugins(const force_platform_metadata& metadata);

// Runs the detection of platform n (from 1) into "Devices/ForcePlate/FP<n>" and, when it
// succeeds, gives the group the int32 "DevicesIndex" n. The detection takes the platform's
// channels from channel_sets, the names of their sets in the analog group in CHANNEL's order.
void detect_force_platform(ostrana::data_group root, int n, const std::vector<std::string>& channel_sets);

// Removes every "DevicesIndex" of the analog channels, then tags each channel of each platform
// whose metadata is complete and whose channels are all there: int32 "DevicesIndex" = the
// platform index from 0 (the last platform's, for a channel two platforms name), its
// "SampleRate" overwritten with ANALOG:RATE, and a "RelativeSetIndex" after the group's highest
// when it has none. A channel is found by the name the read gave its set, which a relabel keeps
// (platform_channel_finder).
void tag_force_platform_channels(ostrana::data_group root);

// Runs the four wrench evaluations of platform n (from 1) on "Devices": "W_HO", "W_HO^LCS",
// "W_POA" and "W_POA^LCS", in that order; failures are dropped.
void run_ground_reaction_wrench(ostrana::data_group root, int n, double const& threshold);

} // namespace qvt
