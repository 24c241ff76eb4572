// The two configurations with which the Python module's acquisition reader runs split-set after
// an import, on a store laid out as the C3D import leaves it: "Format/Data/Points" [3, P, F] and
// "Format/Data/Analogs" [1, A, S] with their per-channel attribute lists.
#include "data_modifier_test_support.h"

#include <ostrana_testing/acquisition_requests.h>

namespace {

using namespace data_modifier_testing;

// It differs from analog_samples, so an extent or NumSamples taken from the wrong source set shows
// up as a wrong number.
constexpr std::int64_t frames = 5;
constexpr std::int64_t analog_samples = 20;

// The four point lists run parallel: index k in each describes channel k of the point set, so they
// must keep one length, equal to the six channels made in SetUp. LASI stands at both 0 and 2 on
// purpose, to make one label select two channels.
const strings point_labels = {"LASI", "RASI", "LASI", "LKneeAngles", "LGRF", "LHipMoment"};
const strings point_types = {"marker", "marker", "marker", "angle", "force", "moment"};
const strings point_units = {"mm", "mm", "mm", "deg", "N", "Nmm"};
const strings point_descriptions = {"left ASIS", "right ASIS", "left ASIS again", "knee", "plate 1", "hip"};

const strings analog_labels = {"EMG1", "EMG2", "Fx1", "Fy1"};

class AcquisitionSplit : public DataModifierPlugin
{
protected:
    // The base SetUp goes first because it loads the plug-in that the callables come from. The
    // sources are then built on the root group of this test's own store, so no test sees the
    // output of another.
    void SetUp() override
    {
        DataModifierPlugin::SetUp();
        // make_source stores 10000 * channel + 100 * component + sample, so channel 2, component
        // 1, frame 4 holds 20104. Any value read back from a split set therefore tells which
        // channel it came from.
        ostrana::data_set points = make_source(root, "Format/Data/Points", 3, 6, frames);
        write_texts(points, "Labels", point_labels);
        write_texts(points, "Types", point_types);
        write_texts(points, "Units", point_units);
        write_texts(points, "Descriptions", point_descriptions);
        // Both time attributes are float here but are read back as double from the destination
        // groups. 100 and 0.5 are exact in either type, so exact comparison holds.
        write_scalar<float>(points, "SampleRate", 100.0f);
        write_scalar<float>(points, "StartTime", 0.5f);
        write_scalar<std::int32_t>(points, "NumSamples", static_cast<std::int32_t>(frames));

        ostrana::data_set analogs = make_source(root, "Format/Data/Analogs", 1, 4, analog_samples);
        write_texts(analogs, "Labels", analog_labels);
        write_texts(analogs, "Units", {"V", "V", "N", "N"});
        // From here the analog lists hold one value per channel, in the order of analog_labels.
        // The plural source names Offsets, Units and Types reappear on the channel sets as Offset,
        // Unit and MetricType.
        write_list<std::int16_t>(analogs, "Gain", {1, 2, 3, 5});
        write_list<float>(analogs, "Scales", {0.5f, 0.25f, 2.0f, 4.0f});
        // A single value beside the per-channel Scales: both lead to an attribute named Scale on
        // the channel sets, and 1.5 is absent from Scales, so a wrong winner would be noticed.
        write_scalar<float>(analogs, "Scale", 1.5f);
        write_list<std::int16_t>(analogs, "Offsets", {0, -1, 2048, 7});
        write_texts(analogs, "Descriptions", {"tibialis", "soleus", "plate 1 x", "plate 1 y"});
        write_texts(analogs, "Types", {"EMG", "EMG", "Force", "Force"});
        write_scalar<float>(analogs, "SampleRate", 2000.0f);
        write_scalar<float>(analogs, "StartTime", 0.5f);
        root.create_group("Format/Metadata/POINT");
    }

    // As the reader does for one point group: the labels of the channels of that type, in
    // channel order, as the label filter.
    pembrix::status split_points(const std::string& group, const std::string& type)
    {
        // For "marker" the filter is LASI, RASI, LASI: the repeated label is passed on as it is,
        // not reduced to distinct labels.
        return evaluate(
            ostrana_testing::point_split_request(group, ostrana_testing::labels_of_type(point_labels, point_types, type)));
    }

