// Loading plug-ins: what the registry holds and what is logged for complete, sparse and broken
// plug-ins, how plug-ins and entries are numbered, and how clearing unloads them.
#include "plugin_child.h"
#include "plugin_test_support.h"

#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>
#include <ostrana/plugin_trials.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/temp_dir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace ostrana;
using host_testing::copy_of;
using host_testing::held_by_file;
using host_testing::is_loaded;
using host_testing::library_holding;
using host_testing::log_in_child;
using host_testing::logged_child;
using host_testing::records_of;
using host_testing::text_of_file;
using testing::Contains;
using testing::ElementsAre;
using testing::Each;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Matcher;
using testing::Not;
using testing::StartsWith;

namespace {

const std::string complete_plugin = TEST_PLUGIN_COMPLETE;
const std::string sparse_plugin = TEST_PLUGIN_SPARSE_DETAIL;
const std::string skipped_plugin = TEST_PLUGIN_SKIPPED_ENTRIES;
const std::string all_skipped_plugin = TEST_PLUGIN_ALL_SKIPPED;
// Plug-ins that need libraries found beside them through RUNPATH or RPATH $ORIGIN: libdep.so;
// libmid.so, which needs libdep.so through its own RUNPATH; libbare.so, which needs libdep.so
// through the plug-in's RPATH; libloopa.so, which needs libloopb.so, which needs libloopa.so.
const std::string dependent_plugin = TEST_PLUGIN_DEPENDENT;
const std::string dependency_library = TEST_PLUGIN_DEPENDENCY;
const std::string two_levels_plugin = TEST_PLUGIN_TWO_LEVELS;
const std::string middle_library = TEST_LIBRARY_MID;
const std::string rpath_two_levels_plugin = TEST_PLUGIN_TWO_LEVELS_RPATH;
const std::string bare_middle_library = TEST_LIBRARY_BARE;
const std::string loop_plugin = TEST_PLUGIN_LOOP;
const std::string loop_first_library = TEST_LIBRARY_LOOPA;
const std::string loop_second_library = TEST_LIBRARY_LOOPB;

class PluginLoading : public host_testing::plugin_test
{
protected:
    // Messages as "level: text", from the index-th on.
    std::vector<std::string> messages(std::size_t from = 0) const
    {
        auto all = capture_.messages();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
};

template <typename Map>
std::vector<std::int32_t> keys_of(const Map& map)
{
    std::vector<std::int32_t> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

template <typename Map>
std::vector<std::string> identifiers_of(const Map& map)
{
    std::vector<std::string> identifiers;
    for (const auto& entry : map)
        identifiers.push_back(entry.second->identifier());
    return identifiers;
}

// The lines listing a skipped format handler's required slots, in the order they are logged.
std::vector<std::string> slot_lines(const std::set<std::string>& missing)
{
    std::vector<std::string> lines;
    for (const char* slot : {"capabilities", "detect_extension", "detect_signature", "extensions", "identifier",
                             "num_extensions", "read_data", "read_metadata", "vendor", "write"})
        lines.push_back(std::string("trace:  - ") + slot + ": " + (missing.count(slot) ? "null" : "implemented"));
    return lines;
}

// A copy of a plug-in in folder with copies of the libraries it needs beside it, each under its
// own file name and cut to the given number of bytes; the plug-in's path.
std::string plugin_with_libraries(const std::filesystem::path& folder, const std::string& plugin,
                                  const std::vector<std::pair<std::string, std::size_t>>& libraries)
{
    std::filesystem::create_directories(folder);
    for (const auto& [library, bytes] : libraries)
        copy_of(library, folder / std::filesystem::path(library).filename(), bytes);
    return copy_of(plugin, folder / std::filesystem::path(plugin).filename(), SIZE_MAX);
}

// The refusal of a plug-in whose chain of needed libraries (file names beside it) ends in one cut
// to 3000 bytes.
std::vector<Matcher<std::string>> refused_for_truncated_need(const std::string& path,
                                                             const std::vector<std::string>& chain)
{
    std::string line = "error: " + path;
    for (const auto& name : chain)
        line += ": needs " + (std::filesystem::path(path).parent_path() / name).string();
    return {"error: Plugin opening failed with the error 1 (filename: " + path + ").",
            line + ": the file is truncated: a loadable segment ends beyond its 3000 bytes"};
}

} // namespace

// --- Refusals ------------------------------------------------------------------------------------

namespace {

struct refusal_case
{
    const char* name;
    bool null_handle;
    std::function<std::string(const ostrana_testing::temp_dir&)> path;
    std::function<std::vector<Matcher<std::string>>(const std::string&)> messages;
};

std::vector<Matcher<std::string>> opening_failed(const std::string& path)
{
    return {"error: Plugin opening failed with the error 1 (filename: " + path + ").",
            StartsWith("error: " + path + ": ")};
}

std::vector<Matcher<std::string>> refused_after_opening(const std::string& path, const std::string& error)
{
    return {"trace: Plugin opened successfully (filename: " + path + ").",
            "trace: Plugin symbol loaded successfully (filename: " + path + ").", "error: " + error,
            "trace: Plugin closed successfully (filename: " + path + ")"};
}

std::vector<Matcher<std::string>> refused_detail(const std::string& path)
{
    return refused_after_opening(path, "A plugin has not implemented the detail API and cannot be loaded (filename: " +
                                           path + ").");
}

const refusal_case refusal_cases[] = {
    {"null handle", true, [](const auto&) { return complete_plugin; },
     [](const std::string&) -> std::vector<Matcher<std::string>> { return {"error: Null plugin handle passed."}; }},
    {"empty path", false, [](const auto&) { return std::string(); },
     [](const std::string&) -> std::vector<Matcher<std::string>> {
         return {"error: Impossible to load a plugin with a null or empty path."};
     }},
    {"missing file", false, [](const auto& dir) { return (dir / "missing.so").string(); }, opening_failed},
    {"text file", false,
     [](const auto& dir) {
         std::ofstream(dir / "notes.so") << std::string(40, 'x') << "\nThis is a text file, not a library.\n";
         return (dir / "notes.so").string();
     },
     opening_failed},
    {"library for another architecture", false,
     [](const auto& dir) {
         // e_machine, the 16-bit field at byte 18 of the ELF header, set to 183 (AArch64).
         std::string path = copy_of(complete_plugin, dir / "aarch64.so", SIZE_MAX);
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(18);
         file.write("\xB7\x00", 2);
         return path;
     },
     // This process runs on x86-64 (ELF machine 62).
     [](const std::string& path) -> std::vector<Matcher<std::string>> {
         return {"error: Plugin opening failed with the error 1 (filename: " + path + ").",
                 "error: " + path + ": the library is built for another processor (ELF machine 183, expected 62)"};
     }},
    {"truncated library", false,
     [](const auto& dir) {
         // The ELF and program headers stay whole; the first loadable segment is cut.
         return copy_of(complete_plugin, dir / "truncated.so", 3000);
     },
     [](const std::string& path) -> std::vector<Matcher<std::string>> {
         return {"error: Plugin opening failed with the error 1 (filename: " + path + ").",
                 "error: " + path + ": the file is truncated: a loadable segment ends beyond its " +
                     std::to_string(std::filesystem::file_size(path)) + " bytes"};
     }},
    {"plug-in needing a truncated library beside it", false,
     [](const auto& dir) {
         // Found through the plug-in's RUNPATH $ORIGIN; its first loadable segment stays whole.
         copy_of(dependency_library, dir / "libdep.so", 3000);
         return copy_of(dependent_plugin, dir / "dependent.so", SIZE_MAX);
     },
     [](const std::string& path) -> std::vector<Matcher<std::string>> {
         const std::string library = (std::filesystem::path(path).parent_path() / "libdep.so").string();
         return {"error: Plugin opening failed with the error 1 (filename: " + path + ").",
                 "error: " + path + ": needs " + library +
                     ": the file is truncated: a loadable segment ends beyond its 3000 bytes"};
     }},
    {"plug-in needing a truncated library two levels down", false,
     [](const auto& dir) {
         return plugin_with_libraries(dir.path(), two_levels_plugin, {{middle_library, SIZE_MAX}, {dependency_library, 3000}});
     },
     [](const std::string& path) { return refused_for_truncated_need(path, {"libmid.so", "libdep.so"}); }},
    {"plug-in needing a truncated library two levels down through its own RPATH", false,
     [](const auto& dir) {
         return plugin_with_libraries(dir.path(), rpath_two_levels_plugin,
                                      {{bare_middle_library, SIZE_MAX}, {dependency_library, 3000}});
     },
     [](const std::string& path) { return refused_for_truncated_need(path, {"libbare.so", "libdep.so"}); }},
    {"plug-in needing a cycle of libraries with a truncated one", false,
     [](const auto& dir) {
         return plugin_with_libraries(dir.path(), loop_plugin, {{loop_first_library, SIZE_MAX}, {loop_second_library, 3000}});
     },
     [](const std::string& path) { return refused_for_truncated_need(path, {"libloopa.so", "libloopb.so"}); }},
    {"library without the entry point", false, [](const auto&) { return std::string(TEST_PLUGIN_NO_ENTRY); },
     [](const std::string& path) -> std::vector<Matcher<std::string>> {
         return {"trace: Plugin opened successfully (filename: " + path + ").",
                 "error: Plugin symbol loading failed as no 'ostrana_plugin_api' symbol was found (filename: " + path +
                     ").",
                 "trace: Plugin closed successfully (filename: " + path + ")"};
     }},
    {"detail count of 2", false, [](const auto&) { return std::string(TEST_PLUGIN_DETAIL_COUNT); }, refused_detail},
    {"null detail record", false, [](const auto&) { return std::string(TEST_PLUGIN_DETAIL_NULL); }, refused_detail},
    {"detail record without name", false, [](const auto&) { return std::string(TEST_PLUGIN_DETAIL_NAMELESS); },
     [](const std::string& path) {
         return refused_after_opening(path, "The plugin_detail_api::name() method was not implemented, thus the "
                                            "plugin cannot be loaded (filename: " +
                                                path + ").");
     }},
    {"entry point throwing for the detail record", false,
     [](const auto&) { return std::string(TEST_PLUGIN_THROWING_DETAIL); },
     [](const std::string& path) -> std::vector<Matcher<std::string>> {
         return {"trace: Plugin opened successfully (filename: " + path + ").",
                 "trace: Plugin symbol loaded successfully (filename: " + path + ").",
                 "trace: Plugin closed successfully (filename: " + path + ")",
                 "error: Plugin loading stopped by an exception: the plug-in failed on purpose (filename: " + path +
                     ")."};
     }},
};

} // namespace

TEST_F(PluginLoading, RefusedLoadsRegisterNothingTakeNoNumberAndLeaveNothingLoaded)
{
    for (const auto& c : refusal_cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = c.path(dir_);
        const std::size_t logged = capture_.messages().size();
        plugin_manager manager;
        plugin_handle handle;

        EXPECT_FALSE(manager.load(c.null_handle ? nullptr : &handle, path));

        EXPECT_THAT(messages(logged), ElementsAreArray(c.messages(path)));
        // The loader's own texts name the path given, not the name under which the file was opened.
        EXPECT_THAT(messages(logged), Each(Not(HasSubstr("/proc/"))));
        EXPECT_THAT(get_plugin_registry(), IsEmpty());
        EXPECT_EQ(handle.id(), -1);
        if (!path.empty())
        {
            EXPECT_FALSE(is_loaded(path));
        }
        plugin_handle next;
        ASSERT_TRUE(manager.load(&next, sparse_plugin));
        EXPECT_EQ(next.id(), 0);
    }
}

// --- Paths that are not regular files -----------------------------------------------------------

namespace {

// What a load in a child process logged, and how the child ended.
struct child_load
{
    bool blocked = false; // the alarm ended the child: the load never returned
    bool loaded = false;
    bool registered = false;
    bool next_loaded = false; // the same manager then loaded another plug-in under number 0
    std::vector<std::string> messages;
};

// Loads path, then another plug-in, in a child process ended after 10 s; the log lines kept are
// those of the first load.
child_load load_in_child(const ostrana_testing::log_capture& capture, const std::string& path)
{
    const logged_child child = log_in_child(capture, 10, [&] {
        plugin_manager manager;
        plugin_handle handle;
        const bool loaded = manager.load(&handle, path);
        const bool registered = !get_plugin_registry().empty();
        plugin_handle next;
        const bool next_loaded = manager.load(&next, sparse_plugin) && next.id() == 0;
        return (loaded ? 1 : 0) | (registered ? 2 : 0) | (next_loaded ? 4 : 0);
    });
    child_load outcome;
    outcome.blocked = child.blocked();
    const bool exited = child.ended.exited;
    outcome.loaded = exited && (child.ended.exit_code & 1) != 0;
    outcome.registered = exited && (child.ended.exit_code & 2) != 0;
    outcome.next_loaded = exited && (child.ended.exit_code & 4) != 0;
    // The lines of the first load: the other's start with its opening.
    const std::string next_opened = "trace: Plugin opened successfully (filename: " + sparse_plugin + ").";
    for (const auto& message : child.messages)
    {
        if (message == next_opened)
            break;
        outcome.messages.push_back(message);
    }
    return outcome;
}

// A socket bound at path, left for the folder's removal; false when none can be made here.
bool make_socket(const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound;
}

std::vector<Matcher<std::string>> not_a_regular_file(const std::string& path, const std::string& refused,
                                                     const std::string& kind)
{
    return {"error: Plugin opening failed with the error 1 (filename: " + path + ").",
            "error: " + refused + ": the path leads to " + kind + ", not to a regular file: only regular files are loaded"};
}

struct irregular_case
{
    const char* name;
    // Makes what the case offers in the folder; the path to load.
    std::function<std::string(const std::filesystem::path&)> make;
    std::function<std::vector<Matcher<std::string>>(const std::string&)> messages;
};

const irregular_case irregular_cases[] = {
    {"FIFO",
     [](const auto& folder) {
         const auto path = folder / "fifo.so";
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path.string();
     },
     [](const std::string& path) { return not_a_regular_file(path, path, "a FIFO"); }},
    {"link to a FIFO",
     [](const auto& folder) {
         EXPECT_EQ(::mkfifo((folder / "target").c_str(), 0600), 0);
         std::filesystem::create_symlink(folder / "target", folder / "linked.so");
         return (folder / "linked.so").string();
     },
     [](const std::string& path) { return not_a_regular_file(path, path, "a FIFO"); }},
    {"socket",
     [](const auto& folder) {
         EXPECT_TRUE(make_socket(folder / "socket.so"));
         return (folder / "socket.so").string();
     },
     [](const std::string& path) { return not_a_regular_file(path, path, "a socket"); }},
    {"link to a character device",
     [](const auto& folder) {
         std::filesystem::create_symlink("/dev/null", folder / "null.so");
         return (folder / "null.so").string();
     },
     [](const std::string& path) { return not_a_regular_file(path, path, "a character device"); }},
    {"folder",
     [](const auto& folder) {
         std::filesystem::create_directories(folder / "folder.so");
         return (folder / "folder.so").string();
     },
     [](const std::string& path) { return not_a_regular_file(path, path, "a folder"); }},
    {"plug-in needing a library that is a FIFO beside it",
     [](const auto& folder) {
         // Found through the plug-in's RUNPATH $ORIGIN, where the loader would wait on it for ever.
         EXPECT_EQ(::mkfifo((folder / "libdep.so").c_str(), 0600), 0);
         return copy_of(dependent_plugin, folder / "dependent.so", SIZE_MAX);
     },
     [](const std::string& path) {
         const std::string library = (std::filesystem::path(path).parent_path() / "libdep.so").string();
         return not_a_regular_file(path, path + ": needs " + library, "a FIFO");
     }},
};

} // namespace

// Only regular files (after links) are loaded: anything else is refused with a message, without
// waiting on it (the loader's open of a FIFO waits for a writer for ever). The manager then goes
// on loading.
TEST_F(PluginLoading, PathsThatAreNotRegularFilesAreRefusedWithoutBlocking)
{
    for (const auto& c : irregular_cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir_ / c.name;
        std::filesystem::create_directories(folder);
        const std::string path = c.make(folder);

        const child_load outcome = load_in_child(capture_, path);

        ASSERT_FALSE(outcome.blocked) << "the load blocked on " << path;
        EXPECT_FALSE(outcome.loaded);
        EXPECT_FALSE(outcome.registered);
        EXPECT_TRUE(outcome.next_loaded);
        EXPECT_THAT(outcome.messages, ElementsAreArray(c.messages(path)));
    }
}

// --- Plug-ins whose initialiser fails ----------------------------------------------------------

namespace {

const std::string throwing_plugin = TEST_PLUGIN_THROWING_INITIALISER;
const std::string aborting_plugin = TEST_PLUGIN_ABORTING_INITIALISER;
// Throws in any process but the probe, as a file changed between its trial and its load would.
const std::string throwing_outside_probe_plugin = TEST_PLUGIN_THROWING_OUTSIDE_PROBE;

// The first count lines (all, when fewer).
std::vector<std::string> first_of(const std::vector<std::string>& lines, std::size_t count)
{
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size()))};
}

