// What a sync keeps that it could not write itself: a settings file that does not hold settings is
// kept beside the new one under a name that says so, never replaced and lost; one that could not be
// read at all is not replaced; a value the file cannot hold is refused where it is set, so that it
// holds no other key back.
#include "file_replacement_support.h"
#include "settings_fixture.h"
#include "system_call_supervisor.h"

#include <pembrix/settings.h>
#include <pembrix/utf8_sequence.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/refused_mode_changes.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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
        {"white space before an unfinished object", " \n{", reading_exception},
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

// A file of nothing but white space (made by hand, or by a program killed before it wrote a byte)
// holds no settings yet, as a missing one: nothing of it is lost, so it is neither kept aside nor
// told of.
TEST_F(SettingsKeeping, AnEmptyFileHoldsNoSettings)
{
    for (const char* text : {"", " \n\t\r\n "})
    {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        std::filesystem::remove_all(folder);
        store(text);
        {
            settings s;
            EXPECT_EQ(s.value("size", "default"), "default");
            s.set_value("size", "10");
            s.sync();
        }
        EXPECT_EQ(stored(), R"({"size":"10"})");
        EXPECT_EQ(ostrana_testing::folder_entries(folder), (std::vector<std::string>{"user.config", "user.config.lock"}));
    }
    EXPECT_EQ(capture.messages(), std::vector<std::string>{});
}

namespace {

// A read of the settings file that fails for a reason of the moment or of permission.
struct failed_read_case
{
    const char* name;
    bool at_open; // or at the read of the open file
    int error;
};

bool names_the_settings_file(const std::string& path)
{
    return path.size() >= 12 && path.compare(path.size() - 12, 12, "/user.config") == 0;
}

} // namespace

// A file that could not be opened or read (too many files open, no permission, an I/O error) was
// never seen: the sync does not replace it, keeps no copy of it, says why, and keeps its changes,
// which the next sync that can read the file writes beside the file's own settings.
TEST_F(SettingsKeeping, AFileThatCouldNotBeOpenedOrReadIsNeverReplaced)
{
    const failed_read_case cases[] = {
        {"too many files open", true, EMFILE},
        {"no permission", true, EACCES},
        {"an I/O error at the open", true, EIO},
        {"an I/O error at the read", false, EIO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        const std::string text = R"({"colour":"blue","size":"9"})";
        store(text);
        capture.stream()->flush();
        const std::size_t before = capture.messages().size();
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            std::atomic<bool> failing{false};
            framework_testing::system_call_supervisor supervisor([&](const framework_testing::supervised_call& made) {
                using framework_testing::system_call_supervisor;
                if (!failing)
                    return framework_testing::call_answer::go_on();
                const bool reading =
                    c.at_open ? framework_testing::is_open_call(made.number) &&
                                    (system_call_supervisor::open_flags(made) & O_ACCMODE) == O_RDONLY &&
                                    names_the_settings_file(system_call_supervisor::opened_path(made))
                              : made.number == SYS_read &&
                                    names_the_settings_file(system_call_supervisor::file_of(made.arguments[0]));
                return reading ? framework_testing::call_answer::fail(c.error)
                               : framework_testing::call_answer::go_on();
            });
            int status = 0;
            std::thread syncing([&] {
                auto calls = framework_testing::open_calls();
                calls.push_back(SYS_read);
                if (!supervisor.supervise_this_thread(calls))
                {
                    status = 90;
                    return;
                }
                settings s;
                s.set_value("size", "10");
                failing = true;
                s.sync();
                failing = false;
                status = content_of(file) == text ? 0 : 91;
                s.sync();
            });
            syncing.join();
            capture.stream()->flush();
            return status;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(stored(), R"({"colour":"blue","size":"10"})");
        EXPECT_EQ(ostrana_testing::folder_entries(folder), (std::vector<std::string>{"user.config", "user.config.lock"}));
        const auto lines = capture.messages();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                  std::vector<std::string>{"error: Impossible to write in the settings file \"" + file.string() +
                                           "\": it could not be read (" +
                                           std::string(std::strerror(c.error)) +
                                           "); it is left as it is and the changes stay to be written."});
    }
}

// A file whose name leaves no room for the suffix is kept under its name cut short before it
// (never inside a character), rather than refusing every sync for good.
TEST_F(SettingsKeeping, AFileOfALongNameIsKeptUnderAShorterOne)
{
    std::string two_byte_letters = "x";
    for (int i = 0; i < 124; ++i)
        two_byte_letters += "\xc3\xa9";
    for (const std::string& name : {std::string(250, 'n'), two_byte_letters})
    {
        SCOPED_TRACE(name.size());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << "{,}";
        {
            settings s(name);
            s.set_value("a", "1");
            s.sync();
        }
        EXPECT_EQ(content_of(folder / name), R"({"a":"1"})");
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            const std::string found = entry.path().filename().string();
            if (found != name && found.find(".lock") == std::string::npos)
                kept.push_back(found);
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_LE(kept[0].size(), 255u);
        EXPECT_TRUE(pembrix::is_utf8(kept[0]));
        EXPECT_EQ(kept[0].substr(kept[0].size() - 11), ".unreadable");
        EXPECT_EQ(name.rfind(kept[0].substr(0, kept[0].size() - 11), 0), 0u);
        EXPECT_EQ(content_of(folder / kept[0]), "{,}");
        EXPECT_EQ(capture.messages().back(), kept_line(folder / kept[0]));
    }
}
