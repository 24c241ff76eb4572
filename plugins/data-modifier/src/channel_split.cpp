// Steps shared by the splitting callables.
#include "channel_split.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace ostrana::data_modifier {

namespace {

using ull = unsigned long long;
using ll = long long;

// Bytes of one element as the engine lays values out, by element type code; 0 for no element type.
std::size_t element_size(std::uint8_t type)
{
    // Texts are laid out as pointers, so their element is as wide as a char*. Callers use the
    // result in two ways: 0 marks a type that cannot be split, and any other size is the step from
    // one channel's value to the next.
    switch (type)
    {
    case OSTRANA_ELEMENT_BOOLEAN:
    case OSTRANA_ELEMENT_INT8:
    case OSTRANA_ELEMENT_UINT8: return 1;
    case OSTRANA_ELEMENT_INT16:
    case OSTRANA_ELEMENT_UINT16: return 2;
    case OSTRANA_ELEMENT_INT32:
    case OSTRANA_ELEMENT_UINT32:
    case OSTRANA_ELEMENT_FLOAT32: return 4;
    case OSTRANA_ELEMENT_INT64:
    case OSTRANA_ELEMENT_UINT64:
    case OSTRANA_ELEMENT_FLOAT64: return 8;
    case OSTRANA_ELEMENT_STRING: return sizeof(char*);
    default: return 0;
    }
}

} // namespace

void declare_channel_split_properties(const engine_session& session, const char* channel_filter_declaration)
{
    // The names before the colons are looked up again by the read functions below and must stay
    // the same in both places. The channel filter is the one declaration passed in, so each caller
    // can word its own.
    session.declare("SourceSet: string", true);
    session.declare("SourceLabels: string = \"Labels\"", false);
    session.declare("SourceAttributes: list(string) = [\"SampleRate\", \"StartTime\"]", false);
    session.declare("SourceAttributesSplit: list(string) = [\"Units\", \"Unit\"]", false);
    session.declare("DestinationGroup: string", true);
    session.declare("Stride: integer = 1", false);
    session.declare("Length: integer = 1", false);
    session.declare(channel_filter_declaration, false);
    session.declare("IndexSets: boolean = true", false);
    session.declare("IndexSetsAttribute: string = \"RelativeSetIndex\"", false);
    session.declare("CopySourceAttributesToDestinationGroup: boolean = true", false);
    session.declare("ExtraGroupAttributes: list(string)", false);
}

// Fills the plan step by step and stops at the first bad argument, leaving the later fields
// untouched, so a plan is usable only after a true result. The source set has to be retrieved
// first, because the extents and labels are read from it. Channels, stride, length and the
// attribute split are filled in elsewhere.
bool read_split_arguments(const engine_session& session, bool labels_required, split_plan& plan)
{
    plan.source_path = session.text("SourceSet");
    if (plan.source_path.empty())
        return session.fail("No '%s' argument found", "SourceSet");
    plan.source = session.retrieve_set(session.root(), plan.source_path);
    if (!session.valid(plan.source))
        return session.fail("No source set '%s' found", plan.source_path.c_str());

    const std::vector<std::int64_t> extents = session.shape(plan.source);
    if (extents.size() != 3)
        return session.fail("Only sets with 3 dimensions are supported");
    // A set of references to blocks of different extents reports -1 for them: no block of it
    // could be cut the same way for every channel.
    if (extents[0] < 0 || extents[1] < 0 || extents[2] < 0)
        return session.fail("The source set '%s' has no fixed extents (%lld, %lld, %lld)", plan.source_path.c_str(),
                            static_cast<ll>(extents[0]), static_cast<ll>(extents[1]), static_cast<ll>(extents[2]));
    plan.components = extents[0];
    plan.channel_extent = extents[1];
    plan.samples = extents[2];

    const std::string labels_name = session.text("SourceLabels");
    if (labels_name.empty())
        return session.fail("No '%s' argument found", "SourceLabels");
    // When labels are optional and the attribute is absent, plan.labels stays as it was and
    // reading goes on.
    if (session.has_attribute(plan.source, labels_name))
        plan.labels = session.attribute_texts(plan.source, labels_name);
    else if (labels_required)
        return session.fail("No attribute '%s' found in the source set", labels_name.c_str());

    plan.source_attributes = session.texts("SourceAttributes");
    // An empty list is refused, so a user cannot switch off the copying of source attributes by
    // passing [].
    if (plan.source_attributes.empty())
        return session.fail("No '%s' argument found", "SourceAttributes");

    plan.index_sets = session.boolean("IndexSets");
    plan.index_attribute = session.text("IndexSetsAttribute");
    if (plan.index_attribute.empty())
        return session.fail("Empty '%s' argument", "IndexSetsAttribute");

    plan.copy_to_group = session.boolean("CopySourceAttributesToDestinationGroup");
    plan.destination_path = session.text("DestinationGroup");
    if (plan.destination_path.empty())
        return session.fail("No '%s' argument found", "DestinationGroup");

    plan.extra_group_attributes = session.texts("ExtraGroupAttributes");
    // An even length lets write_extra_group_attributes walk the list two at a time; an empty list
    // passes.
    if (plan.extra_group_attributes.size() % 2 != 0)
        return session.fail(
            "Extra attributes must be pairs of 'name'/'value', and thus have a multiple of 2 elements");
    return true;
}

