// What a name given to plugin_manager::load loads: the file at the path now, even where the
// loader still holds an earlier file loaded from that path (one it could not unload); a relative
// name from the working folder of the call; a name of one of the host's descriptors, tried on the
// same file.
#include "plugin_child.h"
#include "plugin_test_support.h"

#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace ostrana;
using host_testing::copy_of;
using host_testing::held_by_file;
using host_testing::is_loaded;
using host_testing::log_in_child;
using host_testing::logged_child;
using host_testing::text_of_file;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace {

class PluginNames : public host_testing::plugin_test {};

// Two builds (1.0.0, 2.0.0) of plug-ins that the loader keeps once loaded: one defines a unique
// symbol (its description kept by an inline function's static variable), the other touches a
// thread_local object with a destructor at initialisation.
struct kept_plugin
{
    const char* name;
    std::string first;
    std::string second;
};

const kept_plugin unique_static {"unique symbol", TEST_PLUGIN_UNIQUE_STATIC_V1, TEST_PLUGIN_UNIQUE_STATIC_V2};
const kept_plugin thread_local_destructor {"thread_local destructor", TEST_PLUGIN_THREAD_LOCAL_DESTRUCTOR_V1,
                                           TEST_PLUGIN_THREAD_LOCAL_DESTRUCTOR_V2};
// Its description comes from the function that a template's static member (a unique symbol) holds:
// "code <version>" of the build whose code ran.
const kept_plugin template_static {"template static member", TEST_PLUGIN_TEMPLATE_STATIC_V1,
                                   TEST_PLUGIN_TEMPLATE_STATIC_V2};
// The same, linked without a build identifier.
const kept_plugin template_static_no_build_id {"template static member, no build identifier",
                                               TEST_PLUGIN_TEMPLATE_STATIC_NO_BUILD_ID_V1,
                                               TEST_PLUGIN_TEMPLATE_STATIC_NO_BUILD_ID_V2};
// Both builds linked with one fixed build identifier: the same size and the same identifier for
// other code, as a build edited after linking, or one whose identifier a linker option fixes, has.
const kept_plugin template_static_fixed_build_id {"template static member, fixed build identifier",
                                                  TEST_PLUGIN_TEMPLATE_STATIC_FIXED_BUILD_ID_V1,
                                                  TEST_PLUGIN_TEMPLATE_STATIC_FIXED_BUILD_ID_V2};
const kept_plugin thread_local_fixed_build_id {"thread_local destructor, fixed build identifier",
                                               TEST_PLUGIN_THREAD_LOCAL_DESTRUCTOR_FIXED_BUILD_ID_V1,
                                               TEST_PLUGIN_THREAD_LOCAL_DESTRUCTOR_FIXED_BUILD_ID_V2};
// Two different plug-ins ("1.0.0" and "2.0.0") that define one object of a header they share (an
// inline function's static variable, a unique symbol): the loader gives the second the first's,
// as it gives any library loaded after another that defines it.
const kept_plugin shared_header {"plug-ins sharing a header's object", TEST_PLUGIN_SHARED_HEADER_V1,
                                 TEST_PLUGIN_SHARED_HEADER_V2};

// "<version> <description>" of the only registration, or "none".
std::string registered()
{
    const auto& registry = get_plugin_registry();
    if (registry.size() != 1)
        return registry.empty() ? "none" : "several";
    const plugin_detail_api& detail = *registry[0].detail;
    return std::string(detail.version()) + " " + detail.description();
}

// Puts the bytes of source at path by a rename, as a build or install does: a new file.
void rename_over(const std::string& source, const std::filesystem::path& path)
{
    const auto fresh = path.parent_path() / "fresh.so";
    copy_of(source, fresh);
    std::filesystem::rename(fresh, path);
}

// Loads path and tells what is registered then; the load's result first ("refused", or what
// registered gives).
std::string load_and_tell(plugin_manager& manager, const std::string& path)
{
    plugin_handle handle;
    if (!manager.load(&handle, path))
        return get_plugin_registry().empty() ? "refused" : "refused, yet registered";
    std::string told = registered();
    if (!held_by_file(get_plugin_registry()[0].detail, path))
        told += " (not the file at the path)";
    return told;
}

// Runs loads in a child (30 s at most) and sends what each told back as its log lines do.
struct told_child
{
    logged_child child;
    std::vector<std::string> told;
};

told_child tell_in_child(const ostrana_testing::log_capture& capture,
                         const std::function<std::vector<std::string>()>& loads)
{
    const std::filesystem::path told_file = std::filesystem::temp_directory_path() /
                                            ("plugin-names-" + std::to_string(::getpid()) + ".told");
    told_child outcome;
    outcome.child = log_in_child(capture, 30, [&] {
        std::string all;
        for (const std::string& line : loads())
            all += line + '\n';
        const int fd = ::open(told_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, all.data(), all.size()) == static_cast<ssize_t>(all.size());
        if (fd >= 0)
            ::close(fd);
        return written ? 0 : 1;
    });
    const std::string all = text_of_file(told_file);
    std::filesystem::remove(told_file);
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        outcome.told.push_back(all.substr(start, end - start));
    return outcome;
}

} // namespace

// --- A plug-in file replaced while the loader keeps the earlier one ----------------------------