std::vector<std::string> refused_on_trial(const std::string& path, const std::string& what)
{
    return {"error: Plugin opening failed with the error 1 (filename: " + path + ").", "error: " + path + ": " + what};
}

const std::string threw_on_trial = "the library's initialisation threw an exception (static initialiser throws on "
                                   "purpose) when it was tried in a separate process; the file is not loaded";

struct failing_initialiser_case
{
    const char* name;
    const std::string& plugin;
    std::string refusal; // after "<path>: "
};

const failing_initialiser_case failing_initialiser_cases[] = {
    {"throwing", throwing_plugin, threw_on_trial},
    {"aborting", aborting_plugin,
     "the library's initialisation ended the separate process it was tried in with the signal SIGABRT (Aborted); "
     "the file is not loaded"},
};

// A file at path holding the bytes of source: a new file in place of the one there (which is kept
// under the name path.replaced, so that the new file cannot take its inode number), or the file
// there rewritten (the same inode).
enum class put_as
{
    new_file,
    rewritten_file,
};

// False when the file could not be put there as asked.
bool put_at(const std::string& source, const std::string& path, put_as how)
{
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    if (how == put_as::new_file)
        std::filesystem::rename(path, path + ".replaced");
    {
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!out.flush())
            return false;
    }
    struct stat after {};
    if (!existed || ::stat(path.c_str(), &after) != 0)
        return false;
    return (after.st_ino == before.st_ino) == (how == put_as::rewritten_file);
}

} // namespace

