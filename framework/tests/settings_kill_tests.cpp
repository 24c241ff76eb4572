// Settings syncs killed part-way over a file that the sync cannot give its owner or permission
// bits to: whatever step the writer is killed at, the file holds the whole older settings or the
// whole new ones, never a valid JSON text whose value starts with the new text and ends with the
// old.
#include "settings_fixture.h"

#include <pembrix/settings.h>

#include <ostrana_testing/replaced_files.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pembrix;

namespace {

class SettingsKills : public settings_fixture,
                      public ::testing::WithParamInterface<ostrana_testing::replaced_file_case>
{
};

// The file as a sync writes it: one compact object.
std::string settings_text(const std::string& notes)
{
    return R"({"notes":")" + notes + R"("})";
}

TEST_P(SettingsKills, AKilledSyncLeavesTheWholeOlderFileOrTheWholeNewOne)
{
    const ostrana_testing::replaced_file_folder place(GetParam().kind, folder);
    if (!place.unavailable().empty())
        GTEST_SKIP() << place.unavailable();
    // Of one length: a file written half over the other stays valid JSON.
    const std::string old_notes(100000, 'o');
    const std::string new_notes(100000, 'n');
    ostrana_testing::expect_whole_after_every_kill(
        GetParam().kind, file, {settings_text(old_notes), settings_text(new_notes), {}},
        [&] {
            settings written;
            written.set_value("notes", new_notes);
            written.sync();
            return stored() == settings_text(new_notes);
        },
        [&](bool now_new) {
            const settings read;
            EXPECT_TRUE(read.value("notes", "") == (now_new ? new_notes : old_notes));
        });
    EXPECT_EQ(ostrana_testing::folder_entries(folder), (std::vector<std::string>{"user.config", "user.config.lock"}));
}

INSTANTIATE_TEST_SUITE_P(ReplacedFiles, SettingsKills, ::testing::ValuesIn(ostrana_testing::replaced_file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