bool source_holds_references(const engine_session& session, set_handle set)
{
    // A set of values leaves the handle alone; a set of references hands out its first one.
    ostrana::data_selection_contextualized* first_reference = nullptr;
    // One reference is enough to tell the two kinds of set apart. The handle, not the call's
    // result, carries the answer, so it must start as null.
    session.sets().read_set_references(set, &first_reference, 1);
    // The answer is taken before the release, since the reference serves only as a probe and is
    // given up here.
    const bool holds = first_reference != nullptr;
    session.release(first_reference);
    return holds;
}

// True means refused, the opposite of the read and check functions around it, where true means go
// on.
bool refuse_source_of_references(const engine_session& session, const split_plan& plan)
{
    if (!source_holds_references(session, plan.source))
        return false;
    session.message("The source set '%s' holds region references, and a reference cannot designate part of them; "
                    "copy its channels with 'zandok.data-modifier.split-set' instead",
                    plan.source_path.c_str());
    return true;
}

bool read_attribute_split(const engine_session& session, split_plan& plan)
{
    const std::vector<std::string> pairs = session.texts("SourceAttributesSplit");
    // make_attribute_split_map expects whole pairs, so an odd list is turned away before it is
    // built.
    if (pairs.size() % 2 != 0)
        return session.fail("The '%s' argument is ill-formed", "SourceAttributesSplit");
    // Sources that the set lacks are dropped here, so read_split_attributes only meets names that
    // were found. With the pair ("Units", "Unit"), a set that has "Units" gets its values spread
    // over the new sets as "Unit".
    plan.attribute_split = make_attribute_split_map(
        pairs, [&](const std::string& name) { return session.has_attribute(plan.source, name); });
    return true;
}

bool read_channel_block(const engine_session& session, split_plan& plan)
{
    const std::int64_t stride = session.integer("Stride");
    if (stride < 1)
        return session.fail("Invalid stride");
    const std::int64_t length = session.integer("Length");
    // A length of 0 is accepted and gives empty blocks; source_blocks::block and make_channel_set
    // both have a path for them. Both casts below rely on the negative values having been refused.
    if (length < 0)
        return session.fail("Invalid offset");
    plan.stride = static_cast<std::uint64_t>(stride);
    plan.length = static_cast<std::uint64_t>(length);
    return true;
}

