// What a sync keeps that it could not write itself: a settings file that could not be read is kept
// beside the new one under a name that says so, never replaced and lost; a value the file cannot
// hold is refused where it is set, so that it holds no other key back.
#include "file_replacement_support.h"
#include "settings_fixture.h"

#include <pembrix/settings.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/refused_mode_changes.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pembrix;
using SettingsKeeping = settings_fixture;

namespace {

// A file the user edited by hand and left unreadable.
struct unreadable_case
{
    const char* name;
    std::string text;
    // How the line that refuses the read starts.
    const char* refused;
};

const char* const reading_exception = "error: Exception thrown during settings reading: \"[json.exception.";

std::vector<unreadable_case> unreadable_cases()
{
    return {
        {"a trailing comma", R"({"colour":"blue","size":"9",})", reading_exception},
        {"a Latin-1 byte", "{\"colour\":\"blue\",\"name\":\"Zo\xeb\"}", reading_exception},
        {"a number out of range", R"({"colour":"blue","limit":1e400})", reading_exception},
        {"300 levels of nesting",
         "{\"colour\":\"blue\",\"deep\":" + std::string(299, '[') + std::string(299, ']') + "}",
         "error: Impossible to read in the settings file: values are nested deeper than 256 levels."},
        {"an array at the top", R"(["colour","blue"])",
         "error: Impossible to read in the settings file: it does not hold a JSON object."},
        {"an empty file", "", reading_exception},
    };
}

} // namespace

TEST_F(SettingsKeeping, AFileThatCouldNotBeReadIsKeptBesideTheNewOne)
{
    for (const auto& c : unreadable_cases())
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        store(c.text);
        const std::size_t before = capture.messages().size();
        {
            settings s;
            EXPECT_EQ(s.value("colour", "default"), "default");
            s.set_value("size", "10");
            s.sync();
        }
        EXPECT_EQ(stored(), R"({"size":"10"})");
        const auto aside = folder / "user.config.unreadable";
        EXPECT_EQ(content_of(aside), c.text);
        EXPECT_EQ(ostrana_testing::folder_entries(folder),
                  (std::vector<std::string>{"user.config", "user.config.lock", "user.config.unreadable"}));
        const auto lines = capture.messages();
        const std::vector<std::string> logged(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        // Read by the constructor and again by the sync, which says where the file is kept.
        ASSERT_EQ(logged.size(), 3u) << ::testing::PrintToString(logged);
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(logged[i].rfind(c.refused, 0), 0u) << logged[i];
        EXPECT_EQ(logged[2], kept_line(aside));
    }
}

// A name already given to a file kept earlier is never reused: the next one is taken.
TEST_F(SettingsKeeping, AFileKeptEarlierIsNeverReplaced)
{
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        const std::string text = "{\"round\":" + std::to_string(round) + ",}";
        store(text);
        settings s;
        s.set_value("round", std::to_string(round));
        s.sync();
        const auto aside = folder / (round == 1 ? std::string("user.config.unreadable")
                                                : "user.config.unreadable-" + std::to_string(round));
        EXPECT_EQ(content_of(aside), text);
        EXPECT_EQ(capture.messages().back(), kept_line(aside));
    }
    EXPECT_EQ(content_of(folder / "user.config.unreadable"), "{\"round\":1,}");
}

// A sync killed after it kept the file and before the new one took its place left the file with
// both names: the next sync finds it kept already and makes no third.
TEST_F(SettingsKeeping, AFileKeptByAKilledSyncIsNotKeptTwice)
{
    store("{,}");
    std::filesystem::create_hard_link(file, folder / "user.config.unreadable");
    settings s;
    s.set_value("a", "1");
    s.sync();
    EXPECT_EQ(stored(), R"({"a":"1"})");
    EXPECT_EQ(content_of(folder / "user.config.unreadable"), "{,}");
    EXPECT_EQ(ostrana_testing::folder_entries(folder),
              (std::vector<std::string>{"user.config", "user.config.lock", "user.config.unreadable"}));
    EXPECT_EQ(capture.messages().back(), kept_line(folder / "user.config.unreadable"));
}