// A plug-in that the loader cannot unload, cleared, replaced by a rename (a rebuild) and loaded
// again: the loader, which matches the libraries it holds by name, once handed back the earlier
// copy, which then ran with success as the new file. A replaced file loads as itself (a third
// build too), beside the earlier copy, with a warning; but one whose code would run with the
// earlier copy's objects of its unique symbols is refused, saying why and what to do. The earlier
// build put back by a rename (install puts the same bytes at a new file) is the kept copy's code:
// that copy is handed back, as it was before any of this. In a child, which keeps the copies.
TEST_F(PluginNames, ReplacedPluginThatTheLoaderKeepsLoadsAsTheNewFileOrIsRefusedWithTheCause)
{
    const std::filesystem::path path = dir_ / "replaceable.so";
    for (const kept_plugin* kept : {&thread_local_destructor, &unique_static})
    {
        const kept_plugin& plugin = *kept;
        SCOPED_TRACE(plugin.name);
        copy_of(plugin.first, path);

        const told_child outcome = tell_in_child(capture_, [&] {
            plugin_manager manager;
            std::vector<std::string> told {load_and_tell(manager, path.string())};
            manager.clear();
            told.push_back(is_loaded(path.string()) ? "kept" : "unloaded");
            rename_over(plugin.second, path);
            told.push_back(load_and_tell(manager, path.string()));
            manager.clear();
            rename_over(plugin.first, path);
            told.push_back(load_and_tell(manager, path.string()));
            return told;
        });

        ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
        EXPECT_EQ(outcome.child.ended.exit_code, 0);
        const std::string& messages = testing::PrintToString(outcome.child.messages);
        if (kept == &thread_local_destructor)
        {
            EXPECT_THAT(outcome.told, testing::ElementsAre("1.0.0 built as 1.0.0", "kept", "2.0.0 built as 2.0.0",
                                                            "1.0.0 built as 1.0.0"))
                << messages;
            EXPECT_THAT(outcome.child.messages,
                        Contains("warning: " + path.string() +
                                 ": an earlier copy of this plug-in, loaded from this path before the file there was "
                                 "replaced, is still in this process (loaded, or kept by the loader, which could not "
                                 "unload it); the new file is loaded beside it, known to the loader as " +
                                 (dir_ / "./replaceable.so").string()));
        }
        else
        {
            EXPECT_THAT(outcome.told,
                        testing::ElementsAre("1.0.0 built as 1.0.0", "kept", "refused", "1.0.0 built as 1.0.0"))
                << messages;
            EXPECT_THAT(outcome.child.messages,
                        Contains("error: " + path.string() +
                                 ": an earlier copy of this plug-in, loaded from this path before the file there was "
                                 "replaced, is still in this process (loaded, or kept by the loader, which could not "
                                 "unload it), and 1 of the objects the new file defines once per process (static "
                                 "variables of inline functions, static members of templates; the first: "
                                 "description_kept()::kept) are that copy's: the loader would give the new code the "
                                 "earlier copy's; the file is not loaded: restart the process to load it, or build the "
                                 "plug-in so that the loader can unload it (exporting its entry point only, or with "
                                 "-fno-gnu-unique)"));
        }
    }
}

// The same file rewritten in place (the same inode: cp over it) while the loader keeps its earlier
// content: the loader hands that copy back for the file under any name, so the load is refused,
// saying so; the unchanged file loads again (the copy handed back, as before), also once only its
// times changed (touch).
TEST_F(PluginNames, PluginRewrittenInPlaceWhileTheLoaderKeepsItIsRefused)
{
    const std::filesystem::path path = dir_ / "replaceable.so";
    copy_of(thread_local_destructor.first, path);

    const told_child outcome = tell_in_child(capture_, [&] {
        plugin_manager manager;
        std::vector<std::string> told {load_and_tell(manager, path.string())};
        manager.clear();
        told.push_back(load_and_tell(manager, path.string()));
        manager.clear();
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
        told.push_back(load_and_tell(manager, path.string()));
        manager.clear();
        copy_of(thread_local_destructor.second, path);
        told.push_back(load_and_tell(manager, path.string()));
        return told;
    });

    ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
    EXPECT_EQ(outcome.child.ended.exit_code, 0);
    EXPECT_THAT(outcome.told,
                testing::ElementsAre("1.0.0 built as 1.0.0", "1.0.0 built as 1.0.0", "1.0.0 built as 1.0.0", "refused"))
        << testing::PrintToString(outcome.child.messages);
    EXPECT_THAT(outcome.child.messages,
                Contains("error: " + path.string() +
                         ": an earlier copy of this file, loaded before the file was rewritten in place, is still in "
                         "this process (loaded, or kept by the loader, which could not unload it), and the loader "
                         "hands that copy back for this file under any name; the file is not loaded: put the new file "
                         "at the path by a rename (as install and linkers do), or restart the process"));
}