// Needs the channels, labels, stride and length in place. Once it has returned true, the later
// steps compute channel * stride and offset + length without checking for overflow or for the end
// of the axis, so neither the channels nor the block sizes may change afterwards.
bool check_channels(const engine_session& session, split_plan& plan)
{
    std::vector<std::uint64_t> kept;
    kept.reserve(plan.channels.size());
    for (const std::uint64_t channel : plan.channels)
    {
        // The index is not checked: every channel in the plan must be below the number of labels,
        // a bound that usable_channels gives.
        const std::string& label = plan.labels[channel];
        if (names_a_set(label))
            kept.push_back(channel);
        else
            session.log().warning("The channel %llu of '%s' is not split: its label '%s' cannot name a set (a set "
                                  "name is not empty, not '.' and holds no '/')",
                                  static_cast<ull>(channel), plan.source_path.c_str(), label.c_str());
    }
    // Unusable labels go before the range check, so a channel that is skipped anyway cannot fail
    // the run with its block.
    plan.channels = std::move(kept);

    const auto extent = static_cast<std::uint64_t>(plan.channel_extent);
    // With an extent of 10, stride 2 and length 3, channel 3 covers [6, 9) and fits, while channel
    // 4 covers [8, 11) and is reported with the end 11.
    const std::optional<std::uint64_t> past = first_block_past_end(plan.channels, plan.stride, plan.length, extent);
    if (!past)
        return true;
    const std::optional<channel_block> block = block_of(*past, plan.stride, plan.length);
    // A block whose end does not fit in 64 bits has no end to print, so the largest value takes
    // its place in the message.
    const ull end = block ? block->end : std::numeric_limits<ull>::max();
    return session.fail("The channel %llu ('%s') runs past the end of the source set '%s': its block ends at %llu "
                        "but the second dimension holds %llu (Stride %llu, Length %llu); nothing was written",
                        static_cast<ull>(*past), plan.labels[*past].c_str(), plan.source_path.c_str(), end,
                        static_cast<ull>(extent), static_cast<ull>(plan.stride), static_cast<ull>(plan.length));
}

// An existing group is reused with whatever it already holds, so names for new sets can clash with
// older ones. A null result means that creation failed and that the message has been given.
group_handle open_destination(const engine_session& session, const split_plan& plan)
{
    const group_handle root = session.root();
    if (session.has_group(root, plan.destination_path))
        return session.retrieve_group(root, plan.destination_path);
    const group_handle destination = session.create_group(root, plan.destination_path);
    if (session.valid(destination))
        return destination;
    session.message("Error to create the destination group");
    return nullptr;
}

bool check_source_readable(const engine_session& session, const split_plan& plan)
{
    // A source without values has nothing to convert, and reading one value from it would be out
    // of range.
    if (plan.components == 0 || plan.channel_extent == 0 || plan.samples == 0)
        return true;
    // One value tells whether the stored values convert.
    const std::array<std::uint64_t, 6> first_value = {0, 0, 0, 1, 1, 1};
    // The region is three offsets followed by three counts, here the single value at the origin,
    // so one float is room enough. Callers must run this before they create anything, or the
    // failure message would be untrue.
    float value = 0.0f;
    if (session.typed_sets().read_set_region_v2(OSTRANA_ELEMENT_FLOAT32, plan.source, &value, first_value.data(),
                                                first_value.size()))
        return true;
    return session.fail("The set '%s' could not be read as float32 values; nothing was written",
                        plan.source_path.c_str());
}

// Whether the source holds references is asked once, at construction. If it does, each read covers
// a single block instead of a window over several channels.
source_blocks::source_blocks(const engine_session& session, const split_plan& plan)
    : session_(session), plan_(plan), by_window_(!source_holds_references(session, plan.source))
{
}

