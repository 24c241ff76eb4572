// "classical-mechanics.straight-progression-axis": the constant frame of the walking direction,
// written as the pose "T_SCS" of the pseudo-segment "Progression".
#include "callables.h"
#include "engine_helpers.h"
#include "result_sets.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/finite_differences.h>
#include <ostrana/classical_mechanics/progression_frame.h>
#include <ostrana/classical_mechanics/vertical_axis.h>
#include <ostrana/plugins/engine_arrays.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace ostrana::classical_mechanics {
namespace {

// Derives a walking direction from how far the origin of a reference segment moves between its
// first and last known samples, and combines it with a vertical into one rotation. The run
// resolves the groups, takes the first usable hint from find_reference, chooses the vertical, then
// repeats the rotation over the N samples and writes the pose. reference_segment carries the
// origin and the sample count from the search to that computation. Too few known samples are not
// an error: they give a pose full of NaN and a warning.
struct reference_segment
{
    std::string name;
    group_handle group = nullptr;
    std::vector<float> origin; // the translation rows as x, y, z runs
    std::int64_t samples = 0;
};

// The first hint whose "T_SCS" is a (4, 4, N) set with at least one known origin coordinate;
// each hint passed over is warned about.
std::optional<reference_segment> find_reference(const call_environment& env, group_handle segments,
                                                const std::vector<std::string>& hints)
{
    // The order of the hints is their priority. The search stops at the first usable one, so the
    // hints after it are neither examined nor warned about.
    for (const std::string& hint : hints)
    {
        if (!env.groups->exists_group(segments, hint.c_str()))
        {
            env.warning("SegmentReferenceHint '%s' does not exist.", hint.c_str());
            continue;
        }
        reference_segment found {hint, nullptr, {}, 0};
        env.groups->retrieve_group(&found.group, segments, hint.c_str());
        set_handle pose = nullptr;
        if (env.sets->exists_set(found.group, "T_SCS"))
            env.sets->retrieve_set(&pose, found.group, "T_SCS");
        // The handle stays null when the segment has no such set; the validity check comes first
        // so that no shape is asked of a null handle. Both cases end in the same warning.
        const std::optional<std::int64_t> samples =
            is_valid_set(env, pose) ? sequence_samples(set_dimensions(env, pose), 4, 4) : std::nullopt;
        if (!samples)
        {
            env.warning("SegmentReferenceHint '%s' does not hold a T_SCS set of the right shape ([4, 4, N]).", hint.c_str());
            continue;
        }
        found.samples = *samples;
        found.origin = sequence_buffer(3, found.samples);
        if (found.samples > 0)
        {
            // Starts (0, 3, 0), then counts (3, 1, N): rows 0 to 2 of column 3, which is the
            // translation without the bottom row. They fill the buffer as the x, y and z runs.
            const std::uint64_t region[6] = {0, 3, 0, 3, 1, static_cast<std::uint64_t>(found.samples)};
            env.sets->read_set_region(pose, found.origin.data(), region, 6);
        }
        // all_of is true for an empty range, so a set with N = 0 is passed over here as well, with
        // the same warning.
        if (std::all_of(found.origin.begin(), found.origin.end(), [](float v) { return std::isnan(v); }))
        {
            env.warning("SegmentReferenceHint '%s''s T_SCS is completely occluded (only contains NaN values).", hint.c_str());
            continue;
        }
        return found;
    }
    return std::nullopt;
}

// "GravityDirection" when one of its first three values is not 0, else the axis.
std::array<float, 3> vertical_vector(const call_environment& env, const std::array<float, 3>& axis)
{
    plugins::owned_array direction;
    env.arguments->get_number_list(direction.get(), env.context, "GravityDirection");
    const std::vector<double> values = direction.values<double>();
    std::array<float, 3> gravity {0.0f, 0.0f, 0.0f};
    // A list shorter than three leaves the remaining components at 0, and values after the third
    // are ignored.
    for (std::size_t k = 0; k < 3 && k < values.size(); ++k)
        gravity[k] = static_cast<float>(values[k]);
    // The declared default [0, 0, 0] therefore selects the axis. NaN does not compare equal to 0,
    // so it counts as given and is left for the finite check in the run instead of being silently
    // replaced.
    const bool given = std::any_of(gravity.begin(), gravity.end(), [](float g) { return !(g == 0.0f); });
    return given ? gravity : axis;
}

// Writes the progression pose into the progression group and describes it.
bool write_progression(const call_environment& env, group_handle progression, const std::vector<float>& pose,
                       std::int64_t n, set_handle reference_pose)
{
    // `pose` must hold 16 * n floats to match this shape.
    output_set output {progression, "T_SCS", "Progression/T_SCS", {4, 4, n}, {}};
    output.attributes = attributes_present(env, reference_pose, time_attributes);
    output.attributes.emplace_back("MetricType");
    return write_output_set(env, output, pose.data(),
                            [&](set_handle set) { describe_output_set(env, set, reference_pose, "Affinity"); });
}

} // namespace