// A plug-in whose static initialiser throws or aborts while the loader maps it is tried in a
// separate process first: the load returns false and logs the file and what the initialiser did,
// the host goes on, nothing of the file stays in the process, and each load of it (under any
// name) tries it again. Other plug-ins load. In a child, which a regression would leave with a
// half-loaded library or end.
TEST_F(PluginLoading, PluginWhoseInitialiserFailsIsRefusedEachTimeAndLeavesNothingLoaded)
{
    for (const auto& c : failing_initialiser_cases)
    {
        SCOPED_TRACE(c.name);
        const std::string link = (dir_ / (std::string(c.name) + "-other-name.so")).string();
        std::filesystem::create_symlink(c.plugin, link);

        const logged_child child = log_in_child(capture_, 30, [&] {
            int failures = 0;
            plugin_manager manager;
            for (const std::string& offered : {c.plugin, c.plugin, link})
            {
                plugin_handle handle;
                failures |= manager.load(&handle, offered) || handle.id() != -1 ? 1 : 0;
            }
            failures |= get_plugin_registry().empty() ? 0 : 2;
            failures |= is_loaded(c.plugin) ? 4 : 0;
            plugin_handle other;
            failures |= manager.load(&other, sparse_plugin) && other.id() == 0 ? 0 : 8;
            return failures;
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0);
        std::vector<std::string> expected;
        for (const std::string& offered : {c.plugin, c.plugin, link})
        {
            const auto lines = refused_on_trial(offered, c.refusal);
            expected.insert(expected.end(), lines.begin(), lines.end());
        }
        EXPECT_THAT(first_of(child.messages, expected.size()), ElementsAreArray(expected));
        EXPECT_THAT(child.messages, Contains("trace: Plugin opened successfully (filename: " + sparse_plugin + ")."));
    }
}

namespace {

// Work another thread does after a plug-in's initialiser threw: each takes the loader's lock,
// which the load must have left free.
struct other_thread_case
{
    const char* name;
    std::function<bool()> work; // true when it did what it should
};

const other_thread_case other_thread_cases[] = {
    {"loading a plug-in",
     [] {
         plugin_manager manager;
         plugin_handle handle;
         return manager.load(&handle, complete_plugin);
     }},
    {"opening a library",
     [] {
         void* library = dlopen(dependency_library.c_str(), RTLD_NOW | RTLD_LOCAL);
         return library && dlclose(library) == 0;
     }},
    {"looking up the library of an address",
     [] { return !library_holding(reinterpret_cast<const void*>(&dlopen)).empty(); }},
    {"opening a character set conversion of a module of its own",
     [] {
         const iconv_t conversion = iconv_open("UTF-8", "ISO-8859-15");
         return conversion != reinterpret_cast<iconv_t>(-1) && iconv_close(conversion) == 0;
     }},
};

} // namespace

// The loader holds its lock while it runs a library's initialisers; one that throws through it
// once left that lock held by the loading thread, so that any other thread that then loaded a
// plug-in or a library, or asked the loader anything, waited for ever. Each case in a child ended
// after 10 s.
TEST_F(PluginLoading, PluginWhoseInitialiserThrowsLeavesOtherThreadsFreeToUseTheLoader)
{
    for (const auto& c : other_thread_cases)
    {
        SCOPED_TRACE(c.name);
        const logged_child child = log_in_child(capture_, 10, [&] {
            plugin_manager manager;
            plugin_handle handle;
            const bool loaded = manager.load(&handle, throwing_plugin);
            bool done = false;
            std::thread other([&] { done = c.work(); });
            other.join();
            return (loaded ? 1 : 0) | (done ? 0 : 2);
        });

        ASSERT_FALSE(child.blocked()) << "the other thread waited for the loader for ever";
        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0);
        EXPECT_THAT(child.messages, IsSupersetOf(refused_on_trial(throwing_plugin, threw_on_trial)));
    }
}

