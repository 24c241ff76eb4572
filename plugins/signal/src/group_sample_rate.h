// Bringing the rate attributes of a group, whose sets were downsampled, to the downsampled rate.
#pragma once

#include "engine_tables.h"

#include <string>

namespace ostrana::signal {

// A group with a finite "SampleRate" above the hint rate gets the step of its own rate to the
// hint (as each of its sets does): "SampleRate" becomes rate / step and "NumSamples", when
// present, the number of samples that step keeps (float32, as the sets carry it). A group
// without "SampleRate" is left as it is. With recursive, every group below it likewise, each
// group before its children. path names the group in warnings.
void update_group_sample_rate(data_group_contextualized* group, const std::string& path, float hint_rate,
                              const engine_tables& tables, bool recursive);

} // namespace ostrana::signal