void declare_straight_progression_axis(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"SegmentReferenceHints: list(string)", true},
                        {"MainAxis: {\"u\", \"v\"} = \"u\"", true},
                        {"GravityDirection: list(number) >= 3 = [0, 0, 0]", true},
                        {"GlobalVerticalAxis: {\"+X\", \"-X\", \"+Y\", \"-Y\", \"+Z\", \"-Z\"} = \"+Z\"", true}});
}

bool run_straight_progression_axis(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, straight_progression_axis_identifier, [](const call_environment& env) {
        const std::optional<group_handle> source = source_group(env);
        if (!source)
            return false;
        // A missing "Segments" is an error here, not a group to be made as source_segments does: a
        // new one would hold no reference segment.
        if (!env.groups->exists_group(*source, "Segments"))
        {
            env.add_message("No 'Segments' group in the source group");
            return false;
        }
        group_handle segments = nullptr;
        env.groups->retrieve_group(&segments, *source, "Segments");

        const std::optional<group_handle> destination = destination_group(env);
        if (!destination)
            return false;
        const std::optional<group_handle> progression = retrieve_or_create_group(env, *destination, "Segments/Progression");
        if (!progression)
            return false;
        env.groups->create_attribute_string(*progression, "DeviceType", "Segment");

        plugins::owned_array hints(plugins::owned_array::kind::texts);
        env.arguments->get_string_list(hints.get(), env.context, "SegmentReferenceHints");
        if (hints.empty())
        {
            env.add_message("It is required to give as least one reference segment to detect the progression axis");
            return false;
        }
        const std::optional<reference_segment> reference = find_reference(env, segments, hints.texts());
        if (!reference)
        {
            env.add_message("No segment reference found based on the given hint(s)");
            return false;
        }
        if (!env.sets->exists_set(reference->group, "T_SCS"))
        {
            env.add_message("Reference set '%s/T_SCS' not found", reference->name.c_str());
            return false;
        }
        // The search result keeps the group but not the pose handle, so the set is retrieved
        // again; write_progression needs it for the attributes.
        set_handle reference_pose = nullptr;
        env.sets->retrieve_set(&reference_pose, reference->group, "T_SCS");
        if (!sequence_samples(set_dimensions(env, reference_pose), 4, 4))
        {
            env.add_message("Invalid shape for the reference set '%s/T_SCS'", reference->name.c_str());
            return false;
        }

        const std::string main_axis = text_argument(env, "MainAxis");
        const std::optional<std::array<float, 3>> axis = parse_vertical_axis(text_argument(env, "GlobalVerticalAxis"));
        if (!axis)
        {
            env.add_message("Invalid GlobalVerticalAxis. Must be [+/-][X/Y/Z].");
            return false;
        }
        const std::array<float, 3> vertical = vertical_vector(env, *axis);

        const std::int64_t n = reference->samples;
        std::vector<float> pose = sequence_buffer(16, n);
        const float* origin = reference->origin.data();
        // Only the first n floats, the x run, decide which samples are known; y and z are then
        // taken at the same two indexes. A single known sample has first equal to last and gives
        // no displacement.
        const std::optional<sample_range> range = valid_range({origin, static_cast<std::size_t>(n)});
        if (!range || range->first >= range->last)
        {
            env.warning("Not enough samples to compute the progression axis. ProgressionSCS set to NaN.");
            // All sixteen runs become NaN, the constant bottom row included. This return comes
            // before the checks of the vertical, so those cannot fail a run that has too few
            // samples.
            std::fill(pose.begin(), pose.end(), missing_sample);
            return write_progression(env, *progression, pose, n, reference_pose);
        }

        // `last` is an inclusive index. With n = 100, first = 2 and last = 97, x is origin[97] -
        // origin[2], y is origin[197] - origin[102] and z is origin[297] - origin[202].
        std::array<float, 3> displacement {};
        for (std::int64_t k = 0; k < 3; ++k)
            displacement[static_cast<std::size_t>(k)] = origin[k * n + range->last] - origin[k * n + range->first];
        const std::array<float, 3> direction = progression_direction(displacement);
        // vertical_vector lets a NaN or infinite "GravityDirection" through as given, so it has to
        // be stopped before it enters the rotation.
        if (!std::all_of(vertical.begin(), vertical.end(), [](float v) { return std::isfinite(v); }))
        {
            env.add_message("Invalid GravityDirection. Its values must be finite.");
            return false;
        }
        // Any "MainAxis" text other than "v" selects u.
        const std::optional<std::array<float, 9>> rotation = progression_rotation(
            direction, vertical, main_axis == "v" ? progression_main_axis::v : progression_main_axis::u);
        if (!rotation)
        {
            env.add_message("The progression axis is along the vertical direction. Impossible to compute the progression frame.");
            return false;
        }
        fill_constant_pose(pose.data(), *rotation, n);
        return write_progression(env, *progression, pose, n, reference_pose);
    });
}

} // namespace ostrana::classical_mechanics