// A plug-in loaded and not released, its file changed in place, and loaded again: the loader hands
// back the copy it holds for that file under any name. That copy is handed back while the file
// holds its bytes: for a plug-in that the loader may keep, its digest taken at its load tells; for
// one that the loader unloads at its release (as the shipped ones are built), which is not read at
// its load, its size, build identifier and the layout of its sections, dynamic symbols and
// relocations (its pages show the file as it is): a build alike in the first two but laid out
// otherwise, written over it in place, is refused as rewritten in place. A file truncated and
// written again (cp onto it, a shell's redirection) drops what the loader wrote into the copy,
// whatever it holds afterwards, with its times put back too: refused, as a file rewritten in place.
// Such a copy was once handed back and crashed the host.
TEST_F(PluginNames, FileChangedInPlaceWhileItsCopyIsLoadedGetsItWhileItHoldsItsBytes)
{
    struct change_case
    {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* told;
    };
    const change_case changes[] = {
        {"its mode",
         [](const auto& path) {
             std::filesystem::permissions(path, std::filesystem::perms::group_write,
                                          std::filesystem::perm_options::add);
         },
         "kept copy"},
        {"its times",
         [](const auto& path) {
             std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
         },
         "kept copy"},
        {"its bytes written again, truncated first, its times put back",
         [](const auto& path) {
             const auto times = std::filesystem::last_write_time(path);
             const std::string bytes = text_of_file(path);
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
             std::filesystem::last_write_time(path, times);
         },
         "refused"},
        // Same size and build identifier: once handed back as the copy, whose table of functions
        // then called the new build's code at the old addresses.
        {"another build of its size and build identifier, its functions laid out otherwise, written over it "
         "in place without truncating it",
         [](const auto& path) {
             const std::string bytes = text_of_file(TEST_PLUGIN_LAID_OUT_V2);
             std::fstream(path, std::ios::binary | std::ios::in | std::ios::out).write(bytes.data(),
                                                                                       static_cast<std::streamsize>(bytes.size()));
         },
         "refused"},
    };
    for (const change_case& change : changes)
        for (const std::string& plugin : {thread_local_destructor.first, std::string(TEST_PLUGIN_COMPLETE)})
        {
            const bool laid_out = std::string_view(change.name).starts_with("another build");
            if (laid_out && plugin != TEST_PLUGIN_COMPLETE)
                continue;
            SCOPED_TRACE(std::string(change.name) + ", " + plugin);
            const std::filesystem::path path = dir_ / "loaded.so";
            copy_of(laid_out ? std::string(TEST_PLUGIN_LAID_OUT_V1) : plugin, path);

            const logged_child child = log_in_child(capture_, 30, [&] {
                // Never released: a copy whose file was truncated has lost its clean-up's addresses.
                plugin_manager& manager = *new plugin_manager;
                plugin_handle first;
                plugin_handle second;
                if (!manager.load(&first, path.string()))
                    return 1;
                change.make(path);
                if (!manager.load(&second, path.string()))
                    return 2;
                const auto& registry = get_plugin_registry();
                return registry.size() == 2 && registry[0].module == registry[1].module ? 0 : 3;
            });

            ASSERT_TRUE(child.ended.exited) << child.ended.describe();
            const bool rewritten = std::any_of(child.messages.begin(), child.messages.end(), [&](const auto& message) {
                return message.starts_with("error: " + path.string() +
                                           ": an earlier copy of this file, loaded before the file was rewritten in "
                                           "place, is still in this process");
            });
            const std::string told = child.ended.exit_code == 0                ? "kept copy"
                                     : child.ended.exit_code == 2 && rewritten ? "refused"
                                                                               : "exit " +
                                                                                     std::to_string(child.ended.exit_code);
            EXPECT_EQ(told, change.told) << testing::PrintToString(child.messages);
            std::filesystem::remove(path);
        }
}

// --- Other spellings of a replaced file --------------------------------------------------------

namespace {

// The device and inode of the file mapped at address, as the kernel lists the mapping: the file
// the loader mapped, whatever name it holds the library by now and whatever is at that name.
std::optional<std::pair<dev_t, ino_t>> file_mapped_at(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    for (std::string line; std::getline(maps, line);)
    {
        std::istringstream fields(line);
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::string permissions;
        std::string offset;
        std::string device;
        unsigned long inode = 0;
        fields >> std::hex >> start >> dash >> end >> permissions >> offset >> device >> std::dec >> inode;
        unsigned major_number = 0;
        unsigned minor_number = 0;
        if (wanted < start || wanted >= end ||
            std::sscanf(device.c_str(), "%x:%x", &major_number, &minor_number) != 2)
            continue;
        return std::pair {makedev(major_number, minor_number), static_cast<ino_t>(inode)};
    }
    return std::nullopt;
}

// Loads name and tells, as load_and_tell, what is registered; then whether the text that the
// description's code gave lies in a copy of the file at path now ("code of another file" when not),
// and whether the load warned that it loaded the file beside an earlier copy.
std::string load_and_tell_code(const ostrana_testing::log_capture& capture, plugin_manager& manager,
                               const std::string& name, const std::filesystem::path& path)
{
    const std::size_t logged = capture.messages().size();
    plugin_handle handle;
    if (!manager.load(&handle, name))
        return get_plugin_registry().empty() ? "refused" : "refused, yet registered";
    std::string told = registered();
    struct stat file {};
    const auto mapped = file_mapped_at(get_plugin_registry()[0].detail->description());
    if (::stat(path.c_str(), &file) != 0 || !mapped || *mapped != std::pair {file.st_dev, file.st_ino})
        told += " (code of another file)";
    const auto messages = capture.messages();
    const auto beside = [](const std::string& message) {
        return message.starts_with("warning: ") &&
               message.find("the new file is loaded beside it") != std::string::npos;
    };
    if (std::any_of(messages.begin() + static_cast<std::ptrdiff_t>(logged), messages.end(), beside))
        told += ", beside an earlier copy";
    return told;
}

// Puts the file at path at descriptor number, for a name of that descriptor.
std::string descriptor_name(const std::string& prefix, const std::filesystem::path& path, int number)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file >= 0 && file != number)
    {
        ::dup2(file, number);
        ::close(file);
    }
    return prefix + std::to_string(number);
}

// A link made once: the second spelling is made again for the third load.
void link_once(const std::filesystem::path& target, const std::filesystem::path& link)
{
    if (!std::filesystem::is_symlink(link))
        std::filesystem::create_symlink(target, link);
}

// A second spelling of the file that a first one named: each makes its name in the working folder
// it leaves, with the plug-in at <folder>/dir/x.so.
struct spelling_case
{
    const char* name;
    std::function<std::string(const std::filesystem::path& folder)> first;
    std::function<std::string(const std::filesystem::path& folder)> second;
};

