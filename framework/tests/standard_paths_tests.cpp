// Standard folders from the user's environment and the module that calls module_path.
#include "probe/module_path_probe.h"

#include <pembrix/application_core.h>
#include <pembrix/standard_paths.h>

#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

using namespace pembrix;
using location = standard_paths::location;

namespace {

// HOME and the XDG folders pointed at a temporary folder.
struct StandardPaths : ::testing::Test
{
    StandardPaths()
    {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("TMPDIR", "/scratch/space", 1);
    }

    ostrana_testing::temp_dir dir;
    std::filesystem::path home = dir / "home";
    std::filesystem::path data = dir / "data";
    std::filesystem::path config = dir / "config";
};

std::filesystem::path at(location where)
{
    return standard_paths::writable_location(where);
}

} // namespace

TEST_F(StandardPaths, WithoutAnApplicationObjectTheFoldersAreBare)
{
    EXPECT_EQ(at(location::local_app_data), data);
    EXPECT_EQ(at(location::roaming_app_data), config);
    EXPECT_EQ(at(location::local_organization_data), data);
    EXPECT_EQ(at(location::roaming_organization_data), config);
    EXPECT_EQ(at(location::home), home);
    EXPECT_EQ(at(location::program_data), "/var/lib");
    EXPECT_EQ(at(location::temp), "/scratch/space/");
    EXPECT_EQ(at(static_cast<location>(7)), std::filesystem::path());
    EXPECT_FALSE(std::filesystem::exists(data)); // nothing is created
}

TEST_F(StandardPaths, OrganisationAndApplicationSubFolders)
{
    application_core app(0, nullptr);
    app.set_organization_name("O");
    app.set_application_name("A");
    EXPECT_EQ(at(location::local_app_data), data / "O" / "A");
    EXPECT_EQ(at(location::roaming_app_data), config / "O" / "A");
    EXPECT_EQ(at(location::local_organization_data), data / "O");
    EXPECT_EQ(at(location::roaming_organization_data), config / "O");
    EXPECT_EQ(at(location::home), home);
    EXPECT_EQ(at(location::program_data), std::filesystem::path("/var/lib/O"));
    EXPECT_EQ(at(location::temp), "/scratch/space/");
}

TEST_F(StandardPaths, ApplicationNameDefaultsToTheProgramFile)
{
    std::filesystem::create_directories(dir / "x");
    std::ofstream(dir / "x" / "tool.exe") << "";
    const auto argument = (dir / "x" / "tool.exe").string();
    const char* argv[] = {argument.c_str()};
    application_core app(1, argv);
    app.set_organization_name("O");
    EXPECT_EQ(app.application_name(), "tool");
    EXPECT_EQ(at(location::roaming_app_data), config / "O" / "tool");
    EXPECT_EQ(app.application_dir_path(), std::filesystem::canonical(dir / "x"));
}

TEST_F(StandardPaths, OnlyTheApplicationNameIsSet)
{
    application_core app(0, nullptr);
    app.set_application_name("A");
    EXPECT_EQ(at(location::local_app_data), data / "A");
    EXPECT_EQ(at(location::local_organization_data), data);
}

TEST_F(StandardPaths, UnsetEmptyOrRelativeXdgFoldersFallBackToHome)
{
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(at(location::local_app_data), home / ".local/share");
    EXPECT_EQ(at(location::roaming_app_data), home / ".config");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(at(location::local_app_data), home / ".local/share");
}

TEST_F(StandardPaths, WithoutHomeTheAccountsHomeFolderIsUsed)
{
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    const auto profile = at(location::home);
    EXPECT_TRUE(profile.is_absolute()) << profile;
    EXPECT_EQ(at(location::local_app_data), profile / ".local/share");
}

// A relative HOME would put the user's folders wherever the process happens to run: it is taken
// for none, as the XDG folders are, and the account's home folder stands in.
TEST_F(StandardPaths, ARelativeHomeIsNotTheHomeFolder)
{
    ::unsetenv("XDG_DATA_HOME");
    for (const char* relative : {"relative/home", ".", ""})
    {
        SCOPED_TRACE(relative);
        ::setenv("HOME", relative, 1);
        const auto profile = at(location::home);
        EXPECT_TRUE(profile.is_absolute()) << profile;
        EXPECT_EQ(at(location::local_app_data), profile / ".local/share");
    }
}

