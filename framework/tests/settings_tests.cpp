// The settings file: reading, merging by sync, the compact sorted format and the failures that
// are logged instead of losing settings.
#include "settings_fixture.h"
#include "settings_nesting.h"

#include <pembrix/settings.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

using namespace pembrix;

using Settings = settings_fixture;

TEST_F(Settings, WithoutAFileEveryKeyGivesItsDefaultAndNothingIsWritten)
{
    {
        settings s;
        EXPECT_EQ(s.value("anything", "fallback"), "fallback");
        EXPECT_EQ(s.value("anything", nullptr), "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Settings, StringValuesAreReadAndOthersAreATypeError)
{
    store(R"({"a": "x", "b": 2})");
    settings s;
    EXPECT_EQ(s.value("a", "d"), "x");
    EXPECT_EQ(s.value("c", "d"), "d");
    try
    {
        s.value("b", "d");
        FAIL() << "no throw";
    }
    catch (const std::exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("type_error"), std::string::npos) << e.what();
    }
}

TEST_F(Settings, OnlyTheFirstValueOfTheFileIsRead)
{
    store(R"({"a":"x"} trailing words)");
    settings s;
    EXPECT_EQ(s.value("a", "d"), "x");
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Settings, SyntaxErrorIsLoggedAndGivesEmptySettings)
{
    store(R"({"a": "x", "b" 2})");
    settings s;
    EXPECT_EQ(s.value("a", "d"), "d");
    const auto lines = capture.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("error: Exception thrown during settings reading: \"[json.exception.parse_error.101] ", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\".");
}

TEST_F(Settings, SyncMergesIntoTheFileCompactlyWithSortedKeys)
{
    store(R"({"shared": "from file", "z": "file only"})");
    settings s;
    // Another process adds a key meanwhile.
    store(R"({ "shared": "from file",  "z": "file only", "added": {"nested": [1, 2]} })");
    s.set_value("shared", "in memory");
    s.set_value("b", "new");
    s.sync();
    EXPECT_EQ(stored(), R"({"added":{"nested":[1,2]},"b":"new","shared":"in memory","z":"file only"})");
    EXPECT_EQ(s.value("z", "d"), "file only");
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Settings, SyncReplacesTopLevelValuesWhole)
{
    store(R"({"k": {"x": "1", "y": "2"}})");
    settings s;
    s.set_value("k", "flat");
    s.sync();
    EXPECT_EQ(stored(), R"({"k":"flat"})");
}

TEST_F(Settings, TextIsWrittenAsUtf8WithoutEscapes)
{
    {
        settings s;
        s.set_value("name", "Zo\xc3\xab \xe2\x82\xac \"q\"");
    } // the destructor syncs the change
    EXPECT_EQ(stored(), "{\"name\":\"Zo\xc3\xab \xe2\x82\xac \\\"q\\\"\"}");
    settings again;
    EXPECT_EQ(again.value("name", ""), "Zo\xc3\xab \xe2\x82\xac \"q\"");
}

TEST_F(Settings, SyncLaysOnlyTheValuesItSetOverTheFile)
{
    store(R"({"mine":"old","theirs":"old"})");
    settings s;
    // Another process changes a value this one read, and removes one.
    store(R"({"theirs":"new"})");
    s.set_value("mine", "new");
    s.sync();
    EXPECT_EQ(stored(), R"({"mine":"new","theirs":"new"})");
    EXPECT_EQ(s.value("theirs", "d"), "new");
    // Written: a later sync lays nothing more.
    store(R"({"mine":"newer"})");
    s.sync();
    EXPECT_EQ(stored(), R"({"mine":"newer"})");
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Settings, SyncsTakeALockFileBesideTheFileAndGoOnWithoutIt)
{
    {
        settings s;
        s.set_value("a", "1");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "user.config.lock"));
    EXPECT_TRUE(capture.messages().empty());
    // A lock file that cannot be used does not keep the settings from being written.
    std::filesystem::remove(folder / "user.config.lock");
    std::filesystem::create_directory(folder / "user.config.lock");
    {
        settings s;
        s.set_value("b", "2");
    }
    EXPECT_EQ(stored(), R"({"a":"1","b":"2"})");
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"warning: The settings file is synced without its lock \"" +
                                                           (folder / "user.config.lock").string() +
                                                           "\": not a regular file."});
}

