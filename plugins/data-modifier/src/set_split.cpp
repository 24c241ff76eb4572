// "data-modifier.set-split", the older reference splitting: one reference set per labelled
// channel, channels chosen by (attribute, value) pairs, the destination group described before
// the sets, names used as the labels give them.
#include "callables.h"
#include "channel_split.h"

#include <algorithm>

namespace ostrana::data_modifier {

namespace {

// "Filter": for each pair (attribute, value), the channels whose entry of that string-array
// attribute of the source equals the value. A shorter attribute limits the channels for this
// pair and every later one.
bool read_filter(const engine_session& session, split_plan& plan)
{
    std::uint64_t usable = usable_channels(plan.channel_extent, plan.labels.size());
    const std::vector<std::string> filter = session.texts("Filter");
    if (filter.empty())
    {
        plan.channels = channels_by_labels(plan.labels, usable, {});
        return true;
    }
    if (filter.size() % 2 != 0)
        return session.fail("A filter must have a multiple of two elements to be valid");
    for (std::size_t i = 0; i + 1 < filter.size(); i += 2)
    {
        if (!session.has_attribute(plan.source, filter[i]))
            continue;
        const std::vector<std::string> values = session.attribute_texts(plan.source, filter[i]);
        if (values.empty())
            continue;
        usable = std::min<std::uint64_t>(usable, values.size());
        append_matching_channels(plan.channels, values, usable, filter[i + 1]);
    }
    return true;
}

bool set_split(const engine_session& session)
{
    split_plan plan;
    if (!read_split_arguments(session, false, plan))
        return false;
    const bool has_labels = !plan.labels.empty();
    if (has_labels && (refuse_source_of_references(session, plan) || !read_attribute_split(session, plan) ||
                       !read_filter(session, plan) || !read_channel_block(session, plan) ||
                       !check_channels(session, plan)))
        return false;
    const group_handle destination = open_destination(session, plan);
    if (destination == nullptr)
        return false;
    write_sample_count(session, plan, destination);
    if (plan.copy_to_group)
        copy_source_attributes_to_group(session, plan, destination);
    write_extra_group_attributes(session, plan, destination);
    if (!has_labels)
        return true;

    const split_attributes split = plan.channels.empty() ? split_attributes() : read_split_attributes(session, plan);
    for (const std::uint64_t channel : plan.channels)
    {
        // A label that names an existing set is not made distinct: its creation fails, as for
        // any name taken, and the other channels go on.
        const set_handle set = make_channel_set(session, plan, destination, plan.labels[channel], channel, nullptr);
        if (session.valid(set))
        {
            describe_channel_set(session, plan, set, channel);
            write_split_attributes(session, split, set, channel);
        }
        session.release(set);
    }
    return true;
}

} // namespace

void declare_set_split_properties(callable_context* context, engine_function engine)
{
    run_session(context, engine, set_split_identifier, [](const engine_session& session) {
        declare_channel_split_properties(session, "Filter: list(string)");
        return true;
    });
}

bool run_set_split(callable_context* context, engine_function engine)
{
    return run_session(context, engine, set_split_identifier, &set_split);
}

} // namespace ostrana::data_modifier