const spelling_case spelling_cases[] = {
    {"./dir/x.so after dir/x.so",
     [](const auto& folder) {
         std::filesystem::current_path(folder);
         return std::string("dir/x.so");
     },
     [](const auto&) { return std::string("./dir/x.so"); }},
    {"dir//x.so after dir/x.so",
     [](const auto& folder) {
         std::filesystem::current_path(folder);
         return std::string("dir/x.so");
     },
     [](const auto&) { return std::string("dir//x.so"); }},
    {"a link to its folder",
     [](const auto& folder) { return (folder / "dir" / "x.so").string(); },
     [](const auto& folder) {
         link_once(folder / "dir", folder / "link");
         return (folder / "link" / "x.so").string();
     }},
    {"a link to the file",
     [](const auto& folder) { return (folder / "dir" / "x.so").string(); },
     [](const auto& folder) {
         link_once(folder / "dir" / "x.so", folder / "x-link.so");
         return (folder / "x-link.so").string();
     }},
    {"/dev/fd/N after /proc/self/fd/N",
     [](const auto& folder) { return descriptor_name("/proc/self/fd/", folder / "dir" / "x.so", 57); },
     [](const auto& folder) { return descriptor_name("/dev/fd/", folder / "dir" / "x.so", 57); }},
    {"a relative name after the working folder changed",
     [](const auto& folder) {
         std::filesystem::current_path(folder / "dir");
         return std::string("x.so");
     },
     [](const auto& folder) {
         std::filesystem::create_directory(folder / "other");
         std::filesystem::current_path(folder / "other");
         return std::string("../dir/x.so");
     }},
};

} // namespace

// A plug-in that the loader keeps, loaded by one name, cleared, rebuilt (renamed over) and loaded
// again by another name of the same file. The loader matched the new file to nothing it held, and
// the load of a plug-in with a unique symbol succeeded as the new build while the earlier copy's
// code ran ("2.0.0 code 1.0.0"), with no warning. Whatever the name, the earlier copy is the same
// plug-in's: the new build is refused naming the object it would share, or loads beside the earlier
// copy with the warning and runs its own code; the earlier build put back gets the kept copy. In a
// child per case, which keeps the copies.
TEST_F(PluginNames, AnotherSpellingOfAReplacedPluginRunsItsOwnCodeOrIsRefused)
{
    int folder_number = 0;
    for (const spelling_case& c : spelling_cases)
        for (const kept_plugin* kept : {&template_static, &thread_local_destructor})
        {
            const kept_plugin& plugin = *kept;
            SCOPED_TRACE(std::string(c.name) + ", " + plugin.name);
            const std::filesystem::path folder = dir_ / ("case " + std::to_string(folder_number++));
            const std::filesystem::path path = folder / "dir" / "x.so";
            copy_of(plugin.first, path);

            const told_child outcome = tell_in_child(capture_, [&] {
                plugin_manager manager;
                const auto load = [&](const std::string& name) {
                    return load_and_tell_code(capture_, manager, name, path);
                };
                std::vector<std::string> told {load(c.first(folder))};
                manager.clear();
                told.push_back(is_loaded(path.string()) ? "kept" : "unloaded");
                rename_over(plugin.second, path);
                told.push_back(load(c.second(folder)));
                manager.clear();
                rename_over(plugin.first, path);
                // The same bytes in another file: only the texts tell the build.
                std::string again = load(c.second(folder));
                const std::size_t other_file = again.find(" (code of another file)");
                if (other_file != std::string::npos)
                    again.erase(other_file, std::string(" (code of another file)").size());
                told.push_back(again);
                return told;
            });

            ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
            EXPECT_EQ(outcome.child.ended.exit_code, 0);
            const std::string& messages = testing::PrintToString(outcome.child.messages);
            if (kept == &template_static)
            {
                EXPECT_THAT(outcome.told,
                            testing::ElementsAre("1.0.0 code 1.0.0", "kept", "refused", "1.0.0 code 1.0.0"))
                    << messages;
                EXPECT_THAT(outcome.child.messages,
                            Contains(testing::AllOf(
                                testing::StartsWith("error: "),
                                HasSubstr("an earlier copy of this plug-in, loaded from this path before the file "
                                          "there was replaced, is still in this process"),
                                HasSubstr("the first: build<int>::answer"))))
                    << messages;
            }
            else
            {
                EXPECT_THAT(outcome.told,
                            testing::ElementsAre("1.0.0 built as 1.0.0", "kept",
                                                 "2.0.0 built as 2.0.0, beside an earlier copy",
                                                 "1.0.0 built as 1.0.0"))
                    << messages;
            }
        }
}

// --- What tells a kept copy's bytes ----------------------------------------------------------

