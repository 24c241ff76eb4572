// "zandok.data-modifier.generate-nan-metrics-if-missing": creates, in a destination group, the
// NaN-filled metric sets (components, components, samples) that do not exist yet, each carrying
// the metric type and the timing of a source group. Every argument and extent is checked before
// the destination group is made.
#include "callables.h"
#include "engine_session.h"
#include "nan_specs.h"
#include "value_buffers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrana::data_modifier {

namespace {

using ll = long long;

// The source group's timing, which every metric set carries.
struct source_timing
{
    float start_time = 0.0f;
    // Positive once read_source_timing has returned true; it becomes the last extent of every set
    // made.
    std::int64_t samples = 0;
    float sample_rate = 0.0f;
};

// Fills timing and returns true, or reports the first problem met and returns false. After a false
// result timing may be partly filled, so the caller must not use it.
bool read_source_timing(const engine_session& session, group_handle root, source_timing& timing)
{
    const std::string path = session.text("SourceGroup");
    if (!session.has_group(root, path))
        return session.fail("Given SourceGroup not found in root.");
    const group_handle source = session.retrieve_group(root, path);
    // All three attributes are looked for before one is read, so the reads below never ask for a
    // missing one; the message names the first that is absent.
    for (const char* name : {"StartTime", "NumSamples", "SampleRate"})
        if (!session.has_attribute(source, name))
            return session.fail("'%s' attribute not found in ${SourceGroup}.", name);
    timing.start_time = session.groups().read_attribute_float32(source, "StartTime");
    timing.samples = session.groups().read_attribute_int64(source, "NumSamples");
    timing.sample_rate = session.groups().read_attribute_float32(source, "SampleRate");
    // Zero is refused as well as negative counts, so a value count of 0 further down can only come
    // from the component extents.
    if (timing.samples <= 0)
        return session.fail("The 'NumSamples' attribute of the source group '%s' must be a positive number of "
                            "samples, not %lld.",
                            path.c_str(), static_cast<ll>(timing.samples));
    return true;
}

// Runs all checks, then makes the destination group, then one set per name. An empty "names" list
// still creates the group and succeeds.
bool generate_nan_metrics(const engine_session& session)
{
    const group_handle root = session.root();
    source_timing timing;
    if (!read_source_timing(session, root, timing))
        return false;

    const std::string destination_path = session.text("DestinationGroup");
    if (destination_path.empty())
        return session.fail("No '%s' argument found", "DestinationGroup");
    const std::vector<std::string> names = session.texts("names");
    const std::string metric_type = session.text("metricType");
    const std::vector<std::int64_t> components = session.integers("components");
    // An empty list or a single value passes; metric_extents turns what was given into the first
    // two extents.
    if (components.size() > 2)
        return session.fail("'components' parameter must be of size 2 at most.");
    // Only negative values are refused: a component of 0 goes through and leads to sets without
    // values.
    if (std::any_of(components.begin(), components.end(), [](std::int64_t c) { return c < 0; }))
        return session.fail("'components' parameter may not hold negative values.");
    const metric_components first = metric_extents(metric_type, components);
    // With component extents 2 and 3 and 100 samples this is {2, 3, 100}, and the count below is
    // 600.
    const std::array<std::int64_t, 3> extents = {first.first, first.second, timing.samples};
    const std::optional<std::uint64_t> count = checked_value_count(session, extents, "the metric sets");
    if (!count)
        return false;
    // One buffer serves every set, since all of them share the same extents; it is filled once,
    // before the loop.
    const std::optional<std::vector<float>> values = filled_values(session, *count, stored_nan(), "the metric sets");
    if (!values)
        return false;

    const group_handle destination = session.retrieve_or_create_group(root, destination_path);
    if (destination == nullptr)
        return false;
    // Three offsets, then three counts: {0, 0, 0, 2, 3, 100} covers the whole of a 2 x 3 x 100
    // set. The casts cannot wrap, as checked_value_count has refused negative extents.
    const std::array<std::uint64_t, 6> region = {0, 0, 0, static_cast<std::uint64_t>(extents[0]),
                                                 static_cast<std::uint64_t>(extents[1]),
                                                 static_cast<std::uint64_t>(extents[2])};
    bool complete = true;
    for (const std::string& name : names)
    {
        // An existing set is left untouched, even if its extents or timing differ from those
        // computed here.
        if (session.has_set(destination, name))
            continue;
        set_handle set = nullptr;
        session.sets().create_set(&set, destination, name.c_str(), extents.data(), extents.size());
        if (!session.valid(set))
        {
            // The other metrics are still made; the run then reports the failure.
            complete = session.fail("Error to create the metric set '%s' in '%s'", name.c_str(),
                                    destination_path.c_str());
            continue;
        }
        session.sets().create_attribute_string(set, "MetricType", metric_type.c_str());
        session.sets().create_attribute_float32(set, "StartTime", timing.start_time);
        session.sets().create_attribute_float32(set, "SampleRate", timing.sample_rate);
        // With an extent of 0 the set is still created and described, but there is nothing to
        // write and the buffer is empty.
        if (*count != 0)
            session.sets().write_set_region(set, values->data(), region.data(), region.size());
    }
    // Once one creation has failed this stays false, whatever the later names give.
    return complete;
}

} // namespace

void declare_nan_metrics_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"SourceGroup: string", true},
        {"DestinationGroup: string", true},
        {"names: list(string)", true},
        {"metricType: string = \"(none)\"", true},
        {"components: list(integer) = []", true},
    };
    declare_properties(context, engine, nan_metrics_identifier, properties);
}

bool run_generate_nan_metrics(callable_context* context, engine_function engine)
{
    return run_session(context, engine, nan_metrics_identifier, &generate_nan_metrics);
}

} // namespace ostrana::data_modifier