TEST_F(Settings, OtherFileNamesLieInTheSameFolder)
{
    {
        settings s("other.json");
        s.set_value("a", "1");
    }
    std::ifstream in(folder / "other.json");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, R"({"a":"1"})");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Settings, FolderThatCannotBeCreatedIsLoggedAndTheChangesStay)
{
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data" / "Org") << "a file where the folder should be";
    {
        settings s;
        s.set_value("a", "1");
        s.sync();
        // The message's final line feed only ends its record.
        EXPECT_EQ(capture.messages(),
                  std::vector<std::string>{"error: Impossible to create the directory used for the settings."});
    } // still modified: the destructor tries again
    EXPECT_EQ(capture.messages().size(), 2u);
}

TEST_F(Settings, FileThatCannotBeOpenedForWritingIsLogged)
{
    std::filesystem::create_directories(file); // a folder in the file's place
    settings s;
    s.set_value("a", "1");
    s.sync();
    const auto lines = capture.messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "error: Impossible to write in the settings file: a folder, not a regular file.");
}

TEST_F(Settings, TextThatIsNotUtf8IsRefusedAndTheFileKept)
{
    store(R"({"kept":"yes"})");
    settings s;
    EXPECT_THROW(s.set_value("bad", "\xff\xfe"), std::invalid_argument);
    s.sync();
    EXPECT_EQ(stored(), R"({"kept":"yes"})");
    EXPECT_TRUE(capture.messages().empty());
    s.set_value("bad", "fine");
} // the destructor writes the mended value

// Settings are the members of one object: a file holding any other value is unreadable, and the
// next sync keeps it beside the new file it writes.
TEST_F(Settings, AFileThatHoldsNoObjectIsUnreadableAndKeptBySync)
{
    const std::string unreadable = "error: Impossible to read in the settings file: it does not hold a JSON object.";
    std::filesystem::remove_all(folder);
    for (const char* text : {"[1, 2]", "2", "\"text\"", "null"})
    {
        SCOPED_TRACE(text);
        store(text);
        const std::size_t before = capture.messages().size();
        settings s;
        EXPECT_EQ(s.value("a", "d"), "d");
        EXPECT_NO_THROW(s.set_value("a", "1"));
        EXPECT_NO_THROW(s.sync());
        EXPECT_EQ(stored(), R"({"a":"1"})");
        const auto kept = folder / "user.config.unreadable";
        EXPECT_EQ(content_of(kept), text);
        std::filesystem::remove(kept);
        const auto lines = capture.messages();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                  (std::vector<std::string>{unreadable, unreadable, kept_line(kept)}));
    }
}

// Every name of one settings file takes the lock beside the file it leads to.
TEST_F(Settings, NamesLinkedToOneFileTakeItsOneLock)
{
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_symlink("real", folder / "linked");
    store("{}");
    std::filesystem::rename(file, folder / "real" / "user.config");
    std::filesystem::create_symlink("real/user.config", file);
    std::filesystem::create_symlink("linked/user.config", folder / "alias.config");
    for (const char* name : {"user.config", "alias.config"})
    {
        settings s(name);
        s.set_value(name, "1");
        s.sync();
    }
    EXPECT_EQ(stored(), R"({"alias.config":"1","user.config":"1"})");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "real" / "user.config.lock"));
    for (const char* beside : {"user.config.lock", "alias.config.lock"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / beside))) << beside;
    EXPECT_EQ(capture.messages(), std::vector<std::string>{});
}

// A lock file that is a link to nothing is not followed to make the file it names: the sync goes
// on without the lock, saying so.
TEST_F(Settings, ALockLinkToNothingMakesNoFile)
{
    store("{}");
    const auto lock = folder / "user.config.lock";
    std::filesystem::create_symlink("made-by-the-link", lock);
    {
        settings s;
        s.set_value("a", "1");
        s.sync();
        EXPECT_EQ(stored(), R"({"a":"1"})");
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "made-by-the-link")));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"warning: The settings file is synced without its lock \"" +
                                                           lock.string() +
                                                           "\": a symbolic link to a file that does not exist."});
}

