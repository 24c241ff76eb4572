// "org.c3d.forceplate-detect": one force platform of the metadata as a platform group.
#include "callable_support.h"
#include "callables.h"
#include "force_platform.h"
#include "layout.h"
#include "parameters.h"
#include "stored_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace c3d {
namespace {

// Computes one force platform's wrench and geometry from stored metadata and analog channels, and
// writes them as a group. run_forceplate_detect checks the platform's index and type, lets
// platform_sets resolve its channels, reads them, and passes them to the geometry functions. The
// destination is created only once the input has passed its checks and the results exist, so a
// refused platform leaves no partly filled group. Numbers from the metadata arrive as doubles;
// this conversion turns NaN and values beyond 32 bits into 0, which is neither a known type nor a
// channel number and is refused later.
std::int32_t as_int(double value)
{
    return value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<std::int32_t>(value) : 0;
}

// Keeps a set's handle beside its identity, so a position found through the identities leads back
// to the set.
struct channel_set
{
    channel_identity identity;
    set_handle set = nullptr;
};

// The sets of the source group in channel order (ascending "RelativeSetIndex", those without one
// last, each in name order), each with what the platform channels find it by.
std::vector<channel_set> channel_sets(engine& e, group_handle source)
{
    // The first member is the sort key, dropped again once the order is settled.
    std::vector<std::pair<std::optional<double>, channel_set>> found;
    for (const auto& name : e.set_names(source))
    {
        channel_set c;
        c.set = e.find_set(source, name);
        if (c.set == nullptr)
            continue;
        c.identity = {name, e.text(c.set, names::original_name)};
        // The order matters only between channels of one original name.
        const auto index = c.identity.original_name ? e.number(c.set, "RelativeSetIndex") : std::nullopt;
        found.emplace_back(index, std::move(c));
    }
    // Sets with an index come first, ascending; equal or missing indexes keep the order of
    // set_names because the sort is stable. Indexes none, 2, 0 end as 0, 2, none. When the first
    // test passes, both sides have a value or both lack one, so reading b's is valid after
    // checking a's.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value())
            return a.first.has_value();
        return a.first.has_value() && *a.first < *b.first;
    });
    std::vector<channel_set> out;
    out.reserve(found.size());
    for (auto& [index, c] : found)
        out.push_back(std::move(c));
    return out;
}

// The sets of the platform's channels, one per channel its type uses (needed), in CHANNEL's order:
// those the caller names in "ChannelSets" (the Python module finds them once for every platform),
// else those the numbers of CHANNEL name, found among every set of the source group.
std::vector<set_handle> platform_sets(engine& e, arguments& a, group_handle source, const std::string& source_path,
                                      group_handle analog, const std::vector<double>& numbers, std::int64_t index,
                                      int needed)
{
    // Messages count platforms from 1, while index counts from 0.
    const std::string platform = "force platform " + std::to_string(index + 1);
    std::vector<set_handle> sets;
    // Names given by the caller win outright: neither CHANNEL's numbers nor the labels are
    // consulted then.
    if (const std::vector<std::string> given = a.texts("ChannelSets"); !given.empty())
    {
        // Names beyond the needed count are ignored; too few are an error.
        if (given.size() < static_cast<std::size_t>(needed))
            throw failure("ChannelSets names " + std::to_string(given.size()) + " channels for " + platform +
                          ", whose type uses " + std::to_string(needed));
        for (int k = 0; k < needed; ++k)
        {
            set_handle set = e.find_set(source, given[static_cast<std::size_t>(k)]);
            if (set == nullptr)
                throw failure("No analog channel '" + given[static_cast<std::size_t>(k)] + "' in '" + source_path +
                              "' for " + platform);
            sets.push_back(set);
        }
        return sets;
    }
    // Without an ANALOG group the labels are empty, so a channel number of 1 or more fails below
    // as not listed.
    const auto labels = analog != nullptr ? stored_texts(e, analog, "LABELS") : std::vector<std::string>{};
    // One name per label in the same order, so a channel number indexes both lists.
    const auto set_names = channel_set_names(labels);
    const auto channels = channel_sets(e, source);
    std::vector<channel_identity> identities;
    identities.reserve(channels.size());
    for (const auto& c : channels)
        identities.push_back(c.identity);
    // Finding a channel by its present name is allowed only where the source group lacks the
    // attribute. With it, a channel without an original name was added after the read and must not
    // stand in for a removed one.
    const platform_channel_index found(identities, !e.has_attribute(source, names::keeps_original_names));
    for (int k = 0; k < needed; ++k)
    {
        // A fraction is cut off, so 3.7 reads as channel 3; an unusable value becomes 0 and is
        // refused next.
        const std::int32_t number = as_int(numbers[static_cast<std::size_t>(k)]);
        // An export writes 0 for an entry whose channel it did not write.
        if (number < 1)
            throw failure("Force platform " + std::to_string(index + 1) + " has no analog channel at entry " +
                          std::to_string(k + 1) + " of FORCE_PLATFORM:CHANNEL (the entry holds " +
                          std::to_string(number) + ")");
        // The lookup would also fail for such a number, but testing here gives a message of its
        // own and lets the later one index labels.
        if (static_cast<std::size_t>(number) > labels.size())
            throw failure("Force platform " + std::to_string(index + 1) + " names the analog channel " +
                          std::to_string(number) + ", which ANALOG:LABELS does not list");
        // Only the channel the read made for the entry: a removed one is not replaced by another
        // of its label.
        const auto position = found.find(set_names, number);
        if (!position)
            throw failure("No analog channel '" + labels[static_cast<std::size_t>(number - 1)] + "' in '" +
                          source_path + "' for " + platform);
        // The identities were copied in the order of channels, so the position holds for both.
        sets.push_back(channels[*position].set);
    }
    return sets;
}

