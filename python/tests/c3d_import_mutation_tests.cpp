// Damaged C3D files (standins/c3d/tests/mutations.h) through the real importer of the host: every
// import ends with a status, a failed one leaves nothing. A file the importer takes is laid out
// by the module's own layout (what qvtReadAcquisition runs after the import) and then goes
// through the plug-in's platform detection: its channels must be numbered from 0 without gaps,
// and a write of it, when the exporter takes it, must be read back with the same channels of the
// same types. C3D_IMPORTED_MUTATIONS in the environment changes the count, C3D_MUTATION_SEED the
// damage.
#include "reading.h"
#include "reading_plugins.h"

#include "acquisition_view.h"
#include "mutations.h"

#include <ostrana_testing/temp_dir.h>

#include <pembrix/logger_registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using c3d_testing::count_from;

// A channel as the module lists it: its group and its label.
struct listed_channel
{
    std::string group;
    std::string label;
};

// The channels of the groups in "RelativeSetIndex" order; gap_free tells whether the indices are
// 0, 1, 2, ...
std::vector<listed_channel> channels_of(ostrana::data_group root, const c3d_testing::strings& groups, bool& gap_free)
{
    gap_free = true;
    std::vector<listed_channel> out;
    for (const ostrana::data_set& set : c3d_testing::channels_in_index_order(root, groups))
    {
        gap_free = gap_free && c3d_testing::number_of<std::uint64_t>(set, "RelativeSetIndex") == out.size();
        const std::string path = set.name(); // "/<group path>/<set>"
        out.push_back({path.substr(1, path.rfind('/') - 1), c3d_testing::text_of(set, "Label")});
    }
    return out;
}

// The channels of an acquisition read again from its write: the same, but for a point whose label
// a point of another type holds before it, which the write names apart (label_1, ...).
void expect_same_channels(const std::vector<listed_channel>& read, const std::vector<listed_channel>& again,
                          std::size_t mutation)
{
    ASSERT_EQ(again.size(), read.size()) << "mutation " << mutation;
    for (std::size_t k = 0; k < read.size(); ++k)
    {
        ASSERT_EQ(again[k].group, read[k].group) << "mutation " << mutation << ", channel " << k;
        if (again[k].label == read[k].label)
            continue;
        const bool shared = std::any_of(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(k),
                                        [&](const listed_channel& c) {
                                            return c.label == read[k].label && c.group != read[k].group;
                                        });
        EXPECT_TRUE(shared && again[k].label.rfind(read[k].label + "_", 0) == 0)
            << "mutation " << mutation << ", channel " << k << ": '" << read[k].label << "' read back as '"
            << again[k].label << "'";
    }
}

// The channels a file holds, as the import lists them (each point in the group of its type).
void imported_channels(const ostrana::data_group& root, std::vector<listed_channel>& points,
                       std::vector<listed_channel>& analogs)
{
    const auto set = [&](const char* path) {
        return root.exists_set(path) ? root.retrieve_set(path) : ostrana::data_set();
    };
    const c3d_testing::strings labels = c3d_testing::texts_of(set("Format/Data/Points"), "Labels");
    const c3d_testing::strings types = c3d_testing::texts_of(set("Format/Data/Points"), "Types");
    for (std::size_t k = 0; k < labels.size(); ++k)
        for (const auto& [group, type] : c3d_testing::point_groups)
            if (k < types.size() && types[k] == type)
                points.push_back({std::string("Format/Data/") + group, labels[k]});
    for (const auto& label : c3d_testing::texts_of(set("Format/Data/Analogs"), "Labels"))
        analogs.push_back({"Format/Data/AnalogsExport", label});
}

