// The Python module's two split configurations on real acquisitions: each committed C3D sample
// imported through the C3D plug-in, then its points split into the point groups by type and its
// analogs into "Format/Data/AnalogsExport", every channel set checked against the imported
// "Format/Data/Points" and "Format/Data/Analogs".
#include "data_modifier_test_support.h"

#include <ostrana_testing/acquisition_requests.h>
#include <ostrana_testing/c3d_samples.h>

#include <bit>
#include <functional>
#include <numeric>

namespace {

using namespace data_modifier_testing;
using ostrana_testing::c3d_sample;

template <typename T>
std::vector<T> list_of(const ostrana::data_set& set, const std::string& name)
{
    std::vector<T> values;
    set.retrieve_attribute(name).read_values(values);
    return values;
}

// Bit patterns, so that the NaN of an invalid sample compares equal to itself.
std::vector<std::uint32_t> bits(const std::vector<float>& values)
{
    std::vector<std::uint32_t> out;
    for (const float v : values)
        out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

// An imported [components, channels, samples] set and its per-channel lists.
struct imported_set
{
    explicit imported_set(const ostrana::data_set& set)
        : shape(extents(set)), values(read_all(set)), labels(list_of<std::string>(set, "Labels")),
          types(list_of<std::string>(set, "Types")), units(list_of<std::string>(set, "Units")),
          descriptions(list_of<std::string>(set, "Descriptions")), rate(read_scalar<double>(set, "SampleRate"))
    {
    }

    // The samples of channel j, row-major.
    std::vector<float> channel(std::uint64_t j) const
    {
        std::vector<float> out;
        for (std::int64_t c = 0; c < shape[0]; ++c)
        {
            const auto first = values.begin() + (c * shape[1] + static_cast<std::int64_t>(j)) * shape[2];
            out.insert(out.end(), first, first + shape[2]);
        }
        return out;
    }

    std::vector<std::int64_t> shape;
    std::vector<float> values;
    strings labels, types, units, descriptions;
    double rate;
};

// Checks every channel set of the group against the channel its "RelativeSetIndex" names (its
// name, extents, values and the attributes split from the source's lists, then what the caller
// checks beside) and answers those indices in ascending order.
std::vector<std::uint64_t> check_channel_sets(const ostrana::data_group& destination, const imported_set& source,
                                              const std::function<void(const ostrana::data_set&, std::uint64_t)>& more)
{
    std::vector<std::uint64_t> found;
    for (const std::string& name : destination.list_set_children_name())
    {
        SCOPED_TRACE(name);
        const ostrana::data_set set = destination.retrieve_set(name);
        const auto j = read_scalar<std::uint64_t>(set, "RelativeSetIndex");
        if (j >= source.labels.size())
        {
            ADD_FAILURE() << "index " << j << " beyond the " << source.labels.size() << " channels";
            continue;
        }
        found.push_back(j);
        // Named after the channel's label, made distinct by "_<n>" when the label is taken.
        const std::string& label = source.labels[j];
        EXPECT_TRUE(name == label || name.rfind(label + "_", 0) == 0);
        EXPECT_EQ(extents(set), (std::vector<std::int64_t>{source.shape[0], 1, source.shape[2]}));
        EXPECT_EQ(bits(read_all(set)), bits(source.channel(j)));
        EXPECT_EQ(read_scalar<std::string>(set, "Label"), label);
        EXPECT_EQ(read_scalar<std::string>(set, "MetricType"), source.types.at(j));
        EXPECT_EQ(read_scalar<std::string>(set, "Unit"), source.units.at(j));
        EXPECT_EQ(read_scalar<std::string>(set, "Description"), source.descriptions.at(j));
        EXPECT_EQ(read_scalar<double>(set, "SampleRate"), source.rate);
        more(set, j);
    }
    std::sort(found.begin(), found.end());
    return found;
}

class ImportedSampleSplit : public DataModifierPlugin, public ::testing::WithParamInterface<c3d_sample>
{
protected:
    void SetUp() override
    {
        DataModifierPlugin::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(manager.load(&c3d_handle, C3D_PLUGIN));
        const std::string path = ostrana_testing::c3d_sample_path(GetParam().file);
        const pembrix::status imported = ostrana_testing::import_c3d_file(root, path);
        ASSERT_TRUE(imported) << path << ": " << imported.message("\n - ");
        import_warnings = logged("warning").size();
    }

    // The warnings logged since the import (which warns about some samples).
    strings split_warnings() const
    {
        const strings all = logged("warning");
        return {all.begin() + static_cast<std::ptrdiff_t>(import_warnings), all.end()};
    }

    ostrana::plugin_handle c3d_handle;
    std::size_t import_warnings = 0;
};

TEST_P(ImportedSampleSplit, EveryPointChannelLandsInTheGroupOfItsType)
{
    const ostrana::data_set points_set = root.retrieve_set("Format/Data/Points");
    const imported_set points(points_set);
    ASSERT_EQ(points.shape.size(), 3u);
    ASSERT_EQ(points.labels.size(), static_cast<std::size_t>(points.shape[1]));
    ASSERT_EQ(points.types.size(), points.labels.size());
    const double start = read_scalar<double>(points_set, "StartTime");

    std::vector<int> placed(points.labels.size(), 0);
    for (const auto& [group, type] : ostrana_testing::point_groups)
    {
        SCOPED_TRACE(group);
        const strings filter = ostrana_testing::labels_of_type(points.labels, points.types, type);
        // The reader makes a group without channels itself, without running the callable.
        if (filter.empty())
            continue;
        const pembrix::status status = evaluate(ostrana_testing::point_split_request(group, filter));
        ASSERT_TRUE(status) << status.message("\n - ");

        // Each filter label selects every channel that carries it.
        std::vector<std::uint64_t> expected;
        for (const std::string& label : filter)
            for (std::size_t j = 0; j < points.labels.size(); ++j)
                if (points.labels[j] == label)
                    expected.push_back(j);
        std::sort(expected.begin(), expected.end());

        const ostrana::data_group destination = root.retrieve_group(std::string("Format/Data/") + group);
        const std::vector<std::uint64_t> found =
            check_channel_sets(destination, points, [&](const ostrana::data_set& set, std::uint64_t j) {
                EXPECT_EQ(read_scalar<std::string>(set, "DisplayName"), points.labels[j]);
                EXPECT_EQ(read_scalar<double>(set, "StartTime"), start);
                ++placed[j];
            });
        EXPECT_EQ(found, expected);
        EXPECT_EQ(read_scalar<std::uint64_t>(destination, "NumSamples"), static_cast<std::uint64_t>(points.shape[2]));
        EXPECT_EQ(read_scalar<double>(destination, "SampleRate"), points.rate);
        EXPECT_EQ(read_scalar<double>(destination, "StartTime"), start);
    }
    for (std::size_t j = 0; j < placed.size(); ++j)
        EXPECT_GE(placed[j], 1) << "point channel " << j << " (" << points.labels[j] << ", " << points.types[j] << ")";
    EXPECT_EQ(split_warnings(), strings{});
}

TEST_P(ImportedSampleSplit, TheAnalogGroupHoldsEveryImportedChannel)
{
    const ostrana::data_set analogs_set = root.retrieve_set("Format/Data/Analogs");
    const imported_set analogs(analogs_set);
    ASSERT_EQ(analogs.shape.size(), 3u);
    ASSERT_EQ(analogs.labels.size(), static_cast<std::size_t>(analogs.shape[1]));
    const std::vector<std::int32_t> gains = list_of<std::int32_t>(analogs_set, "Gain");
    const std::vector<float> scales = list_of<float>(analogs_set, "Scales");
    const std::vector<float> offsets = list_of<float>(analogs_set, "Offsets");

    const pembrix::status status = evaluate(ostrana_testing::analog_split_request());
    ASSERT_TRUE(status) << status.message("\n - ");

    const ostrana::data_group destination = root.retrieve_group("Format/Data/AnalogsExport");
    const std::vector<std::uint64_t> found =
        check_channel_sets(destination, analogs, [&](const ostrana::data_set& set, std::uint64_t j) {
            EXPECT_EQ(read_scalar<std::int32_t>(set, "Gain"), gains.at(j));
            // The per-channel "Scales" is split after the file's general "Scale", and wins.
            EXPECT_EQ(read_scalar<float>(set, "Scale"), scales.at(j));
            EXPECT_EQ(read_scalar<float>(set, "Offset"), offsets.at(j));
        });
    std::vector<std::uint64_t> every(analogs.labels.size());
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(found, every);
    EXPECT_EQ(read_scalar<std::uint64_t>(destination, "NumSamples"), static_cast<std::uint64_t>(analogs.shape[2]));
    EXPECT_EQ(read_scalar<double>(destination, "SampleRate"), analogs.rate);
    EXPECT_EQ(split_warnings(), strings{});
}

INSTANTIATE_TEST_SUITE_P(Samples, ImportedSampleSplit, ::testing::ValuesIn(ostrana_testing::c3d_samples),
                         ostrana_testing::c3d_sample_case_name);

} // namespace