// Platform p's block of n values of a stored FORCE_PLATFORM parameter.
std::vector<double> block_of(engine& e, group_handle platforms, const char* name, std::size_t p, std::size_t n)
{
    std::vector<double> values;
    dimensions dims;
    if (!stored_values(e, platforms, name, values, dims))
        throw failure(std::string("No parameter FORCE_PLATFORM:") + name);
    // Platform 1 with blocks of 12 needs 24 values and gets those at 12 to 23. Blocks of earlier
    // platforms must be present even though they are not used.
    if (values.size() < (p + 1) * n)
        throw failure(std::string("FORCE_PLATFORM:") + name + " holds too few values for platform " + std::to_string(p + 1));
    return {values.begin() + static_cast<std::ptrdiff_t>(p * n), values.begin() + static_cast<std::ptrdiff_t>((p + 1) * n)};
}

} // namespace

void declare_forceplate_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call)
{
    guarded(context, call, [&] {
        // The names must match those that run_forceplate_detect and platform_sets ask for. The
        // entries marked true have no default value.
        declare(context, call,
                {{"SourceGroup: string = 'Format/Data/AnalogsExport'", false},
                 {"MetadataSourceGroup: string = ''", false},
                 {"DestinationGroup: string", true},
                 {"ForceplateIndex: integer", true},
                 {"ChannelSets: list(string) = []", false}});
        return true;
    });
}