// The checks of an acquisition the module has laid out: indices without gaps, and a write that is
// read back with the same channels. True when the write was checked; a write the exporter refuses
// says why and is no check here.
bool check_read_acquisition(ostrana::data_group root, const std::string& path, std::size_t mutation)
{
    bool points_gap_free = false;
    bool analogs_gap_free = false;
    const auto points = channels_of(root, c3d_testing::point_group_paths(), points_gap_free);
    const auto analogs = channels_of(root, {"Format/Data/AnalogsExport"}, analogs_gap_free);
    EXPECT_TRUE(points_gap_free) << "mutation " << mutation;
    EXPECT_TRUE(analogs_gap_free) << "mutation " << mutation;
    if (!c3d_testing::export_file(root, path))
        return false;
    ostrana::data_store again;
    const pembrix::status read = ostrana_testing::import_c3d_file(again.root(), path);
    EXPECT_TRUE(read) << "mutation " << mutation << ": the write is not read back: " << read.message(" - ");
    std::vector<listed_channel> points_again;
    std::vector<listed_channel> analogs_again;
    imported_channels(again.root(), points_again, analogs_again);
    expect_same_channels(points, points_again, mutation);
    expect_same_channels(analogs, analogs_again, mutation);
    return true;
}

// The importer's share runs in shards, each a test of its own so that they run side by side: every
// shard draws the whole sequence of damaged files (drawing costs little) and imports its own part.
constexpr int importer_shards = 8;

class c3d_import_mutation : public reading_plugins_test, public testing::WithParamInterface<int>
{
};

TEST_P(c3d_import_mutation, damaged_samples_end_with_a_status_and_what_is_read_is_laid_out_and_written_back)
{
    const auto shard = static_cast<std::size_t>(GetParam());
    // The handlers' streams and the store's log stay quiet: thousands of imports would fill the
    // capture with nothing a test reads.
    pembrix::install_default_log_sink(nullptr);
    pembrix::set_default_log_level(pembrix::log_level::off);
    capture.stream()->set_level(pembrix::log_level::off);
    const ostrana_testing::temp_dir dir;
    const std::string written = (dir.path() / "written.c3d").string();

    const auto originals = c3d_testing::samples();
    std::mt19937_64 random(count_from("C3D_MUTATION_SEED", 20240524) + 1);
    const std::size_t count = count_from("C3D_IMPORTED_MUTATIONS", 2000);
    std::size_t tried = 0;
    std::size_t imported = 0;
    std::size_t round_trips = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::vector<char> bytes = c3d_testing::mutated(originals[i % originals.size()], random);
        if (i % importer_shards != shard)
            continue;
        ++tried;
        // A store of its own, as each read of the module makes one.
        ostrana::data_store store;
        ostrana::data_group root = store.root();
        const pembrix::status s = c3d_testing::import_bytes(root, std::move(bytes), "org.c3d.c3d");
        if (s)
        {
            ++imported;
            bool laid_out = true;
            try
            {
                qvt::lay_out_imported_acquisition(store);
            }
            catch (const qvt::swig_error&)
            {
                laid_out = false; // the read fails with the module's message
            }
            // The callables read what the import wrote from the damaged file.
            for (int n = 1; n <= 2; ++n)
                (void)c3d_testing::detect_platform(root, n);
            if (laid_out && check_read_acquisition(root, written, i))
                ++round_trips;
            ASSERT_FALSE(HasFailure()) << "mutation " << i;
        }
        else
        {
            ASSERT_TRUE(s.value() == 8 || s.value() == 32) << "mutation " << i << ": " << s.message(" - ");
            if (s.value() == 8)
            {
                ASSERT_FALSE(s.contextual_messages().empty()) << "mutation " << i;
                for (const auto& message : s.contextual_messages())
                    ASSERT_TRUE(c3d_testing::is_utf8(message)) << "mutation " << i << ": " << message;
            }
            ASSERT_TRUE(root.list_group_children_name().empty()) << "mutation " << i;
            ASSERT_TRUE(root.list_set_children_name().empty()) << "mutation " << i;
        }
    }
    EXPECT_GT(imported, tried / 10) << "most damage should still leave a readable file";
    EXPECT_GT(round_trips, 0u) << "no file read was written and read back";
}

INSTANTIATE_TEST_SUITE_P(shards, c3d_import_mutation, testing::Range(0, importer_shards));

} // namespace
