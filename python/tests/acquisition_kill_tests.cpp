// C3D writes of the module killed part-way over an existing file that the write cannot give its
// owner or permission bits to: whatever step the writer is killed at, the path holds the whole
// older file or the whole new one, never a file of neither that reads back without error.
#include "reading_plugins.h"

#include <ostrana_testing/replaced_files.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class acquisition_kills : public reading_plugins_test,
                          public ::testing::WithParamInterface<ostrana_testing::replaced_file_case>
{
protected:
    // A new acquisition of that many points over 2000 frames (some 200 KiB written): no force
    // platform to rebuild, so that each write killed is quick.
    static ostrana::data_store new_acquisition(int points)
    {
        ostrana::data_store acquisition = qvtNewAcquisition(points, 2000);
        qvtSetFrequency(acquisition, 100.0);
        return acquisition;
    }

    // The acquisition as the module writes it: the bytes of its file.
    static std::string written_bytes(ostrana::data_store acquisition, const std::filesystem::path& path)
    {
        qvtWriteAcquisition(acquisition, path);
        return ostrana_testing::whole_file(path);
    }

    // Points and frames of the file read back through the module; none when it does not read.
    static std::vector<double> layout_of(const std::filesystem::path& path)
    {
        try
        {
            const ostrana::data_store back = qvtReadAcquisition(path);
            return {qvtGetPointNumber(back), qvtGetPointFrameNumber(back)};
        }
        catch (const qvt::swig_error&)
        {
            return {};
        }
    }

    ostrana_testing::temp_dir dir;
};

TEST_P(acquisition_kills, a_killed_write_leaves_the_whole_older_file_or_the_whole_new_one)
{
    const auto folder = dir / "folder";
    const ostrana_testing::replaced_file_folder place(GetParam().kind, folder);
    if (!place.unavailable().empty())
        GTEST_SKIP() << place.unavailable();
    std::filesystem::create_directory(dir / "reference");
    const auto older = new_acquisition(8);
    const auto newer = new_acquisition(6);
    const ostrana_testing::replaced_contents contents{written_bytes(older, dir / "reference" / "old.c3d"),
                                                      written_bytes(newer, dir / "reference" / "new.c3d"), {}};
    const auto old_layout = layout_of(dir / "reference" / "old.c3d");
    const auto new_layout = layout_of(dir / "reference" / "new.c3d");
    ASSERT_NE(old_layout, new_layout);
    const auto target = folder / "trial.c3d";
    ostrana_testing::expect_whole_after_every_kill(
        GetParam().kind, target, contents,
        [&] {
            try
            {
                qvtWriteAcquisition(newer, target);
                return true;
            }
            catch (const qvt::swig_error&)
            {
                return false;
            }
        },
        [&](bool now_new) { EXPECT_EQ(layout_of(target), now_new ? new_layout : old_layout); });
    EXPECT_EQ(ostrana_testing::folder_entries(folder), std::vector<std::string>{"trial.c3d"});
}

INSTANTIATE_TEST_SUITE_P(replaced_files, acquisition_kills,
                         ::testing::ValuesIn(ostrana_testing::replaced_file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
