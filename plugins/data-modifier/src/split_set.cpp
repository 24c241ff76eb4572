// "zandok.data-modifier.split-set" and "zandok.data-modifier.slice-set": one set per labelled
// channel of a 3-D set, a float32 copy of the channel's block or a reference to it, named after
// the label (made distinct with a numeric suffix) and described by the source's attributes.
#include "callables.h"
#include "channel_split.h"

namespace ostrana::data_modifier {

namespace {

using ull = unsigned long long;

// The names a channel's label makes that are taken are told one by one up to this many, then in
// one line: many channels of one label would otherwise log a number of lines that grows with the
// square of their count.
constexpr std::uint64_t clashes_told = 3;

// A name is taken by any set or group of the destination: creating a set there would fail.
bool name_taken(const engine_session& session, group_handle destination, const std::string& name)
{
    return session.has_set(destination, name) || session.has_group(destination, name);
}

bool split_set_by_labels(const engine_session& session, bool copy_data)
{
    split_plan plan;
    if (!read_split_arguments(session, true, plan))
        return false;
    if (plan.labels.empty())
        return open_destination(session, plan) != nullptr;
    if ((!copy_data && refuse_source_of_references(session, plan)) || !read_attribute_split(session, plan))
        return false;
    plan.channels = channels_by_labels(plan.labels, usable_channels(plan.channel_extent, plan.labels.size()),
                                       session.texts("LabelsFilter"));
    if (!read_channel_block(session, plan) || !check_channels(session, plan))
        return false;
    const group_handle destination = open_destination(session, plan);
    if (destination == nullptr)
        return false;

    channel_sets made;
    bool every_set_made = true;
    distinct_names names;
    for (const std::uint64_t channel : plan.channels)
    {
        const std::string& label = plan.labels[channel];
        const distinct_names::chosen chosen = names.name(
            label, [&](const std::string& candidate) { return name_taken(session, destination, candidate); },
            [&](const std::string& candidate) {
                session.log().warning("At least 2 channels have the same label '%s', changing label to be distinct...",
                                      candidate.c_str());
            },
            clashes_told);
        const std::string& name = chosen.name;
        if (chosen.refused > clashes_told)
            session.log().warning("%llu more names made from the label '%s' are taken too: its set is named '%s'",
                                  static_cast<ull>(chosen.refused - clashes_told), label.c_str(), name.c_str());
        const set_handle set = make_channel_set(session, plan, destination, name, channel, copy_data);
        if (!session.valid(set))
        {
            // The other channels are still made; the run then reports the failure.
            session.message("Impossible to create the set '%s' for the channel %llu of '%s'", name.c_str(),
                            static_cast<ull>(channel), plan.source_path.c_str());
            every_set_made = false;
            continue;
        }
        describe_channel_set(session, plan, set, channel);
        made.sets.push_back(set);
        made.channels.push_back(channel);
        session.sets().create_attribute_string(set, "DisplayName", label.c_str());
    }
    split_channel_attributes(session, plan, made);
    if (plan.copy_to_group)
        copy_source_attributes_to_group(session, plan, destination);
    write_sample_count(session, plan, destination);
    write_extra_group_attributes(session, plan, destination);
    return every_set_made;
}

bool run_split(callable_context* context, engine_function engine, const char* identifier, bool copy_data)
{
    return run_session(context, engine, identifier,
                       [&](const engine_session& session) { return split_set_by_labels(session, copy_data); });
}

} // namespace

void declare_split_set_properties(callable_context* context, engine_function engine)
{
    run_session(context, engine, split_set_identifier, [](const engine_session& session) {
        declare_channel_split_properties(session, "LabelsFilter: list(string)");
        return true;
    });
}

bool run_split_set(callable_context* context, engine_function engine)
{
    return run_split(context, engine, split_set_identifier, true);
}

bool run_slice_set(callable_context* context, engine_function engine)
{
    return run_split(context, engine, slice_set_identifier, false);
}

} // namespace ostrana::data_modifier
