// Plug-ins are loaded as any library is, by their own path: a plug-in finds its own folder
// (dladdr), the libraries it bundles ($ORIGIN in its RUNPATH or RPATH, with or without SONAME, in
// its initialiser too), and the loader's order of search folders holds for it.
#include "plugin_child.h"
#include "plugin_test_support.h"

#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace ostrana;
using host_testing::copy_of;
using host_testing::library_holding;
using host_testing::log_in_child;
using testing::Contains;

namespace {

// A plug-in put in a folder of its own with what it brings, each at a path relative to it.
struct bundle_case
{
    const char* name;
    std::string plugin;
    std::vector<std::pair<std::string, std::string>> beside; // source file, relative destination
    std::string text_beside;                                 // written as finds_its_folder.txt, when not empty
    std::string expected_name;
    std::string expected_description;
};

const bundle_case bundle_cases[] = {
    {"a data file beside it, found through dladdr", TEST_PLUGIN_READS_BESIDE, {}, "text beside the plug-in",
     "test.finds-its-folder", "text beside the plug-in"},
    {"a bundled library opened in its initialiser through its RUNPATH",
     TEST_PLUGIN_OPENS_BUNDLED,
     {{TEST_LIBRARY_BUNDLED, "libbundled.so"}},
     "",
     "test.finds-its-folder",
     "bundled answers 42"},
    {"libraries without SONAME two levels deep through RUNPATHs",
     TEST_PLUGIN_NEST_RUNPATH,
     {{TEST_LIBRARY_SIB_RUNPATH, "lib/libsib.so"}, {TEST_LIBRARY_SIB2, "lib2/libsib2.so"}},
     "",
     "test.dependent",
     ""},
    {"libraries without SONAME two levels deep through the plug-in's RPATH",
     TEST_PLUGIN_NEST_RPATH,
     {{TEST_LIBRARY_SIB_RPATH, "lib/libsib.so"}, {TEST_LIBRARY_SIB2, "lib2/libsib2.so"}},
     "",
     "test.dependent",
     ""},
};

class PluginsFindingTheirFolder : public host_testing::plugin_test {};

} // namespace

// Each plug-in loads from a folder of its own (a copy, so that nothing of the build's folders
// serves it), finds there what it brings, and is known to the loader by its path. In a child, so
// that no case finds a library another left loaded.
TEST_F(PluginsFindingTheirFolder, PluginsFindWhatTheyBringBesideThem)
{
    for (const auto& c : bundle_cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir_ / c.name;
        const std::string path =
            copy_of(c.plugin, folder / std::filesystem::path(c.plugin).filename());
        for (const auto& [source, destination] : c.beside)
            copy_of(source, folder / destination);
        if (!c.text_beside.empty())
            std::ofstream(folder / "finds_its_folder.txt", std::ios::binary) << c.text_beside;

        const auto child = log_in_child(capture_, 30, [&] {
            plugin_manager manager;
            plugin_handle handle;
            if (!manager.load(&handle, path))
                return 1;
            const plugin_detail_api& detail = *get_plugin_registry().at(0).detail;
            int failures = std::string(detail.name()) == c.expected_name ? 0 : 2;
            failures |= std::string(detail.description()) == c.expected_description ? 0 : 4;
            failures |= library_holding(&detail) == path ? 0 : 8;
            manager.clear();
            return failures;
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0) << "1: refused, 2: name, 4: description, 8: the loader's name of it\n"
                                            << testing::PrintToString(child.messages);
        EXPECT_THAT(child.messages, Contains("trace: Plugin opened successfully (filename: " + path + ")."));
    }
}

// LD_LIBRARY_PATH, read by the loader when a process starts, comes before a plug-in's RUNPATH: a
// libdep.so found there (answering 7) serves the plug-in rather than the one beside it (42). In
// a process started anew with it (a death test in the threadsafe style re-runs this program).
TEST_F(PluginsFindingTheirFolder, LibraryPathComesBeforeThePluginsRunpath)
{
    const std::filesystem::path folder = dir_ / "plugin";
    const std::string path = copy_of(TEST_PLUGIN_DEPENDENT, folder / "dependent.so");
    copy_of(TEST_PLUGIN_DEPENDENCY, folder / "libdep.so");
    const std::string other = std::filesystem::path(TEST_LIBRARY_OTHER_DEPENDENCY).parent_path().string();

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* before = std::getenv("LD_LIBRARY_PATH");
    const std::string kept = before ? before : "";
    ::setenv("LD_LIBRARY_PATH", other.c_str(), 1);
    EXPECT_EXIT(
        {
            plugin_manager manager;
            plugin_handle handle;
            const bool loaded = manager.load(&handle, path);
            std::_Exit(loaded && std::string(get_plugin_registry().at(0).detail->name()) == "test.dependent.broken"
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
    if (before)
        ::setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        ::unsetenv("LD_LIBRARY_PATH");
}

// A path without a folder names a file of the working folder, as a path does, not a name the
// loader would look up in its own folders: that file is checked, tried and loaded; also when the
// plug-in's initialiser changes the working folder (it was refused as a file changed while it was
// tried: the file was looked for again in the new folder).
TEST_F(PluginsFindingTheirFolder, PathWithoutAFolderIsAFileOfTheWorkingFolder)
{
    const std::pair<const char*, std::string> plugins[] = {
        {"a plug-in", TEST_PLUGIN_COMPLETE},
        {"a plug-in whose initialiser changes the working folder", TEST_PLUGIN_CHANGES_FOLDER},
    };
    for (const auto& [name, plugin] : plugins)
    {
        SCOPED_TRACE(name);
        const std::filesystem::path folder = dir_ / name;
        copy_of(plugin, folder / "plugin.so");

        const auto child = log_in_child(capture_, 30, [&] {
            std::filesystem::current_path(folder);
            plugin_manager manager;
            plugin_handle handle;
            if (!manager.load(&handle, "plugin.so"))
                return 1;
            return host_testing::held_by_file(get_plugin_registry().at(0).detail, (folder / "plugin.so").string()) ? 0
                                                                                                                 : 2;
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0) << testing::PrintToString(child.messages);
        EXPECT_THAT(child.messages, Contains("trace: Plugin opened successfully (filename: plugin.so)."));
    }
}
