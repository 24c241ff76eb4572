// "zandok.data-modifier.split-set" and "zandok.data-modifier.slice-set": one set per labelled
// channel of a 3-D set, a float32 copy of the channel's block or a reference to it, named after
// the label (made distinct with a numeric suffix) and described by the source's attributes. Each
// set is complete, and let go, before the next is made: a file of many channels then never holds
// more than one of them open.
#include "callables.h"
#include "channel_split.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ostrana::data_modifier {

namespace {

using ull = unsigned long long;

// The names a channel's label makes that are taken are told one by one up to this many, then in
// one line: many channels of one label would otherwise log a number of lines that grows with the
// square of their count.
constexpr std::uint64_t clashes_told = 3;

// A name is taken by any link of the destination, a set, a group or a link that leads nowhere:
// creating a set there would fail. A destination that held no link when the run began is not
// asked: only the run's own sets can take a name there.
class destination_names
{
public:
    destination_names(const engine_session& session, group_handle destination)
        : session_(session), destination_(destination),
          start_(session.members(destination, plugins::member_kinds::sets)),
          leading_nowhere_(start_.others.begin(), start_.others.end())
    {
    }

    bool taken(const std::string& name) const
    {
        if (start_.holds_nothing())
            return made_.contains(name);
        return session_.has_set(destination_, name) || session_.has_group(destination_, name) ||
               leading_nowhere_.contains(name);
    }

    void made(const std::string& name)
    {
        if (start_.holds_nothing())
            made_.insert(name);
    }

private:
    const engine_session& session_;
    group_handle destination_;
    plugins::group_members start_;
    std::unordered_set<std::string> leading_nowhere_;
    std::unordered_set<std::string> made_;
};

// "ChannelTextsAttribute" and "ChannelTexts": a text attribute that each set receives after all
// the others, holding its channel's text (the empty text beyond the list); none without a name.
struct channel_texts
{
    std::string attribute;
    std::vector<std::string> texts;
};

channel_texts read_channel_texts(const engine_session& session)
{
    return {session.text("ChannelTextsAttribute"), session.texts("ChannelTexts")};
}

void write_channel_text(const engine_session& session, const channel_texts& texts, set_handle set,
                        std::uint64_t channel)
{
    if (texts.attribute.empty())
        return;
    const char* text = channel < texts.texts.size() ? texts.texts[channel].c_str() : "";
    session.sets().create_attribute_string(set, texts.attribute.c_str(), text);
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
    if (copy_data && !plan.channels.empty() && !check_source_readable(session, plan))
        return false;
    const group_handle destination = open_destination(session, plan);
    if (destination == nullptr)
        return false;

    const split_attributes split = plan.channels.empty() ? split_attributes() : read_split_attributes(session, plan);
    const channel_texts texts = read_channel_texts(session);
    std::optional<source_blocks> blocks;
    if (copy_data)
        blocks.emplace(session, plan);
    destination_names taken(session, destination);
    bool every_set_made = true;
    distinct_names names;
    for (std::size_t position = 0; position < plan.channels.size(); ++position)
    {
        const std::uint64_t channel = plan.channels[position];
        const std::string& label = plan.labels[channel];
        const distinct_names::chosen chosen = names.name(
            label, [&](const std::string& candidate) { return taken.taken(candidate); },
            [&](const std::string& candidate) {
                session.log().warning("At least 2 channels have the same label '%s', changing label to be distinct...",
                                      candidate.c_str());
            },
            clashes_told);
        const std::string& name = chosen.name;
        if (chosen.refused > clashes_told)
            session.log().warning("%llu more names made from the label '%s' are taken too: its set is named '%s'",
                                  static_cast<ull>(chosen.refused - clashes_told), label.c_str(), name.c_str());
        const set_handle set =
            make_channel_set(session, plan, destination, name, channel, blocks ? &blocks->block(position) : nullptr);
        if (!session.valid(set))
        {
            // The other channels are still made; the run then reports the failure.
            session.message("Impossible to create the set '%s' for the channel %llu of '%s'", name.c_str(),
                            static_cast<ull>(channel), plan.source_path.c_str());
            every_set_made = false;
            session.release(set);
            continue;
        }
        taken.made(name);
        describe_channel_set(session, plan, set, channel);
        session.sets().create_attribute_string(set, "DisplayName", label.c_str());
        write_split_attributes(session, split, set, channel);
        write_channel_text(session, texts, set, channel);
        session.release(set);
    }
    if (plan.copy_to_group)
        copy_source_attributes_to_group(session, plan, destination);
    write_sample_count(session, plan, destination);
    write_extra_group_attributes(session, plan, destination);
    if (blocks && !blocks->complete())
        return session.fail("The set '%s' could not be read as float32 values; some sets hold zeros",
                            plan.source_path.c_str());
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
        session.declare("ChannelTextsAttribute: string", false);
        session.declare("ChannelTexts: list(string)", false);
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