void source_blocks::read_window(std::size_t position)
{
    const auto components = static_cast<std::uint64_t>(plan_.components);
    const auto samples = static_cast<std::uint64_t>(plan_.samples);
    // The number of channel-axis slices that the window budget allows. The divisor is not zero,
    // because block returns early when there are no components or samples.
    const std::uint64_t fitting = window_values / (components * samples);
    // Offsets and blocks are in range: check_channels saw every block.
    const std::uint64_t first = plan_.channels[position] * plan_.stride;
    std::uint64_t end = first + plan_.length;
    if (by_window_)
        for (std::size_t next = position + 1; next < plan_.channels.size(); ++next)
        {
            const std::uint64_t offset = plan_.channels[next] * plan_.stride;
            // Following channels join while they start no earlier than the first and end within
            // the budget; the max lets a block larger than the budget be read whole. With fitting
            // 8, stride 2, length 2 and channels 1 to 5, the window starts at 2 and may reach 10,
            // so channels 1 to 4 share [2, 10) and channel 5 needs a new read.
            if (offset < first || offset + plan_.length > first + std::max(fitting, plan_.length))
                break;
            // The channels need not ascend, as filter texts set their order. For channels 1, 4, 2
            // in the example above the end must stay at 10 when channel 2 ends at 6.
            end = std::max(end, offset + plan_.length);
        }
    window_first_ = first;
    window_slices_ = end - first;
    window_.assign(components * window_slices_ * samples, 0.0f);
    const std::array<std::uint64_t, 6> region = {0, first, 0, components, window_slices_, samples};
    if (!session_.typed_sets().read_set_region_v2(OSTRANA_ELEMENT_FLOAT32, plan_.source, window_.data(),
                                                  region.data(), region.size()))
    {
        // A failed read may have left part of the buffer filled, so it is zeroed again. The window
        // still counts as loaded: the blocks cut from it are zeros, and complete_ records that
        // values are absent.
        std::fill(window_.begin(), window_.end(), 0.0f);
        complete_ = false;
    }
}

// Takes a position in plan.channels, not a channel number. The returned reference is to a buffer
// that the next call overwrites, so its values must be used or copied before then. Asking for
// positions in ascending order lets one read serve several calls.
const std::vector<float>& source_blocks::block(std::size_t position)
{
    const auto components = static_cast<std::uint64_t>(plan_.components);
    const auto samples = static_cast<std::uint64_t>(plan_.samples);
    const std::uint64_t offset = plan_.channels[position] * plan_.stride;
    const std::uint64_t run = plan_.length * samples; // the values of one component of the block
    block_.assign(components * run, 0.0f);
    // Covers zero components, length or samples, and has to come before read_window, which divides
    // by components * samples.
    if (block_.empty())
        return block_;
    // The loaded window serves again only if it holds the whole block; a partial overlap leads to
    // a fresh read starting at this block.
    if (window_.empty() || offset < window_first_ || offset + plan_.length > window_first_ + window_slices_)
        read_window(position);
    for (std::uint64_t c = 0; c < components; ++c)
    {
        // The window is ordered by component, then slice, then sample, so one component of the
        // block is one unbroken run. With 8 slices from 2 on, 100 samples, offset 4 and length 2,
        // component 1 starts at (8 + 2) * 100 = 1000 and its 200 values go to block_ from 200 on.
        const auto from = window_.begin() +
                          static_cast<std::ptrdiff_t>((c * window_slices_ + (offset - window_first_)) * samples);
        std::copy(from, from + static_cast<std::ptrdiff_t>(run), block_.begin() + static_cast<std::ptrdiff_t>(c * run));
    }
    return block_;
}

// A null samples pointer asks for a reference into the source, and any vector, even an empty one,
// for a set with values of its own. The handle is returned even when creation failed, so the
// caller has to check it.
set_handle make_channel_set(const engine_session& session, const split_plan& plan, group_handle destination,
                            const std::string& name, std::uint64_t channel, const std::vector<float>* samples)
{
    const std::array<std::uint64_t, 3> counts = {static_cast<std::uint64_t>(plan.components), plan.length,
                                                 static_cast<std::uint64_t>(plan.samples)};
    set_handle set = nullptr;
    if (samples == nullptr)
    {
        // In range: check_channels saw every block.
        const std::array<std::uint64_t, 3> offsets = {0, channel * plan.stride, 0};
        session.sets().create_set_reference(&set, destination, name.c_str(), counts.data(), counts.size(), plan.source,
                                            offsets.data(), offsets.size());
        return set;
    }

    const std::array<std::int64_t, 3> extents = {plan.components, static_cast<std::int64_t>(plan.length),
                                                 plan.samples};
    session.sets().create_set(&set, destination, name.c_str(), extents.data(), extents.size());
    // An empty block still gets its set, with a zero extent, but there is nothing to write into
    // it.
    if (!session.valid(set) || samples->empty())
        return set;
    const std::array<std::uint64_t, 6> whole = {0, 0, 0, counts[0], counts[1], counts[2]};
    // The write takes components * length * samples values from the vector, in the order that
    // source_blocks::block lays them out; a shorter vector would be read past its end.
    session.sets().write_set_region(set, samples->data(), whole.data(), whole.size());
    return set;
}