// Another user's settings file in a folder whose sticky bit keeps it to its owner cannot be replaced
// by a rename: the sync is refused with that reason, the file is kept and nothing is left beside it.
TEST_F(Settings, AnotherUsersFileInAStickyFolderIsRefusedWithItsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another account";
    constexpr uid_t nobody = 65534;
    std::filesystem::create_directories(folder);
    for (const auto& passed : {dir.path(), dir / "data", dir / "data" / "Org"})
        ASSERT_EQ(::chmod(passed.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    std::ofstream(file) << R"({"a":"0"})";
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    capture.stream()->flush();
    const auto outcome = ostrana_testing::run_in_child(20, [&] {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            return 2;
        {
            settings s;
            s.set_value("a", "1");
            s.sync();
            capture.stream()->flush();
        }
        std::_Exit(0);
    });
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    const auto lines = capture.messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "error: Impossible to write in the settings file: it belongs to another user, and the "
                             "sticky bit of its folder lets only its owner replace it.");
    EXPECT_EQ(stored(), R"({"a":"0"})");
    EXPECT_EQ(ostrana_testing::folder_entries(folder), (std::vector<std::string>{"user.config", "user.config.lock"}));
}

// A folder this process may not write gives the true reason why the lock file cannot be made.
TEST_F(Settings, ALockFileThatCannotBeMadeSaysWhy)
{
    constexpr uid_t nobody = 65534;
    std::filesystem::create_directories(folder);
    const bool root = ::geteuid() == 0;
    if (root)
    {
        // The sync runs as another account, which owns the folders.
        for (const auto& owned : {dir.path(), dir / "data", dir / "data" / "Org", folder})
            ASSERT_EQ(::chown(owned.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    capture.stream()->flush();
    const auto outcome = ostrana_testing::run_in_child(20, [&] {
        if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            return 2;
        settings s;
        s.set_value("a", "1");
        s.sync();
        capture.stream()->flush();
        std::_Exit(0);
    });
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"warning: The settings file is synced without its lock \"" +
                                            (folder / "user.config.lock").string() + "\": Permission denied.",
                                        "error: Impossible to create the settings file: Permission denied."}));
}

TEST_F(Settings, CopiesAreIndependent)
{
    settings first;
    first.set_value("a", "1");
    settings second(first);
    second.set_value("a", "2");
    EXPECT_EQ(first.value("a", ""), "1");
    EXPECT_EQ(second.value("a", ""), "2");
    settings third;
    third = second;
    EXPECT_EQ(third.value("a", ""), "2");
    first.sync();
    EXPECT_EQ(stored(), R"({"a":"1"})");
    second.sync();
    EXPECT_EQ(stored(), R"({"a":"2"})");
}

namespace {

// Something other than a regular file put at the settings path.
struct not_a_file_case
{
    const char* name;
    void (*make)(const std::filesystem::path& path);
    bool (*still_there)(const std::filesystem::path& path);
    // What the refused write says the file is.
    const char* what_it_is;
};

bool is_fifo(const std::filesystem::path& path)
{
    return std::filesystem::is_fifo(std::filesystem::symlink_status(path));
}

void make_socket(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // the socket file stays
}

const not_a_file_case not_a_file_cases[] = {
    // Opening a FIFO for reading waits for a writer, for ever when none comes.
    {"a FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     &is_fifo, "a FIFO"},
    {"a link to /dev/zero",
     [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); },
     [](const std::filesystem::path& path) { return std::filesystem::read_symlink(path) == "/dev/zero"; },
     "a character device"},
    {"a socket", &make_socket,
     [](const std::filesystem::path& path) { return std::filesystem::is_socket(std::filesystem::symlink_status(path)); },
     "a socket"},
    {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
     [](const std::filesystem::path& path) { return std::filesystem::is_empty(path); }, "a folder"},
};

} // namespace

TEST_F(Settings, WhatIsNotARegularFileIsUnreadableAndNotWrittenWithoutWaiting)
{
    for (const auto& c : not_a_file_cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make(file);
        capture.stream()->flush();
        const std::size_t before = capture.messages().size();
        // In a child, so that a read or a sync that waits for ever fails here instead of stalling.
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            int status = 0;
            {
                settings s;
                status |= s.value("a", "default") == "default" ? 0 : 1;
                s.set_value("a", "1");
                s.sync();
            } // still modified: the destructor tries again
            capture.stream()->flush();
            return status;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        const auto lines = capture.messages();
        const std::vector<std::string> read_and_write_refused = {
            "error: Impossible to read in the settings file.",
            "error: Impossible to write in the settings file: " + std::string(c.what_it_is) + ", not a regular file."};
        std::vector<std::string> expected = {"error: Impossible to read in the settings file."};
        for (int sync = 0; sync < 2; ++sync)
            expected.insert(expected.end(), read_and_write_refused.begin(), read_and_write_refused.end());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()), expected);
        EXPECT_TRUE(c.still_there(file));
    }
}