// The file is kept beside the file the name leads to, which the new file replaces; the link stays.
TEST_F(SettingsKeeping, AnUnreadableFileBehindALinkIsKeptBesideItself)
{
    std::filesystem::create_directories(folder / "real");
    std::ofstream(folder / "real" / "user.config") << "{,}";
    std::filesystem::create_symlink("real/user.config", file);
    settings s;
    s.set_value("a", "1");
    s.sync();
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(stored(), R"({"a":"1"})");
    EXPECT_EQ(content_of(folder / "real" / "user.config.unreadable"), "{,}");
    EXPECT_EQ(capture.messages().back(), kept_line(folder / "real" / "user.config.unreadable"));
}

// A sync with nothing of its own to write leaves an unreadable file as it is.
TEST_F(SettingsKeeping, AnUnreadableFileIsLeftAloneWhenThereIsNothingToWrite)
{
    store("{,}");
    {
        settings s;
        s.sync();
    }
    EXPECT_EQ(stored(), "{,}");
    EXPECT_EQ(ostrana_testing::folder_entries(folder), (std::vector<std::string>{"user.config", "user.config.lock"}));
}

// Where the file cannot be kept under another name (a file system without hard links), the sync is
// refused and says why: the file stays as it was and the changes stay to be written.
TEST_F(SettingsKeeping, AnUnreadableFileThatCannotBeKeptIsNotReplaced)
{
    store("{,}");
    capture.stream()->flush();
    const std::size_t before = capture.messages().size();
    const auto outcome = ostrana_testing::run_in_child(20, [&] {
        const replacement_testing::named_files_only named;
        if (!ostrana_testing::refuse_system_calls({SYS_link, SYS_linkat}, EPERM))
            return 90;
        {
            settings s;
            s.set_value("a", "1");
            s.sync();
        } // still to be written: the destruction tries again
        capture.stream()->flush();
        return 0;
    });
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_EQ(stored(), "{,}");
    EXPECT_EQ(ostrana_testing::folder_entries(folder), (std::vector<std::string>{"user.config", "user.config.lock"}));
    const std::string refused = "error: Impossible to write in the settings file: it could not be read, and it "
                                "cannot be kept as \"" +
                                (folder / "user.config.unreadable").string() + "\": Operation not permitted.";
    // Refused by the sync and again by the destruction, and never written.
    const auto lines = capture.messages();
    EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), refused), 2)
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("warning: ", 0) == 0; }));
}

namespace {

struct refused_text_case
{
    const char* name;
    std::string key;
    std::string value;
    // How the refusal names the key.
    std::string named;
};

} // namespace

// A text the file cannot hold (not UTF-8: a Latin-1 file name, say) is refused where it is set,
// naming the key; nothing of it stays to be written, so every other key reaches the file.
TEST_F(SettingsKeeping, ATextThatIsNotUtf8IsRefusedWhereItIsSet)
{
    const refused_text_case cases[] = {
        {"a Latin-1 value", "last file", "caf\xe9.c3d", "The settings value of \"last file\" is not UTF-8 text"},
        {"a Latin-1 key", "caf\xe9", "1", "The settings key \"caf\\xe9\" is not UTF-8 text"},
        {"a lone continuation byte", "k", "\x80", "The settings value of \"k\" is not UTF-8 text"},
        {"an overlong form", "k", "\xc0\xaf", "The settings value of \"k\" is not UTF-8 text"},
        {"a surrogate", "k", "\xed\xa0\x80", "The settings value of \"k\" is not UTF-8 text"},
    };
    store(R"({"k":"kept"})");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings s;
        try
        {
            s.set_value(c.key, c.value);
            ADD_FAILURE() << "not refused";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind(c.named, 0), 0u) << e.what();
        }
        EXPECT_EQ(s.value("k", "d"), "kept");
        s.set_value("later", c.name);
        s.sync();
        EXPECT_EQ(stored(), std::string(R"({"k":"kept","later":")") + c.name + "\"}");
    }
    EXPECT_TRUE(capture.messages().empty()) << ::testing::PrintToString(capture.messages());
}