void describe_channel_set(const engine_session& session, const split_plan& plan, set_handle set,
                          std::uint64_t channel)
{
    for (const std::string& name : plan.source_attributes)
        session.sets().copy_attribute_set(set, plan.source, name.c_str());
    // The index is the channel's number in the source, not its place among the new sets: a filter
    // that selects channels 2 and 5 stores 2 and 5.
    if (plan.index_sets)
        session.sets().create_attribute_uint64(set, plan.index_attribute.c_str(), channel);
}

// The array's kind is fixed here from the type, before anything is read into it. In the
// initialisers the parameters hide the members of the same names, so the test on type does not
// depend on member order.
split_attribute::split_attribute(std::string destination, std::uint8_t type)
    : destination(std::move(destination)),
      type(type),
      values(type == OSTRANA_ELEMENT_STRING ? ostrana::plugins::owned_array::kind::texts
                                            : ostrana::plugins::owned_array::kind::values)
{
}

// Reads each attribute's whole array once, so that writing the channels afterwards only picks
// values from memory.
split_attributes read_split_attributes(const engine_session& session, const split_plan& plan)
{
    split_attributes attributes;
    for (const auto& [source_name, destination_name] : plan.attribute_split)
    {
        const std::uint8_t type = session.sets().attribute_base_type(plan.source, source_name.c_str());
        // A type without a known element size is stored as 0. The entry stays in the list, and
        // write_split_attributes passes over it for every channel.
        split_attribute& attribute = attributes.emplace_back(destination_name, element_size(type) > 0 ? type : 0);
        if (attribute.type == 0)
            session.message("Unknown type when trying to split an attribute");
        else
            session.typed_sets().read_attribute_array(type, plan.source, source_name.c_str(), attribute.values.get());
    }
    return attributes;
}

void write_split_attributes(const engine_session& session, const split_attributes& attributes, set_handle set,
                            std::uint64_t channel)
{
    for (const split_attribute& attribute : attributes)
    {
        // An attribute may hold fewer values than there are channels: with 4 values, channels 4
        // and up simply do not get it. The bound also keeps the pointer arithmetic below inside
        // the array.
        if (attribute.type == 0 || attribute.values->data == nullptr || channel >= attribute.values->num_elements)
            continue;
        // The data is untyped, so the position is counted in bytes: the float32 of channel 3 lies
        // 12 bytes in.
        const void* value = static_cast<const char*>(attribute.values->data) + channel * element_size(attribute.type);
        if (attribute.type == OSTRANA_ELEMENT_STRING)
        {
            // A text slot takes the text itself.
            const char* text = static_cast<char* const*>(attribute.values->data)[channel];
            // A null entry becomes an empty text, so the attribute is still created for that
            // channel.
            value = text != nullptr ? text : "";
        }
        session.typed_sets().create_attribute(attribute.type, set, attribute.destination.c_str(), value);
    }
}

void copy_source_attributes_to_group(const engine_session& session, const split_plan& plan, group_handle destination)
{
    // The destination is a group and the source a set, which is why the group table's
    // copy_attribute_set is used here and the set table's in describe_channel_set.
    for (const std::string& name : plan.source_attributes)
        session.groups().copy_attribute_set(destination, plan.source, name.c_str());
}

void write_sample_count(const engine_session& session, const split_plan& plan, group_handle destination)
{
    // The cast keeps the value, because read_split_arguments refuses negative extents.
    session.groups().create_attribute_uint64(destination, "NumSamples", static_cast<std::uint64_t>(plan.samples));
}

void write_extra_group_attributes(const engine_session& session, const split_plan& plan, group_handle destination)
{
    const std::vector<std::string>& pairs = plan.extra_group_attributes;
    // Even entries are names and odd ones values, all stored as strings. Testing i + 1 keeps the
    // access to the value within the list whatever its length.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        session.groups().create_attribute_string(destination, pairs[i].c_str(), pairs[i + 1].c_str());
}

} // namespace ostrana::data_modifier
