// Which analog channel a FORCE_PLATFORM:CHANNEL number names once channels were removed, relabelled
// or appended: the one the read made for that ANALOG:LABELS entry, never another of its label. The
// rule itself, then the platform detection and the export through the host on an acquisition laid
// out and edited as the Python module does it.
#include "acquisition_layout.h"
#include "c3d_fixture.h"
#include "force_platform.h"

#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

TEST(C3dPlatformChannels, SetNamesAreTheNamesTheReadGivesTheLabels)
{
    const std::pair<strings, strings> cases[] = {
        {{"FX1", "FY1", "FZ1"}, {"FX1", "FY1", "FZ1"}},
        // Repeated labels, and a label that is the name a repeat would take.
        {{"Fz", "Fz", "Mx", "Fz", "Fz_1"}, {"Fz", "Fz_1", "Mx", "Fz_2", "Fz_1_1"}},
        // A blank label is named after its channel number, as the import names it.
        {{"A", "", "A", ""}, {"A", "uname*2", "A_1", "uname*4"}},
        {{}, {}},
    };
    for (const auto& [labels, names] : cases)
        EXPECT_EQ(c3d::channel_set_names(labels), names) << ::testing::PrintToString(labels);
}

TEST(C3dPlatformChannels, AnEntryFindsTheChannelTheReadMadeForItOrNone)
{
    struct entry_case
    {
        const char* what;
        strings labels;
        std::int64_t number;
        std::vector<c3d::channel_identity> channels;
        std::optional<std::size_t> position;
    };
    const strings abc = {"A", "B", "C"};
    // Two platforms' channels sharing a label: the read names the second F "F_1".
    const strings repeated = {"F", "F"};
    const entry_case cases[] = {
        {"as read", abc, 2, {{"A", {}}, {"B", {}}, {"C", {}}}, 1},
        {"a channel before it removed", abc, 2, {{"B", {}}, {"C", {}}}, 0},
        {"the channel itself removed", abc, 2, {{"A", {}}, {"C", {}}}, std::nullopt},
        {"the first of its label removed: the second is not the first's", repeated, 1, {{"F_1", {}}}, std::nullopt},
        {"the first of its label removed: the second is still found", repeated, 2, {{"F_1", {}}}, 0},
        {"relabelled", abc, 2, {{"A", {}}, {"Fx", "B"}, {"C", {}}}, 1},
        {"relabelled twice", abc, 2, {{"Fy", "B"}}, 0},
        {"another relabelled onto its name after it was removed", abc, 2, {{"A", {}}, {"B", "C"}}, std::nullopt},
        {"the one relabelled onto a removed one's name is still itself", abc, 3, {{"A", {}}, {"B", "C"}}, 1},
        // The relabelled channel is the entry's; one appended under its old name is not.
        {"a set of its name beside it", abc, 2, {{"B", {}}, {"Fx", "B"}}, 1},
        {"appended under the name of a removed one", abc, 2, {{"A", {}}, {"C", {}}, {"B", {}}}, 2},
        // Two channels of one original name (one appended after the read, then relabelled, by
        // another writer than the module): the first in channel order is the entry's.
        {"two of its original name", abc, 2, {{"A", {}}, {"Fx", "B"}, {"C", {}}, {"Fx_filtered", "B"}}, 1},
        {"number 0", abc, 0, {{"A", {}}}, std::nullopt},
        {"beyond ANALOG:LABELS", abc, 4, {{"A", {}}, {"B", {}}, {"C", {}}, {"D", {}}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c3d::platform_channel_index(c.channels, true).find(c3d::channel_set_names(c.labels), c.number),
                  c.position)
            << c.what;
}

TEST(C3dPlatformChannels, WhereTheReadKeptItsChannelsNamesAChannelMadeLaterIsNoEntrys)
{
    struct entry_case
    {
        const char* what;
        std::vector<c3d::channel_identity> channels;
        std::optional<std::size_t> position;
    };
    const strings abc = {"A", "B", "C"};
    const entry_case cases[] = {
        {"as read", {{"A", "A"}, {"B", "B"}, {"C", "C"}}, 1},
        {"relabelled", {{"A", "A"}, {"Fx", "B"}}, 1},
        {"appended under the name of a removed one", {{"A", "A"}, {"C", "C"}, {"B", {}}}, std::nullopt},
        // The read's B relabelled, a copy appended as B, then the read's removed.
        {"appended under a relabelled one's name, that one removed", {{"A", "A"}, {"B", {}}}, std::nullopt},
        {"appended under a relabelled one's name", {{"Fx", "B"}, {"B", {}}}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c3d::platform_channel_index(c.channels, false).find(c3d::channel_set_names(abc), 2), c.position)
            << c.what;
}

// ---- Through the host -------------------------------------------------------------------------

// Two type-2 platforms whose channels share their labels (the read names the second platform's
// "FX_1", ...), between two other channels. Sample s of channel n (from 1) is 100 n + s.
const strings two_platform_labels = {"CH1", "FX", "FY", "FZ", "MX", "MY", "MZ",
                                     "FX", "FY", "FZ", "MX", "MY", "MZ", "CH14"};
constexpr int frames = 3;

std::vector<char> two_platform_file()
{
    const auto channels = static_cast<std::uint16_t>(two_platform_labels.size());
    c3d_testing::c3d_builder b = c3d_testing::plain_file(84, 1, channels, 1, frames);
    b.texts(2, "LABELS", two_platform_labels, 4);
    b.group(3, "FORCE_PLATFORM");
    b.integers(3, "USED", {2}, {});
    b.integers(3, "TYPE", {2, 2}, {2});
    b.integers(3, "CHANNEL", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {6, 2});
    std::vector<float> corners;
    for (float x0 : {0.0F, 600.0F})
        for (float corner : {x0 + 500, 600.0F, 0.0F, x0, 600.0F, 0.0F, x0, 0.0F, 0.0F, x0 + 500, 0.0F, 0.0F})
            corners.push_back(corner);
    b.reals(3, "CORNERS", corners, {3, 4, 2});
    b.reals(3, "ORIGIN", {0, 0, -35, 0, 0, -35}, {3, 2});
    for (int s = 0; s < frames; ++s)
    {
        std::vector<double> frame{1, 2, 3, 0};
        for (std::uint16_t n = 1; n <= channels; ++n)
            frame.push_back(100.0 * n + s);
        b.frames.push_back(frame);
    }
    return b.build();
}

// The Python module's edits of analog channels, on the store.
void remove_analog(ostrana::data_group root, const std::string& name)
{
    ostrana::data_group analogs = root.retrieve_group("Format/Data/AnalogsExport");
    std::int64_t removed = 0;
    analogs.retrieve_set(name).retrieve_attribute("RelativeSetIndex").read(removed);
    analogs.delete_set(name);
    for (const auto& other : analogs.list_set_children_name())
    {
        ostrana::data_attribute index = analogs.retrieve_set(other).retrieve_attribute("RelativeSetIndex");
        std::int64_t value = 0;
        index.read(value);
        if (value > removed)
            index.write(value - 1);
    }
}

// Whether a channel of the group other than `name` keeps `original` as its original name.
bool original_name_taken(const ostrana::data_group& analogs, const std::string& name, const std::string& original)
{
    for (const auto& other : analogs.list_set_children_name())
    {
        if (other == name)
            continue;
        const ostrana::data_set channel = analogs.retrieve_set(other);
        if (!channel.exists_attribute("OriginalName"))
            continue;
        std::string kept;
        channel.retrieve_attribute("OriginalName").read(kept);
        if (kept == original)
            return true;
    }
    return false;
}

// A channel appended after the read: the next index, samples 9900 + s.
void append_analog(ostrana::data_group root, const std::string& name)
{
    ostrana::data_group analogs = root.retrieve_group("Format/Data/AnalogsExport");
    const auto count = static_cast<std::int32_t>(analogs.list_set_children_name().size());
    ostrana::data_set channel = analogs.create_set(name, ostrana::data_shape{1, 1, frames}, ostrana::dt_float32);
    std::vector<float> samples;
    for (int s = 0; s < frames; ++s)
        samples.push_back(9900.0F + static_cast<float>(s));
    channel.select(channel.shape(false), false).write_values(samples);
    c3d_testing::put_text(channel, "Label", name);
    c3d_testing::put_scalar(channel, "RelativeSetIndex", ostrana::dt_int32, count);
}

// A relabel moves the channel into a new set with its attributes ("OriginalName" among them). In a
// store whose read kept no names, the new set keeps the name the channel had first unless another
// channel keeps that name already (one appended after the read under a platform channel's former
// name is not the platform's).
void relabel_analog(ostrana::data_group root, const std::string& name, const std::string& label)
{
    ostrana::data_group analogs = root.retrieve_group("Format/Data/AnalogsExport");
    const ostrana::data_set old = analogs.retrieve_set(name);
    std::vector<float> samples;
    old.read_values(samples);
    ostrana::data_set moved = analogs.create_set(label, old.shape(false), ostrana::dt_float32);
    moved.select(moved.shape(false), false).write_values(samples);
    for (const auto& attribute : old.list_attributes_name())
        moved.copy_attribute(old.retrieve_attribute(attribute));
    moved.retrieve_attribute("Label").write(label);
    if (!old.exists_attribute("OriginalName") && !analogs.exists_attribute("KeepsOriginalNames") &&
        !original_name_taken(analogs, name, name))
        c3d_testing::put_text(moved, "OriginalName", name);
    analogs.delete_set(name);
}

// The first platform's FX relabelled "Fx_left", then a filtered copy appended under its former
// name (and relabelled "FX_filtered").
void copy_under_former_name(ostrana::data_group root, bool relabelled = true)
{
    relabel_analog(root, "FX", "Fx_left");
    append_analog(root, "FX");
    if (relabelled)
        relabel_analog(root, "FX", "FX_filtered");
}

// A store as earlier versions read it: no channel keeps the name the read gave it.
void as_read_by_earlier_versions(ostrana::data_group root)
{
    ostrana::data_group analogs = root.retrieve_group("Format/Data/AnalogsExport");
    analogs.delete_attribute("KeepsOriginalNames");
    for (const auto& name : analogs.list_set_children_name())
        analogs.retrieve_set(name).delete_attribute("OriginalName");
}

struct edit_case
{
    const char* name;
    std::function<void(ostrana::data_group)> edit;
    // The analog channel numbers (from 1) of the platforms' force channels FX, FY, FZ as the read
    // numbered them, 0 where the platform lost one; and FORCE_PLATFORM:CHANNEL as written, platform
    // after platform.
    std::vector<std::vector<int>> forces;
    std::vector<int> written;
    std::string warning;
};

// Cases are named by their name in test names and messages.
void PrintTo(const edit_case& c, std::ostream* out)
{
    *out << c.name;
}

const edit_case edit_cases[] = {
    {"AChannelBeforeThePlatformsRemoved", [](ostrana::data_group r) { remove_analog(r, "CH1"); },
     {{2, 3, 4}, {8, 9, 10}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ""},
    // The second platform's FZ is not handed to the first.
    {"TheFirstPlatformsFzRemoved",
     [](ostrana::data_group r) { remove_analog(r, "FZ"); }, {{2, 3, 0}, {8, 9, 10}},
     {2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     "Entry 3 of FORCE_PLATFORM:CHANNEL for platform 1 names the analog channel 4 ('FZ'), which is not written"},
    {"TheSecondPlatformsFxRelabelled", [](ostrana::data_group r) { relabel_analog(r, "FX_1", "Fx2"); },
     {{2, 3, 4}, {8, 9, 10}}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, ""},
    {"AChannelRelabelledOntoTheNameOfARemovedPlatformChannel",
     [](ostrana::data_group r) {
         remove_analog(r, "FZ");
         relabel_analog(r, "CH14", "FZ");
     },
     {{2, 3, 0}, {8, 9, 10}}, {2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     "Entry 3 of FORCE_PLATFORM:CHANNEL for platform 1 names the analog channel 4 ('FZ'), which is not written"},
    // A filtered copy appended under the first platform's FX after that was relabelled, then
    // relabelled itself: the platform keeps its own FX.
    {"AChannelAppendedUnderARelabelledPlatformChannelsFormerName",
     [](ostrana::data_group r) { copy_under_former_name(r); }, {{2, 3, 4}, {8, 9, 10}},
     {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, ""},
    // ... and never takes its place once it is removed.
    {"TheRelabelledPlatformChannelRemovedAfterACopyUnderItsFormerName",
     [](ostrana::data_group r) {
         copy_under_former_name(r);
         remove_analog(r, "Fx_left");
     },
     {{0, 3, 4}, {8, 9, 10}}, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     "Entry 1 of FORCE_PLATFORM:CHANNEL for platform 1 names the analog channel 2 ('FX'), which is not written"},
    // ... nor while it keeps that name, relabelled afterwards or not.
    {"TheRelabelledPlatformChannelRemovedWhileACopyHoldsItsFormerName",
     [](ostrana::data_group r) {
         copy_under_former_name(r, false);
         remove_analog(r, "Fx_left");
     },
     {{0, 3, 4}, {8, 9, 10}}, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     "Entry 1 of FORCE_PLATFORM:CHANNEL for platform 1 names the analog channel 2 ('FX'), which is not written"},
    {"TheCopyRelabelledAfterThePlatformChannelWasRemoved",
     [](ostrana::data_group r) {
         copy_under_former_name(r, false);
         remove_analog(r, "Fx_left");
         relabel_analog(r, "FX", "FX_filtered");
     },
     {{0, 3, 4}, {8, 9, 10}}, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     "Entry 1 of FORCE_PLATFORM:CHANNEL for platform 1 names the analog channel 2 ('FX'), which is not written"},
    // A channel appended under a removed platform channel's name is not the platform's either.
    {"AChannelAppendedUnderARemovedPlatformChannelsName",
     [](ostrana::data_group r) {
         remove_analog(r, "FZ");
         append_analog(r, "FZ");
     },
     {{2, 3, 0}, {8, 9, 10}}, {2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     "Entry 3 of FORCE_PLATFORM:CHANNEL for platform 1 names the analog channel 4 ('FZ'), which is not written"},
    // A store read by an earlier version keeps no names: a channel without one is found by its
    // name, as it was then (the copy's samples are 9900 + s, "channel 99").
    {"AStoreOfAnEarlierVersionFindsAChannelByItsName",
     [](ostrana::data_group r) {
         as_read_by_earlier_versions(r);
         remove_analog(r, "FZ");
         append_analog(r, "FZ");
     },
     {{2, 3, 99}, {8, 9, 10}}, {2, 3, 14, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ""},
    // Two channels keeping one original name (another writer's): the first in channel order.
    {"TwoChannelsOfOneOriginalName",
     [](ostrana::data_group r) {
         relabel_analog(r, "FX", "Fx_left");
         append_analog(r, "Another");
         c3d_testing::put_text(r.retrieve_set("Format/Data/AnalogsExport/Another"), "OriginalName", "FX");
     },
     {{2, 3, 4}, {8, 9, 10}}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, ""},
};

class C3dPlatformChannelEdits : public c3d_testing::plugin_fixture, public ::testing::WithParamInterface<edit_case>
{
protected:
    void SetUp() override
    {
        plugin_fixture::SetUp();
        ASSERT_TRUE(manager.load(&modifier, DATA_MODIFIER_PLUGIN));
        const std::string file = (dir.path() / "two_platforms.c3d").string();
        const std::vector<char> bytes = two_platform_file();
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(c3d_testing::read_acquisition(root, file));
        GetParam().edit(root);
    }

    // The first sample of the force the platform's detection finds, or nothing when it fails.
    std::optional<std::vector<float>> detected_force(int n)
    {
        if (!c3d_testing::detect_platform(root, n))
            return std::nullopt;
        const auto force = values(root.retrieve_set("Devices/ForcePlate/FP" + std::to_string(n) + "/F_HO^LCS"));
        return std::vector<float>{force[0], force[frames], force[2 * frames]};
    }

    bool warned(const std::string& text) const
    {
        for (const auto& line : streams_log.messages())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    ostrana::plugin_handle modifier;
    ostrana_testing::temp_dir dir;
    ostrana::data_group root = store.root();
};

TEST_P(C3dPlatformChannelEdits, TheDetectionFindsEachPlatformItsOwnChannelsOrNone)
{
    for (int n = 1; n <= 2; ++n)
    {
        const auto& numbers = GetParam().forces[static_cast<std::size_t>(n - 1)];
        const bool whole = std::find(numbers.begin(), numbers.end(), 0) == numbers.end();
        const auto force = detected_force(n);
        ASSERT_EQ(force.has_value(), whole) << "platform " << n;
        if (whole)
        {
            EXPECT_EQ(*force, (std::vector<float>{100.0F * numbers[0], 100.0F * numbers[1], 100.0F * numbers[2]}))
                << "platform " << n;
        }
    }
}

TEST_P(C3dPlatformChannelEdits, TheExportNumbersEachPlatformItsOwnChannelsOrZero)
{
    const std::string file = (dir.path() / "written.c3d").string();
    const pembrix::status written = c3d_testing::export_file(root, file);
    ASSERT_TRUE(written) << written.message("\n - ");
    ostrana::data_store back_store;
    const ostrana::data_group back = back_store.root();
    ASSERT_TRUE(ostrana_testing::import_c3d_file(back, file));
    // Stored [entry][platform].
    const auto stored =
        values<std::int32_t>(back.retrieve_group("Format/Metadata/FORCE_PLATFORM").retrieve_attribute("CHANNEL"));
    ASSERT_EQ(stored.size(), 12u);
    std::vector<int> by_platform;
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t k = 0; k < 6; ++k)
            by_platform.push_back(stored[k * 2 + p]);
    EXPECT_EQ(by_platform, GetParam().written);
    EXPECT_EQ(warned(GetParam().warning.empty() ? "FORCE_PLATFORM:CHANNEL" : GetParam().warning),
              !GetParam().warning.empty());
}

INSTANTIATE_TEST_SUITE_P(Edits, C3dPlatformChannelEdits, ::testing::ValuesIn(edit_cases),
                         [](const ::testing::TestParamInfo<edit_case>& info) { return info.param.name; });

} // namespace
