// "org.c3d.detect-rotations": the poses of an imported ROTATION group as segment groups.
#include "callable_support.h"
#include "callables.h"
#include "distinct_name.h"
#include "layout.h"

#include <algorithm>
#include <string>
#include <vector>

namespace c3d {

// Splits one rotation set of 16 components by signals by samples into a segment group per signal,
// each holding a 4 by 4 by samples pose set with the source's rate and start time. The property
// names declared here are the ones the run function asks for, so the two must change together.
// Both bodies run inside guarded, which turns an exception into a message. The "Segments" group is
// created before the source is looked up, so it is made even when there are no rotations.
void declare_detect_rotations(ostrana::callable_builder_context* context, ostrana::engine_call_function call)
{
    guarded(context, call, [&] {
        declare(context, call,
                {{"SourceGroup: string = 'Format'", false}, {"DestinationGroup: string = 'Format/Data/Skeleton'", false}});
        return true;
    });
}

bool run_detect_rotations(ostrana::callable_builder_context* context, ostrana::engine_call_function call)
{
    return guarded(context, call, [&] {
        engine e(context, call);
        arguments a(context, call);
        group_handle segments = e.create_group(e.root(), join_path(a.text("DestinationGroup"), "Segments"));
        group_handle source = e.find_group(a.text("SourceGroup"));
        set_handle rotations =
            source != nullptr ? e.find_set(source, join_path(names::data_group, names::rotations_set)) : nullptr;
        if (rotations == nullptr)
            return true; // no rotation data: nothing to detect
        const dimensions shape = e.shape(rotations);
        // The pose buffer and the block reads below rely on exactly 16 components per signal.
        if (shape.size() != 3 || shape[0] != 16)
            throw failure("The rotation set does not have the dimensions (16, signals, samples)");
        const std::int64_t signals = shape[1];
        const std::int64_t samples = shape[2];
        const auto labels = e.texts(rotations, "Labels").value_or(std::vector<std::string>{});
        const double rate = e.number(rotations, "SampleRate").value_or(0.0);
        const double start = e.number(rotations, "StartTime").value_or(0.0);
        distinct_names names;
        // One buffer serves all signals, since each read fills the whole of it.
        std::vector<float> pose(static_cast<std::size_t>(16 * samples));
        for (std::int64_t k = 0; k < signals; ++k)
        {
            std::string name = static_cast<std::size_t>(k) < labels.size() ? labels[static_cast<std::size_t>(k)] : "";
            // Covers both a missing and an empty label, with the same numbering from 1 as
            // fit_texts.
            if (name.empty())
                name = "uname*" + std::to_string(k + 1);
            // A slash separates levels in group paths, so "L/Foot" becomes "L_Foot" to stay a
            // single group. This comes before names.give because it can make two labels equal,
            // such as "a/b" and "a_b".
            std::replace(name.begin(), name.end(), '/', '_');
            name = names.give(name);
            // Components r * 4 + c of the source, by samples, are exactly the rows and columns of T_SCS.
            e.read(rotations, pose.data(), {0, k, 0}, {16, 1, samples});
            group_handle segment = e.create_group(segments, name);
            set_handle set = e.create_or_resize_set(segment, names::pose_set, OSTRANA_ELEMENT_FLOAT32, {4, 4, samples});
            e.write(set, pose.data(), {0, 0, 0}, {4, 4, samples});
            e.put(set, "SampleRate", rate);
            e.put(set, "StartTime", start);
        }
        return true;
    });
}

} // namespace c3d