namespace {

// {"deep":[[...]]} with the array nested depth times: depth + 1 levels with the object.
std::string nested(std::size_t depth)
{
    return "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

} // namespace

TEST_F(Settings, FilesNestedTooDeeplyAreUnreadableAndSyncDoesNotCrash)
{
    constexpr auto bound = settings_nesting_bound;
    struct nesting_case
    {
        std::size_t depth;
        bool readable;
    };
    for (const auto& c : {nesting_case{bound - 1, true}, nesting_case{bound, false}, nesting_case{100000, false}})
    {
        SCOPED_TRACE(c.depth);
        store(nested(c.depth));
        capture.stream()->flush();
        const std::size_t before = capture.messages().size();
        // The recursive copy of a deep value overflowed the stack: in a child, so that a crash
        // fails this case only.
        const auto outcome = ostrana_testing::run_in_child(60, [&] {
            settings s;
            s.set_value("a", "1");
            s.sync();
            capture.stream()->flush();
            return 0;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        const auto lines = capture.messages();
        const std::vector<std::string> logged(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        if (c.readable)
        {
            EXPECT_TRUE(logged.empty());
            EXPECT_EQ(stored(), "{\"a\":\"1\"," + nested(c.depth).substr(1));
        }
        else
        {
            // Read by the constructor and again by sync, which keeps the file and writes what it has.
            const std::string refused =
                "error: Impossible to read in the settings file: values are nested deeper than " +
                std::to_string(bound) + " levels.";
            const auto kept = folder / "user.config.unreadable";
            EXPECT_EQ(logged, (std::vector<std::string>{refused, refused, kept_line(kept)}));
            EXPECT_EQ(stored(), R"({"a":"1"})");
            EXPECT_EQ(content_of(kept), nested(c.depth));
            std::filesystem::remove(kept);
        }
    }
}

// Links that loop at the settings path (put there after the object read it) fail a sync as any file
// that cannot be read does: said in the log, naming the file, no exception out of the library, the
// changes kept for the next sync; at the destruction of the object, which is the last sync, the log
// says they are lost.
TEST_F(Settings, LinksThatLoopFailASyncWithoutAThrow)
{
    const std::string refusal = "error: Impossible to write in the settings file \"" + file.string() +
                                "\": it could not be read (" + std::string(std::strerror(ELOOP)) +
                                "); it is left as it is and ";
    store(R"({"kept":"yes"})");
    {
        settings s;
        s.set_value("a", "1");
        std::filesystem::remove(file);
        std::filesystem::create_symlink("user.config", file);
        EXPECT_NO_THROW(s.sync());
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        EXPECT_EQ(capture.messages(), std::vector<std::string>{refusal + "the changes stay to be written."});
        std::filesystem::remove(file);
        s.sync();
        EXPECT_EQ(stored(), R"({"a":"1"})");
    }
    {
        settings s;
        s.set_value("b", "2");
        std::filesystem::remove(file);
        std::filesystem::create_symlink("user.config", file);
    }
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{refusal + "the changes stay to be written.",
                                                            refusal + "the changes are lost."}));
}