TEST_F(StandardPaths, TemporaryFolderKeepsItsTrailingSeparator)
{
    ::setenv("TMPDIR", "/scratch/already/", 1);
    EXPECT_EQ(at(location::temp), "/scratch/already/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(at(location::temp), "/tmp/");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(at(location::temp), "/tmp/");
}

TEST(ModulePath, NamesTheModuleOfTheCaller)
{
    const auto probe = module_path_from_probe();
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(std::filesystem::canonical(probe), std::filesystem::canonical(MODULE_PATH_PROBE_FILE));

    const auto self = module_path();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(std::filesystem::canonical(self), std::filesystem::canonical(FRAMEWORK_TESTS_FILE));
}

namespace {

// A copy of the probe library loaded by a name relative to the folder the test is in, asked
// for its module path from elsewhere.
class relative_probe
{
public:
    // Loads folder/name by the relative name, from folder.
    relative_probe(const std::filesystem::path& folder, const std::string& name)
    {
        const auto saved = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::filesystem::current_path(saved);
        if (!handle_)
            ADD_FAILURE() << ::dlerror();
    }
    relative_probe(const relative_probe&) = delete;
    relative_probe& operator=(const relative_probe&) = delete;
    ~relative_probe()
    {
        if (handle_)
            ::dlclose(handle_);
    }

    // module_path as the library sees it, asked from folder.
    std::filesystem::path module_path_from(const std::filesystem::path& folder) const
    {
        auto* ask = reinterpret_cast<void (*)(std::filesystem::path*)>(::dlsym(handle_, "module_path_from_probe_into"));
        if (!ask)
            return {};
        const auto saved = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        std::filesystem::path where;
        ask(&where);
        std::filesystem::current_path(saved);
        return where;
    }

private:
    void* handle_ = nullptr;
};

} // namespace

TEST(ModulePath, LibraryLoadedByARelativeNameIsNamedAbsolutely)
{
    // The loaded library, another file at the same relative name in a second folder, and the
    // first folder reached through a link.
    ostrana_testing::temp_dir dir;
    const std::string name = "probe copy.so";
    const auto loaded = dir / "first" / "sub dir" / name;
    const auto other = dir / "second" / "sub dir" / name;
    for (const auto& copy : {loaded, other})
    {
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(MODULE_PATH_PROBE_FILE, copy);
    }
    std::filesystem::create_directory_symlink(dir / "first" / "sub dir", dir / "first" / "link dir");

    struct load_case
    {
        std::string relative_name;
        std::filesystem::path named_before_moving; // while the name still leads to the file
    };
    const load_case cases[] = {
        {"./sub dir/" + name, loaded},
        {"sub dir/../sub dir/" + name, loaded},
        {"./link dir/" + name, dir / "first" / "link dir" / name}, // the links it went through kept
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.relative_name);
        const relative_probe probe(dir / "first", c.relative_name);
        const auto at_home = probe.module_path_from(dir / "first");
        EXPECT_TRUE(at_home.is_absolute()) << at_home;
        EXPECT_EQ(at_home, c.named_before_moving);
        for (const auto& elsewhere : {std::filesystem::path("/"), dir / "second"})
        {
            const auto where = probe.module_path_from(elsewhere);
            EXPECT_TRUE(where.is_absolute()) << where;
            EXPECT_TRUE(std::filesystem::equivalent(where, loaded)) << where << " from " << elsewhere;
        }
    }
}

TEST(ModulePath, FolderNamesTheKernelEscapesAreNamedAsTheyAre)
{
    // The kernel lists a newline as "\012" among the mapped files, and a backslash as it is.
    ostrana_testing::temp_dir dir;
    const std::string name = "probe.so";
    for (const std::string folder : {"nl\ndir", "back\\012slash", "two\nlines\nhere"})
    {
        SCOPED_TRACE(folder);
        const auto loaded = dir / folder / name;
        std::filesystem::create_directories(loaded.parent_path());
        std::filesystem::copy_file(MODULE_PATH_PROBE_FILE, loaded);
        const relative_probe probe(dir.path(), "./" + folder + "/" + name);
        EXPECT_EQ(probe.module_path_from(dir.path()), loaded);
        EXPECT_EQ(probe.module_path_from("/"), loaded);
    }
}

TEST(ModulePath, ALibraryMovedOrRemovedBeforeItIsAskedForIsNamedWhereItIsNow)
{
    // The name is worked out when first asked for, and then kept.
    ostrana_testing::temp_dir dir;
    const std::string name = "probe.so";
    for (const auto& folder : {"moved", "removed"})
    {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(dir / "first");
        std::filesystem::copy_file(MODULE_PATH_PROBE_FILE, dir / "first" / name);
        const relative_probe probe(dir.path(), "./first/" + name);
        std::filesystem::rename(dir / "first", dir / folder);
        if (std::string_view(folder) == "removed")
            std::filesystem::remove(dir / folder / name); // it keeps its last name
        EXPECT_EQ(probe.module_path_from(dir.path()), dir / folder / name);
        EXPECT_EQ(probe.module_path_from("/"), dir / folder / name);
    }
}

TEST(ModulePath, ALibraryLoadedThroughADescriptorIsNamedByItsFile)
{
    // The descriptor's name leads nowhere once it is closed, and to another file once the number
    // is given to one.
    ostrana_testing::temp_dir dir;
    const auto loaded = dir / "probe.so";
    std::filesystem::copy_file(MODULE_PATH_PROBE_FILE, loaded);
    const auto other = dir / "other.so";
    std::filesystem::copy_file(MODULE_PATH_PROBE_FILE, other);
    for (const std::string folder : {"/proc/self/fd/", "/dev/fd/"})
    {
        SCOPED_TRACE(folder);
        const int file = ::open(loaded.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        void* handle = ::dlopen((folder + std::to_string(file)).c_str(), RTLD_NOW | RTLD_LOCAL);
        ::close(file);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        auto* ask = reinterpret_cast<void (*)(std::filesystem::path*)>(::dlsym(handle, "module_path_from_probe_into"));
        ASSERT_NE(ask, nullptr);
        std::filesystem::path where;
        ask(&where);
        EXPECT_EQ(where, loaded);
        const int reused = ::open(other.c_str(), O_RDONLY | O_CLOEXEC); // most likely the same number
        ask(&where);
        EXPECT_EQ(where, loaded);
        ::close(reused);
        ::dlclose(handle);
    }
}