    pembrix::status split_analogs() { return evaluate(ostrana_testing::analog_split_request()); }
};

TEST_F(AcquisitionSplit, PointGroupsReceiveTheirChannelsByType)
{
    // Four separate runs read the same point set and each fills its own group. The assertion stops
    // the test at the first failed run, since the checks below need all four groups.
    for (const auto& [group, type] : std::vector<std::pair<std::string, std::string>>{
             {"Angles", "angle"}, {"Forces", "force"}, {"Markers", "marker"}, {"Moments", "moment"}})
    {
        const pembrix::status status = split_points(group, type);
        ASSERT_TRUE(status) << group << ": " << status.message("\n - ");
    }

    const ostrana::data_group data = root.retrieve_group("Format/Data");
    // Points and Analogs lie in the same parent but are sets, so a listing of child groups leaves
    // them out.
    EXPECT_EQ(data.list_group_children_name(), (strings{"Angles", "Forces", "Markers", "Moments"}));
    // The filter names LASI twice, and each occurrence selects both LASI channels.
    EXPECT_EQ(data.retrieve_group("Markers").list_set_children_name(),
              (strings{"LASI", "LASI_1", "LASI_2", "LASI_3", "RASI"}));

    // The Markers rows follow from the filter LASI, RASI, LASI. The first LASI takes channels 0
    // and 2 as LASI and LASI_1, RASI takes channel 1, and the second LASI takes 0 and 2 again as
    // LASI_2 and LASI_3. Suffixes count the names already used in the group, not the source
    // channels.
    const struct
    {
        const char* path;
        // Index of the channel in the source, which also serves as the index into the point lists
        // for the expected attributes.
        std::uint64_t channel;
    } expected[] = {{"Markers/LASI", 0}, {"Markers/LASI_1", 2}, {"Markers/RASI", 1}, {"Markers/LASI_2", 0},
                    {"Markers/LASI_3", 2}, {"Angles/LKneeAngles", 3}, {"Forces/LGRF", 4},
                    {"Moments/LHipMoment", 5}};
    for (const auto& [path, channel] : expected)
    {
        const ostrana::data_set set = data.retrieve_set(path);
        ASSERT_TRUE(set) << path;
        EXPECT_EQ(extents(set), (std::vector<std::int64_t>{3, 1, frames})) << path;
        EXPECT_EQ(read_all(set), block_values(3, static_cast<std::int64_t>(channel), 1, frames)) << path;
        // The index is the channel's place in the source, not in its group: Markers/LASI_3 is the
        // fifth marker set made but holds 2.
        EXPECT_EQ(read_scalar<std::uint64_t>(set, "RelativeSetIndex"), channel) << path;
        // Label and DisplayName keep the source's text even where the set's name got a suffix, so
        // LASI_1 still carries LASI.
        EXPECT_EQ(read_scalar<std::string>(set, "Label"), point_labels[channel]) << path;
        EXPECT_EQ(read_scalar<std::string>(set, "DisplayName"), point_labels[channel]) << path;
        EXPECT_EQ(read_scalar<std::string>(set, "MetricType"), point_types[channel]) << path;
        EXPECT_EQ(read_scalar<std::string>(set, "Unit"), point_units[channel]) << path;
        EXPECT_EQ(read_scalar<std::string>(set, "Description"), point_descriptions[channel]) << path;
        EXPECT_EQ(read_scalar<float>(set, "SampleRate"), 100.0f) << path;
        EXPECT_EQ(read_scalar<float>(set, "StartTime"), 0.5f) << path;
    }
    for (const char* group : {"Angles", "Forces", "Markers", "Moments"})
    {
        const ostrana::data_group g = data.retrieve_group(group);
        EXPECT_EQ(read_scalar<std::uint64_t>(g, "NumSamples"), static_cast<std::uint64_t>(frames)) << group;
        EXPECT_EQ(read_scalar<double>(g, "SampleRate"), 100.0) << group;
        EXPECT_EQ(read_scalar<double>(g, "StartTime"), 0.5) << group;
    }
}

TEST_F(AcquisitionSplit, TheAnalogGroupReceivesEveryAnalogChannel)
{
    const pembrix::status status = split_analogs();
    ASSERT_TRUE(status) << status.message("\n - ");
    const ostrana::data_group analogs = root.retrieve_group("Format/Data/AnalogsExport");
    EXPECT_EQ(analogs.list_set_children_name(), (strings{"EMG1", "EMG2", "Fx1", "Fy1"}));

    // These arrays repeat the lists written in SetUp, indexed by source channel. They are compared
    // with the singular attribute of each channel set.
    const std::int16_t gains[] = {1, 2, 3, 5};
    const float scales[] = {0.5f, 0.25f, 2.0f, 4.0f};
    const std::int16_t offsets[] = {0, -1, 2048, 7};
    const char* units[] = {"V", "V", "N", "N"};
    const char* types[] = {"EMG", "EMG", "Force", "Force"};
    for (std::size_t j = 0; j < analog_labels.size(); ++j)
    {
        // The analog labels are distinct, so here each set is named by its label without a suffix.
        const ostrana::data_set set = analogs.retrieve_set(analog_labels[j]);
        EXPECT_EQ(extents(set), (std::vector<std::int64_t>{1, 1, analog_samples}));
        EXPECT_EQ(read_all(set), block_values(1, static_cast<std::int64_t>(j), 1, analog_samples));
        EXPECT_EQ(read_scalar<std::uint64_t>(set, "RelativeSetIndex"), j);
        EXPECT_EQ(read_scalar<std::string>(set, "Label"), analog_labels[j]);
        EXPECT_EQ(read_scalar<std::string>(set, "Unit"), units[j]);
        EXPECT_EQ(read_scalar<std::string>(set, "MetricType"), types[j]);
        // The source lists are int16 and the values are compared after reading as int32, so the -1
        // offset of channel 1 has to keep its sign when widened.
        EXPECT_EQ(read_scalar<std::int32_t>(set, "Gain"), gains[j]);
        EXPECT_EQ(read_scalar<std::int32_t>(set, "Offset"), offsets[j]);
        // "Scale" (one value for all) is split before "Scales" (one per channel), which wins.
        EXPECT_EQ(read_scalar<float>(set, "Scale"), scales[j]);
        EXPECT_EQ(read_scalar<float>(set, "SampleRate"), 2000.0f);
    }
    // The analog source has no NumSamples attribute, so the 20 has to come from the third extent
    // of [1, 4, 20].
    EXPECT_EQ(read_scalar<std::uint64_t>(analogs, "NumSamples"), static_cast<std::uint64_t>(analog_samples));
    EXPECT_EQ(read_scalar<double>(analogs, "SampleRate"), 2000.0);
}

} // namespace
