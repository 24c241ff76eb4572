// Reading and writing acquisition files with the C3D and data modifier plug-ins loaded: the
// point groups of labels that repeat or that points of two types share, a failed export over an
// existing file, and exports onto file systems that refuse to change permission bits.
#include "reading_plugins.h"

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/c3d_samples.h>
#include <ostrana_testing/refused_mode_changes.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using texts = std::vector<std::string>;
using indices = std::vector<std::uint64_t>;

class acquisition_files : public reading_plugins_test
{
protected:
    static indices channel_indices(ostrana::data_store store, const std::string& group)
    {
        indices out;
        for (const auto& channel : qvt::list_channels(store.root().retrieve_group("Format/Data/" + group)))
            out.push_back(qvt::relative_set_index(channel));
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::string file_bytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(acquisition_files, each_channel_lands_once_in_the_group_of_its_type)
{
    ostrana::data_store store;
    ASSERT_TRUE(ostrana_testing::import_c3d_file(store.root(),
                                                 ostrana_testing::c3d_sample_path("sample10_TYPE-2.c3d")));
    const ostrana::data_set points = store.root().retrieve_set("Format/Data/Points");
    texts labels;
    texts types;
    points.retrieve_attribute("Labels").read_values(labels);
    points.retrieve_attribute("Types").read_values(types);
    ASSERT_EQ(labels.size(), 13U);
    ASSERT_EQ(std::count(types.begin(), types.end(), "marker"), 13);
    // Point 1 an angle of point 0's label, point 3 a marker of point 2's label.
    labels[1] = labels[0];
    types[1] = "angle";
    labels[3] = labels[2];
    ASSERT_TRUE(points.retrieve_attribute("Labels").write_values(labels));
    ASSERT_TRUE(points.retrieve_attribute("Types").write_values(types));

    qvt::lay_out_imported_acquisition(store);

    indices markers{0};
    for (std::uint64_t i = 2; i < 13; ++i)
        markers.push_back(i);
    EXPECT_EQ(channel_indices(store, "Markers"), markers);
    EXPECT_EQ(channel_indices(store, "Angles"), indices{1});
    for (const char* group : {"Forces", "Moments", "Powers"})
        EXPECT_EQ(channel_indices(store, group), indices{}) << group;
    EXPECT_EQ(qvtGetPointNumber(store), 13.0);
}

TEST_F(acquisition_files, a_failed_export_leaves_the_existing_file_as_it_was)
{
    ostrana::data_store store = qvtReadAcquisition(ostrana_testing::c3d_sample_path("sample10_TYPE-2.c3d"));
    ostrana_testing::temp_dir folder;
    const std::filesystem::path path = folder / "trial.c3d";
    qvtWriteAcquisition(store, path);
    const std::string written = file_bytes(path);
    ASSERT_GT(written.size(), 512U);

    // A marker of two components is no point a C3D file can hold: the exporter refuses it.
    ASSERT_TRUE(store.root().retrieve_group("Format/Data/Markers").create_set(
        "Flat", ostrana::data_shape{2, 1, 199}, ostrana::dt_float64));
    try
    {
        qvtWriteAcquisition(store, path);
        ADD_FAILURE() << "the export succeeded";
    }
    catch (const qvt::swig_error& error)
    {
        EXPECT_EQ(error.code, qvt::runtime_error);
        EXPECT_EQ(std::string(error.what()).rfind("Export to c3d failed : ", 0), 0U) << error.what();
    }
    EXPECT_TRUE(file_bytes(path) == written) << "the file changed";
    const std::vector entries(std::filesystem::directory_iterator(folder.path()), {});
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries.front().path().filename(), "trial.c3d");
    EXPECT_EQ(qvt::read_scalar<std::string>(store.root().retrieve_group("Format/Metadata"), "DeviceType"), "Metadata");
}

// A file system that keeps no permission bits (ENOSYS, EOPNOTSUPP), does not let the writer change
// them (EPERM) or refuses the change otherwise (a network mount: EACCES; a driver: EIO) takes the
// export as it takes a plain write; an export whose bytes cannot be put on the disk fails, and
// leaves nothing beside.
TEST_F(acquisition_files, an_export_where_modes_cannot_change_is_written_as_a_plain_write)
{
    ostrana::data_store store = qvtReadAcquisition(ostrana_testing::c3d_sample_path("sample10_TYPE-2.c3d"));
    for (const auto& r : ostrana_testing::mode_refusals_then_a_failed_sync())
    {
        SCOPED_TRACE(std::string(std::strerror(r.error)) + (r.written ? " changing modes" : " syncing"));
        ostrana_testing::temp_dir folder;
        const std::filesystem::path path = folder / "trial.c3d";
        const auto outcome = ostrana_testing::run_in_child(60, [&] {
            ::umask(022);
            if (!ostrana_testing::refuse_system_calls(r.calls, r.error))
                return 90;
            try
            {
                qvtWriteAcquisition(store, path);
                return 0;
            }
            catch (const qvt::swig_error&)
            {
                return 1;
            }
        });
        ASSERT_TRUE(outcome.exited) << outcome.describe();
        EXPECT_EQ(outcome.exit_code, r.written ? 0 : 1);
        if (r.written)
        {
            ASSERT_EQ(ostrana_testing::folder_entries(folder.path()), texts{"trial.c3d"});
            EXPECT_EQ(qvtGetPointNumber(qvtReadAcquisition(path)), 13.0);
            // What a plain create gives under the umask.
            struct stat status = {};
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0644U);
        }
        else
        {
            EXPECT_EQ(ostrana_testing::folder_entries(folder.path()), texts{});
        }
    }
}

} // namespace