// The loader matches a library already loaded by the path it was given, whatever file is at that
// path now: a plug-in whose initialiser threw must leave nothing at its path, so that a mended
// file put there (a new file, or the same one rewritten) loads as itself, with its records.
TEST_F(PluginLoading, MendedFileAtTheRefusedPathLoadsAsItself)
{
    for (const put_as how : {put_as::new_file, put_as::rewritten_file})
    {
        SCOPED_TRACE(how == put_as::new_file ? "new file" : "rewritten file");
        const std::string path = (dir_ / (how == put_as::new_file ? "new.so" : "rewritten.so")).string();
        copy_of(throwing_plugin, path, SIZE_MAX);

        const logged_child child = log_in_child(capture_, 30, [&] {
            plugin_manager manager;
            plugin_handle refused;
            int failures = manager.load(&refused, path) ? 1 : 0;
            failures |= put_at(complete_plugin, path, how) ? 0 : 8;
            plugin_handle mended;
            failures |= manager.load(&mended, path) && mended.id() == 0 ? 0 : 2;
            const auto& registry = get_plugin_registry();
            const bool itself = registry.size() == 1 && std::string(registry[0].detail->name()) == "test.complete" &&
                                registry[0].callable_units.size() == 3 && registry[0].data_formats.size() == 2 &&
                                held_by_file(registry[0].detail, path);
            failures |= itself ? 0 : 4;
            return failures;
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0) << "1: the throwing file loaded, 2: the mended one did not, 4: the "
                                               "registration is not the mended file's, 8: the file was not put there";
        EXPECT_THAT(child.messages, Contains("trace: Plugin detail API loaded successfully (name: "
                                                      "test.complete, author: Test Author, version: 1.2.3, filename: " +
                                                      path + ")"));
    }
}

// An initialiser that passes its trial and throws in this process all the same (the file changed
// in between, or it behaves otherwise here) is still caught; the loader then keeps the library
// half-initialised and matches it by path and by file, so the path and the file (under any name)
// are refused for the rest of the process, and a mended file at that path too. The loading thread
// goes on loading other plug-ins. In a child, which keeps the half-loaded library.
TEST_F(PluginLoading, InitialiserThrowingOnlyAfterItsTrialRefusesItsPathAndFileForTheProcess)
{
    const std::string path = copy_of(throwing_outside_probe_plugin, dir_ / "plugin.so", SIZE_MAX);
    const std::string hard_link = (dir_ / "hard-link.so").string();
    std::filesystem::create_hard_link(path, hard_link);
    const std::string other = copy_of(complete_plugin, dir_ / "other.so", SIZE_MAX);

    const logged_child child = log_in_child(capture_, 30, [&] {
        plugin_manager manager;
        int failures = 0;
        plugin_handle handle;
        failures |= manager.load(&handle, path) ? 1 : 0;
        failures |= manager.load(&handle, hard_link) ? 2 : 0;
        failures |= put_at(complete_plugin, path, put_as::new_file) ? 0 : 32;
        failures |= manager.load(&handle, path) ? 4 : 0;
        failures |= get_plugin_registry().empty() ? 0 : 8;
        failures |= manager.load(&handle, other) && handle.id() == 0 ? 0 : 16;
        return failures;
    });

    ASSERT_TRUE(child.ended.exited) << child.ended.describe();
    EXPECT_EQ(child.ended.exit_code, 0);
    const std::string refused = ": a library loaded from this path, or from this file under another name, threw an "
                                "exception in its initialisation earlier in this process; refused until the process "
                                "ends";
    const std::vector<std::string> expected = {
        "error: Plugin opening failed with the error 1 (filename: " + path + ").",
        "error: " + path +
            ": the library's initialisation threw an exception (static initialiser throws on purpose) in this "
            "process, although it had not in its trial in a separate process (the file changed in between, or its "
            "initialisers depend on the process they run in); the loader keeps it half-initialised and its own lock "
            "held by this thread, and this path and this file are refused until the process ends",
        "error: Plugin opening failed with the error 1 (filename: " + hard_link + ").",
        "error: " + hard_link + refused,
        "error: Plugin opening failed with the error 1 (filename: " + path + ").",
        "error: " + path + refused,
        "trace: Plugin opened successfully (filename: " + other + ").",
    };
    EXPECT_THAT(first_of(child.messages, expected.size()), ElementsAreArray(expected));
}

// --- The trial's process ---------------------------------------------------------------------------

namespace {

const std::string lock_and_helper_plugin = TEST_PLUGIN_TAKES_A_LOCK_AND_A_HELPER;
const std::string slow_on_trial_plugin = TEST_PLUGIN_SLOW_ON_TRIAL;
const std::string writes_errors_on_trial_plugin = TEST_PLUGIN_WRITES_ERRORS_ON_TRIAL;

struct descriptor_case
{
    const char* name;
    // Run in the child before the load: leaves its standard descriptors as the case has them.
    std::function<void(const std::filesystem::path& data)> arrange;
};

const descriptor_case descriptor_cases[] = {
    {"standard descriptors closed",
     [](const auto&) {
         for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
             ::close(fd);
     }},
    {"data file as descriptor 2",
     [](const auto& data) {
         ::close(STDERR_FILENO);
         // Opened without close-on-exec, as a file of the host's may be; it takes descriptor 2.
         ::open(data.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
     }},
};

} // namespace

// A daemon that closed its standard descriptors gave the trial's pipe descriptors 0 and 1, which
// the probe's own set-up then replaced: every plug-in was refused. And a file of the host's that
// took descriptor 2 is no error output for the probe: a plug-in's text must not reach it.
TEST_F(PluginLoading, StandardDescriptorsOfTheHostDoNotDisturbTheTrial)
{
    for (const auto& c : descriptor_cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path data = dir_ / (std::string(c.name) + ".data");
        const logged_child child = log_in_child(capture_, 20, [&] {
            c.arrange(data);
            plugin_manager manager;
            plugin_handle sound;
            plugin_handle writing;
            return (manager.load(&sound, complete_plugin) ? 0 : 1) |
                   (manager.load(&writing, writes_errors_on_trial_plugin) ? 0 : 2);
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0) << testing::PrintToString(child.messages);
        EXPECT_EQ(text_of_file(data), "");
    }
}

// A plug-in that takes a single-instance lock and starts a helper process at initialisation, and
// gives both back in its destructor, loads again and again: its trial's destructor runs before
// the host loads it, so the lock is free, and no helper outlives its load.
TEST_F(PluginLoading, TrialRunsTheDestructorsOfTheFileBeforeItIsLoaded)
{
    const std::filesystem::path lock = dir_ / "instance.lock";
    const std::filesystem::path helpers = dir_ / "helpers";

    const logged_child child = log_in_child(capture_, 30, [&] {
        ::setenv("OSTRANA_TEST_LOCK_FILE", lock.c_str(), 1);
        ::setenv("OSTRANA_TEST_HELPERS", helpers.c_str(), 1);
        int failures = 0;
        for (int round = 0; round < 3; ++round)
        {
            plugin_manager manager;
            plugin_handle handle;
            failures |= manager.load(&handle, lock_and_helper_plugin) ? 0 : 1;
            manager.clear();
        }
        return failures;
    });

    std::vector<pid_t> started;
    std::istringstream listed(text_of_file(helpers));
    for (pid_t pid; listed >> pid;)
        started.push_back(pid);
    std::vector<pid_t> alive;
    for (const pid_t pid : started)
        if (::kill(pid, 0) == 0)
        {
            alive.push_back(pid);
            ::kill(pid, SIGKILL);
        }
    ASSERT_TRUE(child.ended.exited) << child.ended.describe();
    EXPECT_EQ(child.ended.exit_code, 0) << testing::PrintToString(child.messages);
    EXPECT_FALSE(std::filesystem::exists(lock));
    // Each round starts one helper in its trial and one in the host.
    EXPECT_EQ(started.size(), 6u);
    EXPECT_THAT(alive, IsEmpty()) << "helpers left running";
}

// A file the process holds already (a second load of it) is handed back by the loader
// without its initialisers: no trial, which would find the lock that the loaded copy holds.
TEST_F(PluginLoading, FileHeldAlreadyLoadsAgainWithoutATrial)
{
    const std::filesystem::path lock = dir_ / "instance.lock";
    const std::filesystem::path helpers = dir_ / "helpers";

    const logged_child child = log_in_child(capture_, 30, [&] {
        ::setenv("OSTRANA_TEST_LOCK_FILE", lock.c_str(), 1);
        ::setenv("OSTRANA_TEST_HELPERS", helpers.c_str(), 1);
        plugin_manager manager;
        plugin_handle one;
        plugin_handle other;
        int failures = manager.load(&one, lock_and_helper_plugin) ? 0 : 1;
        failures |= manager.load(&other, lock_and_helper_plugin) ? 0 : 2;
        failures |= std::filesystem::exists(lock) ? 0 : 4;
        manager.clear();
        failures |= std::filesystem::exists(lock) ? 8 : 0;
        return failures;
    });

    std::istringstream listed(text_of_file(helpers));
    std::size_t started = 0;
    for (pid_t pid; listed >> pid; ++started)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(child.ended.exited) << child.ended.describe();
    EXPECT_EQ(child.ended.exit_code, 0) << "1, 2: a load refused, 4: no lock while loaded, 8: lock left";
    // One helper in the trial of the first load, one in the host.
    EXPECT_EQ(started, 2u);
}

namespace {

struct clean_up_case
{
    const char* name;
    std::string plugin;
    std::string warning; // after "warning: <path>: "
};

const clean_up_case clean_up_cases[] = {
    {"aborting", TEST_PLUGIN_CLEAN_UP_ABORTS_ON_TRIAL,
     "the library's clean-up (its destructors and exit handlers) ended the separate process it was tried in with "
     "the signal SIGABRT (Aborted); the file is loaded all the same"},
    {"never ending", TEST_PLUGIN_CLEAN_UP_HANGS_ON_TRIAL,
     "the library's clean-up (its destructors and exit handlers) did not end within 5 s in the separate process it "
     "was tried in, which was stopped; the file is loaded all the same"},
};

} // namespace

// A clean-up that fails in the trial, after the initialisers returned, is no refused
// initialiser: the file loads, with a warning saying what happened.
TEST_F(PluginLoading, CleanUpFailingInTheTrialIsReportedAndTheFileLoads)
{
    for (const auto& c : clean_up_cases)
    {
        SCOPED_TRACE(c.name);
        const logged_child child = log_in_child(capture_, 30, [&] {
            plugin_manager manager;
            plugin_handle handle;
            return manager.load(&handle, c.plugin) ? 0 : 1;
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0) << testing::PrintToString(child.messages);
        EXPECT_THAT(first_of(child.messages, 2),
                    ElementsAre("warning: " + c.plugin + ": " + c.warning,
                                "trace: Plugin opened successfully (filename: " + c.plugin + ")."));
    }
}

namespace {

// The number the next descriptor opened gets.
int lowest_free_descriptor()
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

// The inode of a pipe whose writing end this process holds among the descriptors from, other
// than the one of known; 0 for none.
ino_t writing_end(int from, ino_t known)
{
    for (int fd = from; fd < from + 16; ++fd)
    {
        struct stat status {};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY && ::fstat(fd, &status) == 0 &&
            S_ISFIFO(status.st_mode) && status.st_ino != known)
            return status.st_ino;
    }
    return 0;
}

} // namespace

// A process forked by another thread while a trial starts keeps a copy of the host's end of the
// probe's report line, which stays open as long as that process lives: the trial ends with the
// probe all the same, not with that process, even when the probe ends without a word (here an
// initialiser that aborts). While such a plug-in is tried again and again, another thread forks
// as long as such a line is open; each fork that took a copy of it lives far longer than the
// child's time limit, the others end at once.
TEST_F(PluginLoading, ForkByAnotherThreadDuringATrialDoesNotHoldTheLoad)
{
    const logged_child child = log_in_child(capture_, 30, [&] {
        // A fork that kept a copy of a line says so here.
        int kept[2];
        if (::pipe2(kept, O_CLOEXEC | O_NONBLOCK) != 0)
            return 4;
        const int from = lowest_free_descriptor();
        // The line of log_in_child.
        const ino_t known = writing_end(3, 0);
        std::atomic<bool> loading {true};
        std::vector<pid_t> forked;
        std::thread forking([&] {
            while (loading)
            {
                const ino_t line = writing_end(from, known);
                if (line == 0)
                    continue;
                const pid_t pid = ::fork();
                if (pid == 0)
                {
                    if (writing_end(from, known) != line)
                        ::_exit(0);
                    // Gone with the thread that made it, should the time limit end the child.
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                    (void)!::write(kept[1], "k", 1);
                    ::sleep(60);
                    ::_exit(0);
                }
                if (pid > 0)
                    forked.push_back(pid);
            }
        });
        const auto holding = [&] {
            pollfd said {kept[0], POLLIN, 0};
            return ::poll(&said, 1, 0) > 0;
        };
        // Until a fork holds a line (or a long while), which a few dozen loads make likely.
        int failures = 0;
        plugin_manager manager;
        for (int round = 0; round < 200 && !holding(); ++round)
        {
            plugin_handle handle;
            failures |= manager.load(&handle, aborting_plugin) ? 1 : 0;
        }
        // The load during which a fork took the line, and one more.
        plugin_handle handle;
        failures |= manager.load(&handle, aborting_plugin) ? 1 : 0;
        failures |= holding() ? 0 : 2;
        loading = false;
        forking.join();
        for (const pid_t pid : forked)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(kept[0]);
        ::close(kept[1]);
        return failures;
    });

    ASSERT_FALSE(child.blocked()) << "a load waited for a process forked by another thread";
    ASSERT_TRUE(child.ended.exited) << child.ended.describe();
    EXPECT_EQ(child.ended.exit_code, 0) << "1: loaded, 2: no fork took a copy of a report line, 4: no pipe";
}

namespace {

struct replacement_case
{
    const char* name;
    // Puts the plug-in tried at path: as a link to tried, or a file of its own.
    std::function<void(const std::filesystem::path& path, const std::string& tried)> put;
    // Puts the plug-in at source at path in one step.
    std::function<void(const std::filesystem::path& path, const std::string& source)> replace;
};

const replacement_case replacement_cases[] = {
    {"link re-pointed",
     [](const auto& path, const auto& tried) { std::filesystem::create_symlink(tried, path); },
     [](const auto& path, const auto& source) {
         const auto link = path.parent_path() / "new-link";
         std::filesystem::create_symlink(source, link);
         std::filesystem::rename(link, path);
     }},
    {"file renamed over the path",
     [](const auto& path, const auto& tried) { copy_of(tried, path); },
     [](const auto& path, const auto& source) {
         const auto copy = path.parent_path() / "new-file";
         copy_of(source, copy);
         std::filesystem::rename(copy, path);
     }},
};

// What is put at the path during the trial, and what its load then does.
struct replacement_file
{
    const char* name;
    const std::string& source;
    bool loads; // tried in its turn: a sound file loads, an aborting one is refused
};

const replacement_file replacement_files[] = {
    {"sound", complete_plugin, true},
    {"aborting", aborting_plugin, false},
};

} // namespace

// What was tried is what is loaded: a file put at the path while the one there is tried is not
// loaded untried (an aborting one ended the host): it is tried in its turn, and loads, under the
// path given, or is refused as its trial says.
TEST_F(PluginLoading, FileReplacedDuringItsTrialIsNotLoadedUntried)
{
    for (const auto& c : replacement_cases)
        for (const auto& replacement : replacement_files)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + replacement.name);
            const std::filesystem::path folder = dir_ / (std::string(c.name) + " " + replacement.name);
            std::filesystem::create_directories(folder);
            const std::filesystem::path path = folder / "plugin.so";
            const std::filesystem::path marker = folder / "trial-started";
            c.put(path, copy_of(slow_on_trial_plugin, folder / "tried.so"));

            const logged_child child = log_in_child(capture_, 30, [&] {
                ::setenv("OSTRANA_TEST_TRIAL_MARKER", marker.c_str(), 1);
                std::thread replacing([&] {
                    for (int waited = 0; !std::filesystem::exists(marker) && waited < 20'000; waited += 5)
                        ::usleep(5'000);
                    c.replace(path, replacement.source);
                });
                plugin_manager manager;
                plugin_handle handle;
                const bool loaded = manager.load(&handle, path.string());
                replacing.join();
                const auto& registry = get_plugin_registry();
                const bool the_new_file = registry.size() == 1 && held_by_file(registry[0].detail, path.string()) &&
                                          std::string(registry[0].detail->name()) == "test.complete";
                return (loaded == replacement.loads ? 0 : 1) | (the_new_file == replacement.loads ? 0 : 2);
            });

            ASSERT_TRUE(child.ended.exited) << child.ended.describe();
            EXPECT_EQ(child.ended.exit_code, 0) << "1: the load's result, 2: what was loaded\n"
                                                << testing::PrintToString(child.messages);
            // The file first at the path was tried once, and not loaded.
            EXPECT_EQ(text_of_file(marker), "trial\n");
            EXPECT_THAT(child.messages, Not(Contains(HasSubstr("name: test.lifecycle"))));
            if (!replacement.loads)
            {
                EXPECT_THAT(child.messages,
                            IsSupersetOf(refused_on_trial(path.string(), failing_initialiser_cases[1].refusal)));
            }
        }
}

// Files tried ahead of their loads, in one probe started at once: each load of one of them,
// unchanged, takes the outcome of its trial (waiting for it) instead of trying it again,
// refusals and warnings included; a file changed since, and a path not among them, are tried at
// their load. A file that ends the probe leaves the next ones to another.
TEST_F(PluginLoading, LoadsTakeTheOutcomesOfTrialsMadeAhead)
{
    const std::filesystem::path trials = dir_ / "trials";
    const std::string slow = copy_of(slow_on_trial_plugin, dir_ / "slow.so", SIZE_MAX);
    const std::string changed = copy_of(slow_on_trial_plugin, dir_ / "changed.so", SIZE_MAX);
    const std::string& cleaned_badly = clean_up_cases[0].plugin;

    const logged_child child = log_in_child(capture_, 30, [&] {
        ::setenv("OSTRANA_TEST_TRIAL_MARKER", trials.c_str(), 1);
        int failures = 0;
        const plugin_trials ahead(
            {cleaned_badly, throwing_plugin, slow, aborting_plugin, changed, (dir_ / "missing.so").string()});
        plugin_manager manager;
        const auto load = [&](const std::string& path, bool loads) {
            plugin_handle handle;
            failures |= manager.load(&handle, path) == loads ? 0 : 1;
        };
        load(slow, true);
        // Every trial ahead has ended: the two slow files were tried once each.
        failures |= text_of_file(trials) == "trial\ntrial\n" ? 0 : 2;
        failures |= put_at(slow_on_trial_plugin, changed, put_as::rewritten_file) ? 0 : 4;
        load(changed, true);
        load(cleaned_badly, true);
        load(throwing_plugin, false);
        load(aborting_plugin, false);
        load(sparse_plugin, true);
        // Only the changed file was tried again.
        failures |= text_of_file(trials) == "trial\ntrial\ntrial\n" ? 0 : 8;
        return failures;
    });

    ASSERT_TRUE(child.ended.exited) << child.ended.describe();
    EXPECT_EQ(child.ended.exit_code, 0) << "1: a load's result, 2: not tried ahead once, 4: not rewritten, 8: tried "
                                           "again";
    EXPECT_THAT(child.messages, IsSupersetOf(refused_on_trial(throwing_plugin, threw_on_trial)));
    EXPECT_THAT(child.messages,
                IsSupersetOf(refused_on_trial(aborting_plugin, failing_initialiser_cases[1].refusal)));
    EXPECT_THAT(child.messages, Contains("warning: " + cleaned_badly + ": " + clean_up_cases[0].warning));
}

// --- Accepted plug-ins ---------------------------------------------------------------------------

TEST_F(PluginLoading, CompletePluginRegistersItsRecordsUnderConsecutiveNumbers)
{
    plugin_manager manager;
    plugin_handle handle;

    ASSERT_TRUE(manager.load(&handle, complete_plugin));

    const std::string& p = complete_plugin;
    EXPECT_THAT(messages(),
                ElementsAre("trace: Plugin opened successfully (filename: " + p + ").",
                            "trace: Plugin symbol loaded successfully (filename: " + p + ").",
                            "trace: Plugin detail API loaded successfully (name: test.complete, author: Test Author, "
                            "version: 1.2.3, filename: " + p + ")",
                            "trace: Plugin for the data_format API found (format: test.format.alpha , filename: " + p + ")",
                            "trace: Plugin for the data_format API found (format: test.format.beta , filename: " + p + ")",
                            "trace: Plugin for the callable_unit API found (unit: test.complete.first , filename: " + p + ")",
                            "trace: Plugin for the callable_unit API found (unit: test.complete.second , filename: " + p + ")",
                            "trace: Plugin for the callable_unit API found (unit: test.complete.third , filename: " + p + ")"));
    EXPECT_EQ(handle.id(), 0);
    EXPECT_TRUE(handle.is_valid());
    ASSERT_EQ(get_plugin_registry().size(), 1u);
    const plugin_registration& registration = get_plugin_registry()[0];
    EXPECT_EQ(registration.id, 0);
    EXPECT_EQ(registration.filename, p);
    EXPECT_NE(registration.module, nullptr);
    EXPECT_STREQ(registration.detail->name(), "test.complete");
    EXPECT_STREQ(registration.detail->url(), "https://plugins.invalid/complete");
    EXPECT_THAT(keys_of(registration.data_formats), ElementsAre(1, 2));
    EXPECT_THAT(identifiers_of(registration.data_formats), ElementsAre("test.format.alpha", "test.format.beta"));
    EXPECT_THAT(keys_of(registration.callable_units), ElementsAre(3, 4, 5));
    EXPECT_THAT(identifiers_of(registration.callable_units),
                ElementsAre("test.complete.first", "test.complete.second", "test.complete.third"));
    // The records are the plug-in's own, not copies.
    EXPECT_TRUE(held_by_file(registration.detail, p));
    EXPECT_TRUE(held_by_file(registration.data_formats.at(1), p));
    EXPECT_TRUE(held_by_file(registration.callable_units.at(3), p));
}

TEST_F(PluginLoading, PluginWithItsLibrariesBesideItLoads)
{
    struct case_
    {
        const char* name;
        const std::string& plugin;
        std::vector<std::string> libraries;
    };
    const case_ cases[] = {
        {"one level", dependent_plugin, {dependency_library}},
        {"two levels", two_levels_plugin, {middle_library, dependency_library}},
        {"two levels through the plug-in's RPATH", rpath_two_levels_plugin, {bare_middle_library, dependency_library}},
        {"cycle", loop_plugin, {loop_first_library, loop_second_library}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A folder per case: a library still loaded under its name would be taken again.
        const std::filesystem::path folder = dir_ / c.name;
        std::vector<std::pair<std::string, std::size_t>> copies;
        for (const auto& library : c.libraries)
            copies.emplace_back(library, SIZE_MAX);
        const std::string path = plugin_with_libraries(folder, c.plugin, copies);
        plugin_manager manager;
        plugin_handle handle;

        ASSERT_TRUE(manager.load(&handle, path));

        ASSERT_EQ(get_plugin_registry().size(), 1u);
        // The name comes through the libraries beside the plug-in.
        EXPECT_STREQ(get_plugin_registry()[0].detail->name(), "test.dependent");
        for (const auto& library : c.libraries)
            EXPECT_TRUE(is_loaded((folder / std::filesystem::path(library).filename()).string())) << library;
    }
}

TEST_F(PluginLoading, NullOptionalSlotsAnswerTheHostDefaultsThroughThePluginsRecords)
{
    plugin_manager manager;
    plugin_handle handle;
    ASSERT_TRUE(manager.load(&handle, complete_plugin));
    const plugin_registration& registration = get_plugin_registry()[0];

    EXPECT_STREQ(registration.data_formats.at(1)->version(), "2.0.0");
    EXPECT_STREQ(registration.data_formats.at(2)->version(), "0.0.0");
    struct unit_case
    {
        std::int32_t key;
        const char* version;
        const char* description;
        const char* deprecation_date;
    };
    const unit_case units[] = {
        {3, "1.0.0", "A unit with every slot", "2030-01-01"},
        {4, "0.0.0", "", "9999-12-30"},
        {5, "1.0.0", "", "9999-12-30"},
    };
    for (const auto& u : units)
    {
        const callable_unit_api* unit = registration.callable_units.at(u.key);
        EXPECT_STREQ(unit->version(), u.version) << u.key;
        EXPECT_STREQ(unit->description(), u.description) << u.key;
        EXPECT_STREQ(unit->deprecation_date(), u.deprecation_date) << u.key;
    }
}

TEST_F(PluginLoading, DetailRecordWithOnlyANameIsCompletedWithWarnings)
{
    plugin_manager manager;
    plugin_handle handle;

    ASSERT_TRUE(manager.load(&handle, sparse_plugin));

    const std::string& p = sparse_plugin;
    EXPECT_THAT(messages(),
                ElementsAre("trace: Plugin opened successfully (filename: " + p + ").",
                            "trace: Plugin symbol loaded successfully (filename: " + p + ").",
                            "warning: No author was set for the plugin and is replaced by 'Unknown' (filename: " + p + ").",
                            "warning: No version was set for the plugin and is replaced by '?.?.?' (filename: " + p + ").",
                            "warning: No description was set for the plugin and is replaced by an empty string "
                            "(filename: " + p + ").",
                            "warning: No URL was set for the plugin and is replaced by an empty string (filename: " +
                                p + ").",
                            "trace: Plugin detail API loaded successfully (name: test.sparse, author: Unknown, "
                            "version: ?.?.?, filename: " + p + ")"));
    const std::vector<void*> details = records_of(handle, plugin_api_id::detail);
    ASSERT_EQ(details.size(), 1u);
    const auto* detail = static_cast<const plugin_detail_api*>(details[0]);
    EXPECT_TRUE(held_by_file(detail, p));
    EXPECT_STREQ(detail->author(), "Unknown");
    EXPECT_STREQ(detail->version(), "?.?.?");
    EXPECT_STREQ(detail->description(), "");
    EXPECT_STREQ(detail->url(), "");
    EXPECT_THAT(get_plugin_registry()[0].data_formats, IsEmpty());
    EXPECT_THAT(get_plugin_registry()[0].callable_units, IsEmpty());
}

TEST_F(PluginLoading, IncompleteEntriesAreSkippedAndTheirSiblingsNumberedOn)
{
    plugin_manager manager;
    plugin_handle handle;

    ASSERT_TRUE(manager.load(&handle, skipped_plugin));

    const std::string& p = skipped_plugin;
    std::vector<std::string> expected = {
        "trace: Plugin opened successfully (filename: " + p + ").",
        "trace: Plugin symbol loaded successfully (filename: " + p + ").",
        "trace: Plugin detail API loaded successfully (name: test.skipped, author: Test Author, version: 0.1.0, "
        "filename: " + p + ")",
        "trace: Plugin for the data_format API found (format: test.skipped.alpha , filename: " + p + ")",
        "warning: At least one function is not implemented in a data_format_api plugin and cannot be registered "
        "(identifier: test.skipped.no-write ; filename: " + p + ").",
    };
    for (auto& line : slot_lines({"write"}))
        expected.push_back(line);
    expected.push_back("warning: At least one function is not implemented in a data_format_api plugin and cannot be "
                       "registered (identifier: N/A ; filename: " + p + ").");
    for (auto& line : slot_lines({"identifier", "vendor"}))
        expected.push_back(line);
    for (const std::string& line : {
             "trace: Plugin for the data_format API found (format: test.skipped.omega , filename: " + p + ")",
             "warning: At least one function is not implemented in a callable_unit_api plugin and cannot be "
             "registered (identifier: test.skipped.no-evaluate ; filename: " + p + ").",
             "trace: Plugin for the callable_unit API found (unit: test.skipped.unit , filename: " + p + ")",
             "warning: At least one function is not implemented in a callable_unit_api plugin and cannot be "
             "registered (identifier: N/A ; filename: " + p + ")."})
        expected.push_back(line);
    EXPECT_THAT(messages(), ElementsAreArray(expected));

    const plugin_registration& registration = get_plugin_registry()[0];
    EXPECT_THAT(keys_of(registration.data_formats), ElementsAre(1, 2));
    EXPECT_THAT(identifiers_of(registration.data_formats), ElementsAre("test.skipped.alpha", "test.skipped.omega"));
    EXPECT_THAT(keys_of(registration.callable_units), ElementsAre(3));
    EXPECT_STREQ(registration.callable_units.at(3)->version(), "0.0.0");
    EXPECT_STREQ(registration.callable_units.at(3)->deprecation_date(), "9999-12-30");
}

TEST_F(PluginLoading, SkippedSlotsAreListedOnlyAtTraceLevel)
{
    capture_.stream()->set_level(pembrix::log_level::debug);
    plugin_manager manager;
    plugin_handle handle;

    ASSERT_TRUE(manager.load(&handle, skipped_plugin));

    const std::string& p = skipped_plugin;
    EXPECT_THAT(messages(),
                ElementsAre("warning: At least one function is not implemented in a data_format_api plugin and "
                            "cannot be registered (identifier: test.skipped.no-write ; filename: " + p + ").",
                            "warning: At least one function is not implemented in a data_format_api plugin and "
                            "cannot be registered (identifier: N/A ; filename: " + p + ").",
                            "warning: At least one function is not implemented in a callable_unit_api plugin and "
                            "cannot be registered (identifier: test.skipped.no-evaluate ; filename: " + p + ").",
                            "warning: At least one function is not implemented in a callable_unit_api plugin and "
                            "cannot be registered (identifier: N/A ; filename: " + p + ")."));
}

TEST_F(PluginLoading, PluginWhoseEveryEntryIsSkippedIsStillRegistered)
{
    plugin_manager manager;
    plugin_handle handle;

    EXPECT_TRUE(manager.load(&handle, all_skipped_plugin));

    EXPECT_EQ(handle.id(), 0);
    ASSERT_EQ(get_plugin_registry().size(), 1u);
    EXPECT_THAT(get_plugin_registry()[0].data_formats, IsEmpty());
    EXPECT_THAT(get_plugin_registry()[0].callable_units, IsEmpty());
    plugin_handle next;
    ASSERT_TRUE(manager.load(&next, sparse_plugin));
    EXPECT_EQ(next.id(), 1);
}

TEST_F(PluginLoading, EntryPointThrowingAfterTheDetailRecordKeepsThePluginRegistered)
{
    plugin_manager manager;
    plugin_handle handle;
    const std::string path = TEST_PLUGIN_THROWING;

    EXPECT_TRUE(manager.load(&handle, path));

    EXPECT_EQ(messages().back(),
              "error: Plugin loading stopped by an exception: the plug-in failed on purpose (filename: " + path + ").");
    EXPECT_TRUE(handle.is_valid());
    EXPECT_THAT(get_plugin_registry()[0].data_formats, IsEmpty());
    EXPECT_TRUE(is_loaded(path));
}

// --- Numbering ------------------------------------------------------------------------------------

TEST_F(PluginLoading, OneCounterNumbersPluginsAndEntriesInLoadOrder)
{
    plugin_manager manager;
    plugin_handle complete, skipped, sparse;

    ASSERT_TRUE(manager.load(&complete, complete_plugin));
    ASSERT_TRUE(manager.load(&skipped, skipped_plugin));
    ASSERT_TRUE(manager.load(&sparse, sparse_plugin));

    EXPECT_EQ(complete.id(), 0);
    EXPECT_EQ(skipped.id(), 6);
    EXPECT_EQ(sparse.id(), 10);
    const auto& registry = get_plugin_registry();
    ASSERT_EQ(registry.size(), 3u);
    EXPECT_THAT(keys_of(registry[1].data_formats), ElementsAre(7, 8));
    EXPECT_THAT(keys_of(registry[1].callable_units), ElementsAre(9));
    EXPECT_EQ(registry[2].id, 10);
}

TEST_F(PluginLoading, EachManagerCountsFromZeroAndHandlesNameTheFirstRegistrationWithTheirNumber)
{
    plugin_manager first, second;
    plugin_handle complete, sparse;

    ASSERT_TRUE(first.load(&complete, complete_plugin));
    ASSERT_TRUE(second.load(&sparse, sparse_plugin));

    EXPECT_EQ(complete.id(), 0);
    EXPECT_EQ(sparse.id(), 0);
    EXPECT_TRUE(sparse.is_valid());
    const std::vector<void*> details = records_of(sparse, plugin_api_id::detail);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_STREQ(static_cast<const plugin_detail_api*>(details[0])->name(), "test.complete");
}

TEST_F(PluginLoading, SameLibraryLoadedTwiceIsRegisteredTwiceOverTheSameRecords)
{
    plugin_manager manager;
    plugin_handle first, second;

    ASSERT_TRUE(manager.load(&first, complete_plugin));
    ASSERT_TRUE(manager.load(&second, complete_plugin));

    EXPECT_EQ(second.id(), 6);
    const auto& registry = get_plugin_registry();
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry[0].detail, registry[1].detail);
    EXPECT_EQ(registry[0].data_formats.at(1), registry[1].data_formats.at(7));
    EXPECT_EQ(registry[0].callable_units.at(5), registry[1].callable_units.at(11));

    manager.clear();
    EXPECT_FALSE(is_loaded(complete_plugin));
}

// --- Clearing -------------------------------------------------------------------------------------

TEST_F(PluginLoading, ClearUnloadsThePluginsOfEveryManagerAndRestartsItsOwnNumbering)
{
    plugin_manager first, second;
    plugin_handle complete, sparse;
    ASSERT_TRUE(first.load(&complete, complete_plugin));
    ASSERT_TRUE(second.load(&sparse, sparse_plugin));
    const std::size_t logged = capture_.messages().size();

    second.clear();

    EXPECT_THAT(messages(logged), ElementsAre("trace: Plugin closed successfully (filename: " + complete_plugin + ")",
                                              "trace: Plugin closed successfully (filename: " + sparse_plugin + ")"));
    EXPECT_THAT(get_plugin_registry(), IsEmpty());
    EXPECT_FALSE(is_loaded(complete_plugin));
    EXPECT_FALSE(is_loaded(sparse_plugin));
    EXPECT_EQ(complete.id(), 0);
    EXPECT_FALSE(complete.is_valid());
    EXPECT_FALSE(sparse.is_valid());
    EXPECT_EQ(second.error_code(), std::error_code(0, std::system_category()));

    plugin_handle again;
    ASSERT_TRUE(second.load(&again, complete_plugin));
    EXPECT_EQ(again.id(), 0);
    EXPECT_TRUE(complete.is_valid());
    plugin_handle other;
    ASSERT_TRUE(first.load(&other, sparse_plugin));
    EXPECT_EQ(other.id(), 6);
}

TEST_F(PluginLoading, DestroyingAnyManagerUnloadsEveryPlugin)
{
    plugin_manager keeper;
    plugin_handle kept;
    ASSERT_TRUE(keeper.load(&kept, sparse_plugin));
    {
        plugin_manager manager;
        plugin_handle handle;
        ASSERT_TRUE(manager.load(&handle, complete_plugin));
    }
    EXPECT_THAT(get_plugin_registry(), IsEmpty());
    EXPECT_FALSE(is_loaded(complete_plugin));
    EXPECT_FALSE(is_loaded(sparse_plugin));
}

TEST_F(PluginLoading, ManagerKeepsNoListAndNoError)
{
    plugin_manager manager;
    plugin_handle handle;
    ASSERT_TRUE(manager.load(&handle, complete_plugin));

    EXPECT_THAT(manager.available_plugins(), IsEmpty());
    EXPECT_EQ(manager.error_code().value(), 0);
    EXPECT_EQ(&manager.error_code().category(), &std::system_category());
}

// A manager with static storage made before the registry and the core logger existed is
// destroyed at exit after them unless it made them first; it then clears a destroyed registry.
TEST(PluginManagerLifetime, StaticManagerUnloadsCleanlyAtExit)
{
    EXPECT_EXIT(
        {
            static plugin_manager manager;
            plugin_handle handle;
            if (!manager.load(&handle, complete_plugin))
                std::_Exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