namespace {

// A change made to the file of a plug-in loaded (built 1.0.0), and what its next load tells: for a
// plug-in defining a unique symbol (told), and for one without, which a new file loads beside
// (told_beside).
struct file_change
{
    const char* name;
    std::function<void(const kept_plugin&, const std::filesystem::path&)> make;
    const char* told;
    const char* told_beside;
};

// The bytes of source with every "1.0.0" (the version its detail record answers, and the text of its
// description) made "7.7.7": the size and the build identifier stay, as with an edit after linking
// (sed, objcopy, a version stamp).
std::string edited(const std::string& source)
{
    std::string bytes = text_of_file(source);
    for (std::size_t at = bytes.find("1.0.0"); at != std::string::npos; at = bytes.find("1.0.0", at))
        bytes.replace(at, 5, "7.7.7");
    return bytes;
}

// Writes bytes over the start of the file at path, keeping its inode (as cp or dd conv=notrunc do).
void write_in_place(const std::filesystem::path& path, const std::string& bytes)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const file_change file_changes[] = {
    {"its times alone",
     [](const kept_plugin&, const std::filesystem::path& path) {
         std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
     },
     "1.0.0 code 1.0.0", "1.0.0 built as 1.0.0"},
    {"its mode alone",
     [](const kept_plugin&, const std::filesystem::path& path) {
         std::filesystem::permissions(path, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
     },
     "1.0.0 code 1.0.0", "1.0.0 built as 1.0.0"},
    {"the same bytes renamed over it",
     [](const kept_plugin& plugin, const std::filesystem::path& path) { rename_over(plugin.first, path); },
     "1.0.0 code 1.0.0", "1.0.0 built as 1.0.0"},
    {"the same bytes written over its own",
     [](const kept_plugin& plugin, const std::filesystem::path& path) {
         write_in_place(path, text_of_file(plugin.first));
     },
     "1.0.0 code 1.0.0", "1.0.0 built as 1.0.0"},
    // The truncation drops what the loader wrote into the copy: it shows unrelocated bytes.
    {"the same bytes written into it, truncated first",
     [](const kept_plugin& plugin, const std::filesystem::path& path) { copy_of(plugin.first, path); }, "refused",
     "refused"},
    {"another build of its size renamed over it",
     [](const kept_plugin& plugin, const std::filesystem::path& path) { rename_over(plugin.second, path); },
     "refused", "2.0.0 built as 2.0.0"},
    {"another build of its size written into it",
     [](const kept_plugin& plugin, const std::filesystem::path& path) { copy_of(plugin.second, path); }, "refused",
     "refused"},
    {"another build of its size written into it, its times put back",
     [](const kept_plugin& plugin, const std::filesystem::path& path) {
         const auto times = std::filesystem::last_write_time(path);
         copy_of(plugin.second, path);
         std::filesystem::last_write_time(path, times);
     },
     "refused", "refused"},
    {"its bytes edited after linking, renamed over it",
     [](const kept_plugin& plugin, const std::filesystem::path& path) {
         const auto fresh = path.parent_path() / "fresh.so";
         std::ofstream(fresh, std::ios::binary) << edited(plugin.first);
         std::filesystem::rename(fresh, path);
     },
     "refused", "7.7.7 built as 7.7.7"},
    {"its bytes edited in place",
     [](const kept_plugin& plugin, const std::filesystem::path& path) { write_in_place(path, edited(plugin.first)); },
     "refused", "refused"},
};

} // namespace

// A plug-in that the loader keeps, cleared, its file changed, and loaded again: the kept copy is
// handed back for the same bytes only: the same file with the same stamp (device, inode, size, times
// of change and modification) without a read, or where the stamp changed, a file whose bytes the
// copy's digest, taken at its load, proves the same. Size and build identifier only ever prove a
// file another: two builds may have both alike (a fixed identifier, an edit after linking). Another
// build is refused where it would share the kept copy's objects (renamed over the file) or be
// handed that copy (written into it: the loader hands back a copy of the file, whose pages then show
// the new bytes, by its inode), or loads beside it; so is the same build written into the file once
// truncated, which leaves the copy without its relocations. Refused once crashed the host (a kept
// copy whose file was rewritten with the same size and build identifier, or with its times put
// back, or truncated and rewritten with the same bytes), or handed back the kept copy for another
// build.
TEST_F(PluginNames, KeptCopyIsHandedBackForItsOwnBytesOnly)
{
    for (const kept_plugin* kept : {&template_static, &template_static_no_build_id, &template_static_fixed_build_id,
                                    &thread_local_destructor, &thread_local_fixed_build_id})
        for (const file_change& change : file_changes)
        {
            const kept_plugin& plugin = *kept;
            const bool unique = kept != &thread_local_destructor && kept != &thread_local_fixed_build_id;
            SCOPED_TRACE(std::string(plugin.name) + ", " + change.name);
            ASSERT_EQ(std::filesystem::file_size(plugin.first), std::filesystem::file_size(plugin.second));
            const std::filesystem::path path = dir_ / "replaceable.so";
            copy_of(plugin.first, path);

            const told_child outcome = tell_in_child(capture_, [&] {
                plugin_manager manager;
                std::vector<std::string> told {load_and_tell(manager, path.string())};
                manager.clear();
                change.make(plugin, path);
                told.push_back(load_and_tell(manager, path.string()));
                return told;
            });

            ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
            EXPECT_EQ(outcome.child.ended.exit_code, 0);
            EXPECT_THAT(outcome.told,
                        testing::ElementsAre(unique ? "1.0.0 code 1.0.0" : "1.0.0 built as 1.0.0",
                                             unique ? change.told : change.told_beside))
                << testing::PrintToString(outcome.child.messages);
            std::filesystem::remove(path);
        }
}

// --- Other plug-ins at a place that an earlier one was loaded from ----------------------------

namespace {

// Makes the folder at path, with the inode number given where the file system hands it out again
// (ext4 does, to one of the next folders made beside it, once nothing holds the folder that had it).
// Folders are made beside path until one gets that number (2,000 at most), and then renamed to path.
void folder_with_inode(const std::filesystem::path& path, ino_t inode)
{
    std::vector<std::filesystem::path> made;
    bool found = false;
    for (int tries = 0; tries < 2000 && !found; ++tries)
    {
        made.push_back(path.parent_path() / ("made " + std::to_string(tries)));
        std::filesystem::create_directory(made.back());
        struct stat status {};
        found = ::stat(made.back().c_str(), &status) == 0 && status.st_ino == inode;
    }
    if (found)
    {
        std::filesystem::rename(made.back(), path);
        made.pop_back();
    }
    else
    {
        std::filesystem::create_directory(path);
    }
    for (const auto& folder : made)
        std::filesystem::remove(folder);
}

ino_t inode_of(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A first plug-in, then (after a clear) another, reached by names that once led, or still lead, to
// the same folder entry or descriptor number: each names its file (first and second, plug-ins of
// their own at <folder>/files) as it will be loaded.
struct other_plugin_case
{
    const char* name;
    std::function<std::string(const std::filesystem::path& folder, const std::filesystem::path& first)> first;
    std::function<std::string(const std::filesystem::path& folder, const std::filesystem::path& second)> second;
};

const other_plugin_case other_plugin_cases[] = {
    {"a folder of links made again with the inode of a removed one",
     [](const auto& folder, const auto& first) {
         std::filesystem::create_directory(folder / "L");
         std::filesystem::create_symlink(first, folder / "L" / "plugin.so");
         return (folder / "L" / "plugin.so").string();
     },
     [](const auto& folder, const auto& second) {
         const ino_t inode = inode_of(folder / "L");
         std::filesystem::remove_all(folder / "L");
         folder_with_inode(folder / "M", inode);
         std::filesystem::create_symlink(second, folder / "M" / "plugin.so");
         return (folder / "M" / "plugin.so").string();
     }},
    {"/dev/fd/N after /proc/self/fd/N, the number used again",
     [](const auto&, const auto& first) { return descriptor_name("/proc/self/fd/", first, 57); },
     [](const auto&, const auto& second) {
         ::close(57);
         return descriptor_name("/dev/fd/", second, 57);
     }},
    {"/proc/self/fd/N twice, the number used again",
     [](const auto&, const auto& first) { return descriptor_name("/proc/self/fd/", first, 57); },
     [](const auto&, const auto& second) {
         ::close(57);
         return descriptor_name("/proc/self/fd/", second, 57);
     }},
};

} // namespace

// A plug-in that the loader keeps, cleared, then another plug-in loaded by a name that leads through
// a folder made again with the first one's inode number, or by the descriptor number the first one
// had: the second is another plug-in, neither the first one rebuilt nor a copy of it, and loads as
// itself, without a word of an earlier copy, sharing the objects of the header they share as any
// two libraries do. Once refused ("an earlier copy of this plug-in ..."), or loaded with that
// warning: the folders of the names as given and descriptor numbers were taken for the plug-in.
TEST_F(PluginNames, OtherPluginAtAPlaceOnceUsedLoadsAsItself)
{
    int folder_number = 0;
    for (const other_plugin_case& c : other_plugin_cases)
        for (const kept_plugin* kept : {&shared_header, &thread_local_destructor})
        {
            const kept_plugin& plugins = *kept;
            SCOPED_TRACE(std::string(c.name) + ", " + plugins.name);
            const std::filesystem::path folder = dir_ / ("case " + std::to_string(folder_number++));
            const std::filesystem::path first = copy_of(plugins.first, folder / "files" / "first.so");
            const std::filesystem::path second = copy_of(plugins.second, folder / "files" / "second.so");

            const told_child outcome = tell_in_child(capture_, [&] {
                plugin_manager manager;
                std::vector<std::string> told {load_and_tell_code(capture_, manager, c.first(folder, first), first)};
                manager.clear();
                told.push_back(is_loaded(first.string()) ? "kept" : "unloaded");
                told.push_back(load_and_tell_code(capture_, manager, c.second(folder, second), second));
                return told;
            });

            ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
            EXPECT_EQ(outcome.child.ended.exit_code, 0);
            EXPECT_THAT(outcome.told, testing::ElementsAre("1.0.0 built as 1.0.0", "kept", "2.0.0 built as 2.0.0"))
                << testing::PrintToString(outcome.child.messages);
            EXPECT_THAT(outcome.child.messages, Not(Contains(HasSubstr("an earlier copy"))));
        }
}

// A plug-in file opened by a descriptor, replaced by a rebuild at its path, then loaded by the name
// of that descriptor (the file it had opened, no longer at any path), cleared and kept: the rebuild
// loaded by its path is the same plug-in's, refused where it would share the kept copy's objects or
// loaded beside it with the warning. It once loaded as the new build while the earlier build's
// code ran, without a word.
TEST_F(PluginNames, DescriptorOfAReplacedFileNamesTheSamePlugin)
{
    int folder_number = 0;
    for (const kept_plugin* kept : {&template_static, &thread_local_destructor})
    {
        const kept_plugin& plugin = *kept;
        SCOPED_TRACE(plugin.name);
        const std::filesystem::path folder = dir_ / ("case " + std::to_string(folder_number++));
        const std::filesystem::path path = folder / "dir" / "x.so";
        copy_of(plugin.first, path);

        const told_child outcome = tell_in_child(capture_, [&] {
            plugin_manager manager;
            const std::string descriptor = descriptor_name("/proc/self/fd/", path, 57);
            rename_over(plugin.second, path);
            std::vector<std::string> told {load_and_tell_code(capture_, manager, descriptor, path)};
            manager.clear();
            ::close(57);
            told.push_back(load_and_tell_code(capture_, manager, path.string(), path));
            return told;
        });

        ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
        EXPECT_EQ(outcome.child.ended.exit_code, 0);
        const std::string& messages = testing::PrintToString(outcome.child.messages);
        if (kept == &template_static)
            EXPECT_THAT(outcome.told, testing::ElementsAre("1.0.0 code 1.0.0 (code of another file)", "refused"))
                << messages;
        else
            EXPECT_THAT(outcome.told, testing::ElementsAre("1.0.0 built as 1.0.0 (code of another file)",
                                                            "2.0.0 built as 2.0.0, beside an earlier copy"))
                << messages;
    }
}

// --- Relative names ---------------------------------------------------------------------------

// A relative name means the file it names in the working folder of the call: the same name used
// again from another folder once loaded the first folder's plug-in (which the loader kept by that
// name).
TEST_F(PluginNames, RelativeNameLoadsTheFileOfTheWorkingFolderOfEachCall)
{
    copy_of(thread_local_destructor.first, dir_ / "ca" / "plugins" / "x.so");
    copy_of(thread_local_destructor.second, dir_ / "cb" / "plugins" / "x.so");

    const told_child outcome = tell_in_child(capture_, [&] {
        plugin_manager manager;
        std::filesystem::current_path(dir_ / "ca");
        std::vector<std::string> told {load_and_tell(manager, "plugins/x.so")};
        manager.clear();
        std::filesystem::current_path(dir_ / "cb");
        told.push_back(load_and_tell(manager, "plugins/x.so"));
        return told;
    });

    ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
    EXPECT_EQ(outcome.child.ended.exit_code, 0);
    EXPECT_THAT(outcome.told, testing::ElementsAre("1.0.0 built as 1.0.0", "2.0.0 built as 2.0.0"))
        << testing::PrintToString(outcome.child.messages);
    EXPECT_THAT(outcome.child.messages, Contains("trace: Plugin opened successfully (filename: plugins/x.so)."));
    EXPECT_THAT(outcome.child.messages, Not(Contains(testing::StartsWith("warning:"))));
}

// --- A link re-pointed while a plug-in loads ---------------------------------------------------

// The first load of a plug-in that the loader keeps, by a name through a link that another thread
// re-points between two folders holding copies of one build every 100 microseconds, then, once
// cleared, a rebuild renamed into the folder whose file the loader mapped and loaded by that
// folder's path: refused, since it would run with the kept copy's objects. The loader could open
// the other folder's file while the name led to the first one just before and after; the copy was
// then recorded for the folder it was not mapped from, and the rebuild loaded with the earlier
// build's code, reporting its own version, without a word. A race: tried until 6 first loads
// passed, 80 tries at most (most first loads are refused, the file having changed meanwhile).
TEST_F(PluginNames, KeptCopyIsKnownByTheFileMappedWhileALinkOnTheWayIsRePointed)
{
    const std::filesystem::path a = dir_ / "A";
    const std::filesystem::path b = dir_ / "B";
    const std::filesystem::path link = dir_ / "current";
    int passed = 0;
    for (int tries = 0; tries < 80 && passed < 6; ++tries)
    {
        SCOPED_TRACE("try " + std::to_string(tries));
        std::filesystem::remove_all(a);
        std::filesystem::remove_all(b);
        std::filesystem::remove(link);
        copy_of(template_static.first, a / "x.so");
        copy_of(template_static.first, b / "x.so");
        std::filesystem::create_directory_symlink("A", link);

        const told_child outcome = tell_in_child(capture_, [&] {
            plugin_manager manager;
            std::atomic<bool> stop {false};
            std::thread repointing([&] {
                const std::filesystem::path fresh = dir_ / "current.fresh";
                for (bool to_a = false; !stop; to_a = !to_a)
                {
                    ::unlink(fresh.c_str());
                    if (::symlink(to_a ? "A" : "B", fresh.c_str()) == 0)
                        ::rename(fresh.c_str(), link.c_str());
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            });
            plugin_handle handle;
            const bool loaded = manager.load(&handle, (link / "x.so").string());
            stop = true;
            repointing.join();
            if (!loaded)
                return std::vector<std::string> {"refused"};
            const auto mapped = file_mapped_at(get_plugin_registry()[0].detail->description());
            struct stat in_a {};
            const bool from_a = mapped && ::stat((a / "x.so").c_str(), &in_a) == 0 &&
                                *mapped == std::pair {in_a.st_dev, in_a.st_ino};
            const std::filesystem::path folder = from_a ? a : b;
            std::vector<std::string> told {registered()};
            manager.clear();
            rename_over(template_static.second, folder / "x.so");
            told.push_back(load_and_tell_code(capture_, manager, (folder / "x.so").string(), folder / "x.so"));
            return told;
        });

        ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
        EXPECT_EQ(outcome.child.ended.exit_code, 0);
        if (outcome.told == std::vector<std::string> {"refused"})
            continue;
        ++passed;
        EXPECT_THAT(outcome.told, testing::ElementsAre("1.0.0 code 1.0.0", "refused"))
            << testing::PrintToString(outcome.child.messages);
    }
    std::filesystem::remove(link);
}

// --- Names through the links of /proc -----------------------------------------------------------

namespace {

// A folder that a name through a link of /proc reaches, while the text of its path leads to
// another folder here, which holds other builds by the same names.
struct proc_link_case
{
    const char* what;
    // Whether the name leads to the folder mounted over the other (in the other namespace), or to
    // the one under it (by the descriptor opened before).
    bool leads_over;
    // The name of folder's entry "x.so" through such a link, once over is mounted on folder where
    // the text of its path leads; empty where mounts are not permitted. Called in a child of the
    // test; end is called once the loads are done.
    std::function<std::string(const std::filesystem::path& folder, const std::filesystem::path& over,
                              std::function<void()>& end)>
        name;
};

// This process in a mount namespace of its own, whose mounts no other process sees.
bool in_own_mount_namespace()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

const proc_link_case proc_link_cases[] = {
    {"the root of a process in another mount namespace, where the folder is mounted over", true,
     [](const std::filesystem::path& folder, const std::filesystem::path& over, std::function<void()>& end) {
         int ready[2];
         if (::pipe2(ready, O_CLOEXEC) != 0)
             return std::string();
         const pid_t test = ::getpid();
         const pid_t other = ::fork();
         if (other == 0)
         {
             ::close(ready[0]);
             const char mounted =
                 in_own_mount_namespace() && ::mount(over.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0
                     ? 'y'
                     : 'n';
             // Stays while the test's child lives (which ends it when done).
             if (::write(ready[1], &mounted, 1) == 1)
                 while (::getppid() == test)
                     ::usleep(20'000);
             ::_exit(0);
         }
         ::close(ready[1]);
         char mounted = 'n';
         if (other < 0 || ::read(ready[0], &mounted, 1) != 1)
             mounted = 'n';
         end = [other, descriptor = ready[0]] {
             ::close(descriptor);
             ::kill(other, SIGKILL);
             ::waitpid(other, nullptr, 0);
         };
         if (mounted != 'y')
             return std::string();
         return "/proc/" + std::to_string(other) + "/root" + (folder / "x.so").string();
     }},
    {"a folder's descriptor, opened before the folder was mounted over", false,
     [](const std::filesystem::path& folder, const std::filesystem::path& over, std::function<void()>& end) {
         if (!in_own_mount_namespace())
             return std::string();
         const int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
         if (descriptor < 0 || ::dup2(descriptor, 57) != 57 ||
             ::mount(over.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
             return std::string();
         ::close(descriptor);
         end = [folder] {
             ::umount2(folder.c_str(), MNT_DETACH);
             ::close(57);
         };
         return std::string("/proc/self/fd/57/x.so");
     }},
};

} // namespace

// A plug-in that the loader keeps, loaded by a name through a link of /proc that leads where the
// text of no path leads here, twice (cleared in between): the file the name leads to each time, the
// second time as the copy the first load made. Then the build at the path whose text the name's
// file has, where it leads here: itself. The first load was refused as changed meanwhile:
// the plug-in's place was taken from the text of the path its file has, which led here to the
// other build. Mounts are made in namespaces of the test's own children; skipped where mounts are
// not permitted.
TEST_F(PluginNames, KeptPluginNamedThroughALinkOfProcLoadsTheFileItLeadsTo)
{
    int folder_number = 0;
    for (const proc_link_case& link : proc_link_cases)
        for (const kept_plugin* kept : {&template_static, &thread_local_destructor})
        {
            const kept_plugin& plugin = *kept;
            SCOPED_TRACE(std::string(link.what) + ", " + plugin.name);
            const std::filesystem::path folder = dir_ / ("case " + std::to_string(folder_number++));
            copy_of(plugin.first, folder / "dir" / "x.so");
            copy_of(plugin.second, folder / "over" / "x.so");

            const told_child outcome = tell_in_child(capture_, [&] {
                std::function<void()> end = [] {};
                const std::string name = link.name(folder / "dir", folder / "over", end);
                if (name.empty())
                {
                    end();
                    return std::vector<std::string> {"not permitted"};
                }
                plugin_manager manager;
                std::vector<std::string> told {load_and_tell_code(capture_, manager, name, name)};
                manager.clear();
                told.push_back(load_and_tell_code(capture_, manager, name, name));
                manager.clear();
                if (kept == &thread_local_destructor)
                    told.push_back(load_and_tell_code(capture_, manager, (folder / "dir" / "x.so").string(),
                                                      folder / "dir" / "x.so"));
                end();
                return told;
            });

            ASSERT_TRUE(outcome.child.ended.exited) << outcome.child.ended.describe();
            EXPECT_EQ(outcome.child.ended.exit_code, 0);
            if (outcome.told == std::vector<std::string> {"not permitted"})
                GTEST_SKIP() << "mounts are not permitted here";
            const std::string& messages = testing::PrintToString(outcome.child.messages);
            const std::string reached = link.leads_over ? "2.0.0" : "1.0.0";
            const std::string here = link.leads_over ? "1.0.0" : "2.0.0";
            if (kept == &template_static)
                EXPECT_THAT(outcome.told, testing::ElementsAre(reached + " code " + reached, reached + " code " + reached))
                    << messages;
            else
                EXPECT_THAT(outcome.told, testing::ElementsAre(reached + " built as " + reached,
                                                                reached + " built as " + reached,
                                                                here + " built as " + here))
                    << messages;
        }
}

// --- Names of descriptors -----------------------------------------------------------------------

namespace {

// Takes 300 ms in its trial, after appending a line to $OSTRANA_TEST_TRIAL_MARKER.
const std::string slow_on_trial_plugin = TEST_PLUGIN_SLOW_ON_TRIAL;
const std::string aborting_plugin = TEST_PLUGIN_ABORTING_INITIALISER;

} // namespace

// A plug-in held in a descriptor of the host (a memfd, a file checked through a descriptor kept)
// loaded by its name /proc/self/fd/N or /dev/fd/N: the trial's process once read its own
// descriptor N, for N = 3 its report pipe, and the load waited for ever; for another N the trial
// failed there and the host loaded the file untried, so that an aborting initialiser ended it. The
// trial tries the host's file: a sound plug-in loads, tried once, an aborting one is refused. Each
// in a child ended after 20 s.
TEST_F(PluginNames, DescriptorNamesAreTriedOnTheHostsFile)
{
    for (const std::string prefix : {"/proc/self/fd/", "/dev/fd/"})
        for (const int number : {3, 9})
            for (const std::string& plugin : {slow_on_trial_plugin, aborting_plugin})
            {
                const std::string name = prefix + std::to_string(number);
                const bool sound = plugin == slow_on_trial_plugin;
                SCOPED_TRACE(name + (sound ? ", sound" : ", aborting"));
                const std::filesystem::path marker =
                    dir_ / ("trial-" + std::string(prefix.starts_with("/proc") ? "proc-" : "dev-") +
                            std::to_string(number) + (sound ? "" : "-aborting"));
                std::filesystem::remove(marker);

                const logged_child child = log_in_child(capture_, 20, [&] {
                    ::setenv("OSTRANA_TEST_TRIAL_MARKER", marker.c_str(), 1);
                    // The descriptor there (the child's log pipe, say) is put back afterwards.
                    const int kept = ::fcntl(number, F_DUPFD_CLOEXEC, 64);
                    // The open may take the number itself where it is free.
                    const int file = ::open(plugin.c_str(), O_RDONLY | O_CLOEXEC);
                    if (file < 0 || ::dup2(file, number) != number)
                        return 64;
                    if (file != number)
                        ::close(file);
                    else
                        ::fcntl(number, F_SETFD, 0);
                    plugin_manager manager;
                    plugin_handle handle;
                    const bool loaded = manager.load(&handle, name);
                    if (kept >= 0)
                        ::dup2(kept, number);
                    else
                        ::close(number);
                    return loaded ? 1 : 0;
                });

                EXPECT_FALSE(child.blocked()) << "the load waited for ever";
                EXPECT_TRUE(child.ended.exited) << child.ended.describe();
                if (!child.ended.exited)
                    continue;
                EXPECT_EQ(child.ended.exit_code, sound ? 1 : 0) << testing::PrintToString(child.messages);
                if (sound)
                {
                    EXPECT_EQ(text_of_file(marker), "trial\n");
                }
                else
                {
                    EXPECT_THAT(child.messages,
                                Contains("error: " + name +
                                         ": the library's initialisation ended the separate process it was tried in "
                                         "with the signal SIGABRT (Aborted); the file is not loaded"));
                }
            }
}