bool run_forceplate_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function call)
{
    return guarded(context, call, [&] {
        engine e(context, call);
        arguments a(context, call);
        const std::string source_path = a.text("SourceGroup");
        const std::string metadata_path = a.text("MetadataSourceGroup");
        const std::string destination_path = a.text("DestinationGroup");
        const std::int64_t index = a.integer("ForceplateIndex");
        group_handle source = e.find_group(source_path);
        if (source == nullptr)
            throw failure("No source group '" + source_path + "'");
        // An empty path stands for the default metadata group. A missing metadata group is not
        // reported by itself: it leaves platforms null and fails as a missing FORCE_PLATFORM.
        group_handle metadata = e.find_group(metadata_path.empty() ? std::string(names::metadata_path) : metadata_path);
        group_handle platforms = metadata != nullptr ? e.find_group(metadata, "FORCE_PLATFORM") : nullptr;
        group_handle analog = metadata != nullptr ? e.find_group(metadata, "ANALOG") : nullptr;
        if (platforms == nullptr)
            throw failure("No FORCE_PLATFORM group in the metadata");
        const auto used = stored_numbers(e, platforms, "USED");
        // A missing USED counts as no platforms, so every index is refused.
        const double count = used.empty() ? 0.0 : used.front();
        // The index counts from 0: with USED = 2, only 0 and 1 pass. The negated comparison also
        // refuses a NaN count, and the message replaces such a count or a negative one by 0 before
        // converting it.
        if (index < 0 || !(static_cast<double>(index) < count))
            throw failure("No force platform " + std::to_string(index) + " (FORCE_PLATFORM:USED is " +
                          std::to_string(static_cast<long long>(count > 0 ? count : 0)) + ")");
        const auto p = static_cast<std::size_t>(index);
        const int type = as_int(block_of(e, platforms, "TYPE", p, 1).front());
        const int needed = channels_of_type(type);
        // Also catches a type that as_int turned into 0.
        if (needed == 0)
            throw failure("Force platform " + std::to_string(index + 1) + " has the type " + std::to_string(type) +
                          ", which is not 1 to 4");

        // CHANNEL (channels per platform, platforms): the first dimension is the platform's block.
        std::vector<double> channel_values;
        dimensions channel_dims;
        if (!stored_values(e, platforms, "CHANNEL", channel_values, channel_dims) || channel_dims.empty())
            throw failure("No parameter FORCE_PLATFORM:CHANNEL");
        // The block length comes from the file, not from the type, because platforms of different
        // types share one table. With dimensions {8, 2}, platform 1 owns values 8 to 15, and a
        // type 2 platform uses 8 to 13 of them.
        const auto rows = static_cast<std::size_t>(channel_dims.front());
        if (rows < static_cast<std::size_t>(needed) || channel_values.size() < (p + 1) * rows)
            throw failure("FORCE_PLATFORM:CHANNEL names too few channels for platform " + std::to_string(index + 1));

        const std::vector<double> numbers(channel_values.begin() + static_cast<std::ptrdiff_t>(p * rows),
                                          channel_values.begin() + static_cast<std::ptrdiff_t>((p + 1) * rows));
        const std::vector<set_handle> sets = platform_sets(e, a, source, source_path, analog, numbers, index, needed);
        std::vector<std::vector<float>> signals;
        for (set_handle set : sets)
        {
            signals.push_back(e.read_all(set));
            // wrench_of takes the sample count from the first signal and indexes the others with
            // it, so a shorter one would be read past its end.
            if (signals.back().size() != signals.front().size())
                throw failure("The channels of force platform " + std::to_string(index + 1) +
                              " have different sample counts");
        }
        // There is at least one set, since every known type needs 6 or 8 channels.
        set_handle first = sets.front();

        // The 12 values fill platform_corners exactly, three coordinates per corner.
        const auto corners_block = block_of(e, platforms, "CORNERS", p, 12);
        const auto origin_block = block_of(e, platforms, "ORIGIN", p, 3);
        platform_corners corners{};
        std::copy(corners_block.begin(), corners_block.end(), corners.begin());
        // The sign is mended before either use, so the frame and the wrench refer to the same
        // origin.
        const vector3 origin = mended_origin({origin_block[0], origin_block[1], origin_block[2]}, type);
        const auto frame = frame_of(corners, origin, type);
        if (!frame)
            throw failure("The corners of force platform " + std::to_string(index + 1) + " span no plane");
        // Stays zero for the other types, which do not read it.
        std::array<double, 36> calibration{};
        if (type == 4)
        {
            const auto cal = block_of(e, platforms, "CAL_MATRIX", p, 36);
            // The file keeps the matrix by columns.
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c)
                    calibration[static_cast<std::size_t>(6 * r + c)] = cal[static_cast<std::size_t>(r + 6 * c)];
        }
        const platform_wrench wrench = wrench_of(type, signals, origin, calibration);

        const auto n = static_cast<std::int64_t>(signals.front().size());
        group_handle destination = e.create_group(e.root(), destination_path);
        // The wrench's component runs already have this layout: n values of x, then of y, then of
        // z. Resizing lets a repeated run into the same destination cope with another sample
        // count.
        set_handle force = e.create_or_resize_set(destination, "F_HO^LCS", OSTRANA_ELEMENT_FLOAT32, {3, 1, n});
        e.write(force, wrench.force.data(), {0, 0, 0}, {3, 1, n});
        set_handle moment = e.create_or_resize_set(destination, "M_HO^LCS", OSTRANA_ELEMENT_FLOAT32, {3, 1, n});
        e.write(moment, wrench.moment.data(), {0, 0, 0}, {3, 1, n});
        // The geometry is narrowed from double to float only here, after all computing is done.
        e.put_values(destination, "p_SO^LCS",
                     std::vector<float>(frame->surface_origin.begin(), frame->surface_origin.end()), {3});
        e.put_values(destination, "T_LCS", std::vector<float>(frame->transform.begin(), frame->transform.end()), {4, 4});
        std::vector<float> rows_of_corners(12);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                rows_of_corners[static_cast<std::size_t>(4 * i + k)] = static_cast<float>(corners[static_cast<std::size_t>(3 * k + i)]);
        e.put_values(destination, "Corners", rows_of_corners, {3, 4});
        e.put(destination, "Type", static_cast<std::int32_t>(type));
        // The channels' time base, or their group's.
        auto inherited = [&](const char* name) {
            auto value = e.number(first, name);
            if (!value)
                value = e.number(source, name);
            return value.value_or(0.0);
        };
        e.put(destination, "SampleRate", inherited("SampleRate"));
        e.put(destination, "StartTime", inherited("StartTime"));
        // The count after reading, equal for all channels by the check above.
        e.put(destination, "NumSamples", static_cast<std::uint64_t>(n));
        return true;
    });
}

} // namespace c3d
