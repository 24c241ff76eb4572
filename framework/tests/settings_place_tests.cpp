// Where a settings object reads and writes: the file of the application it was made for, whatever
// happens to the application object afterwards, and nowhere at all (never the working folder) when
// the user has no folder for settings.
#include "settings_fixture.h"

#include <pembrix/application_core.h>
#include <pembrix/settings.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace pembrix;
using SettingsPlace = settings_fixture;

namespace {

enum class afterwards
{
    application_destroyed, // a static settings object destroyed after main returned, say
    names_changed,
    another_application_made,
};

const char* name_of(afterwards what)
{
    switch (what)
    {
    case afterwards::application_destroyed: return "the application object is destroyed";
    case afterwards::names_changed: return "the application's names change";
    case afterwards::another_application_made: return "another application object is made";
    }
    return "";
}

} // namespace

TEST_F(SettingsPlace, ASettingsObjectWritesTheFileItRead)
{
    for (const auto what :
         {afterwards::application_destroyed, afterwards::names_changed, afterwards::another_application_made})
    {
        SCOPED_TRACE(name_of(what));
        std::filesystem::remove_all(dir / "data");
        auto own = std::make_unique<application_core>(0, nullptr);
        own->set_organization_name("Mine");
        own->set_application_name("Tool");
        const auto mine = dir / "data" / "Mine" / "Tool" / "user.config";
        std::filesystem::create_directories(mine.parent_path());
        std::ofstream(mine) << R"({"kept":"yes"})";
        settings s;
        std::unique_ptr<application_core> other;
        switch (what)
        {
        case afterwards::application_destroyed: own.reset(); break;
        case afterwards::names_changed:
            own->set_organization_name("Other");
            own->set_application_name("Thing");
            break;
        case afterwards::another_application_made:
            other = std::make_unique<application_core>(0, nullptr);
            other->set_organization_name("Other");
            other->set_application_name("Thing");
            break;
        }
        EXPECT_EQ(s.value("kept", "d"), "yes");
        s.set_value("a", "1");
        s.sync();
        std::ifstream in(mine);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, R"({"a":"1","kept":"yes"})");
        // Nothing anywhere else: not the file of no organisation and no application that every such
        // program shares, nor the other application's.
        EXPECT_EQ(ostrana_testing::folder_entries(dir / "data"), std::vector<std::string>{"Mine"});
        EXPECT_EQ(ostrana_testing::folder_entries(mine.parent_path()),
                  (std::vector<std::string>{"user.config", "user.config.lock"}));
        EXPECT_TRUE(capture.messages().empty());
    }
}

namespace {

// Makes this process run as a user without an entry in the account database: as root by taking
// an unassigned user number, otherwise in a user namespace of its own that shows this user under
// such a number. False when neither can be done.
bool become_a_user_without_account()
{
    uid_t unassigned = 54321;
    while (::getpwuid(unassigned) != nullptr || ::getgrgid(unassigned) != nullptr)
        ++unassigned;
    if (::geteuid() == 0)
        return ::setgroups(0, nullptr) == 0 && ::setgid(unassigned) == 0 && ::setuid(unassigned) == 0;
    const uid_t user = ::getuid();
    const gid_t group = ::getgid();
    if (::unshare(CLONE_NEWUSER) != 0)
        return false;
    const auto write = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        out.flush();
        return static_cast<bool>(out);
    };
    return write("/proc/self/setgroups", "deny") &&
           write("/proc/self/uid_map", std::to_string(unassigned) + " " + std::to_string(user) + " 1") &&
           write("/proc/self/gid_map", std::to_string(unassigned) + " " + std::to_string(group) + " 1") &&
           ::getpwuid(::getuid()) == nullptr;
}

constexpr int no_such_user = 77;

} // namespace

// With neither HOME nor an entry in the account database there is no folder for settings: the
// settings are empty and a sync is refused, saying why, rather than read or write a file in the
// working folder (or the root).
TEST_F(SettingsPlace, WithoutAHomeFolderNothingIsReadOrWrittenInTheWorkingFolder)
{
    const auto work = dir / "work";
    std::filesystem::create_directories(work);
    for (const auto& reached : {dir.path(), work})
        ASSERT_EQ(::chmod(reached.c_str(), 0777), 0);
    std::ofstream(work / "user.config") << R"({"a":"from the working folder"})";
    capture.stream()->flush();
    const auto outcome = ostrana_testing::run_in_child(20, [&] {
        if (!become_a_user_without_account())
            return no_such_user;
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        if (::chdir(work.c_str()) != 0)
            return 90;
        int status = 0;
        {
            settings s;
            status |= s.value("a", "default") == "default" ? 0 : 1;
            s.set_value("b", "1");
            s.sync();
        } // still to be written: the destruction tries again
        capture.stream()->flush();
        return status;
    });
    if (outcome.exited && outcome.exit_code == no_such_user)
        GTEST_SKIP() << "cannot run as a user without an account here";
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_EQ(ostrana_testing::folder_entries(work), std::vector<std::string>{"user.config"});
    const std::string refused = "error: Impossible to place the settings file: neither XDG_DATA_HOME nor HOME is an "
                                "absolute path, and the user has no entry in the account database.";
    // Made, synced and destroyed: each says why.
    EXPECT_EQ(capture.messages(), std::vector<std::string>(3, refused));
}

namespace {

enum class made_when
{
    no_application_object,
    names_not_set,    // an application object with the default name, no organisation
    organisation_set, // the application name is its default, taken from argument 0
    application_set,  // no organisation
    names_set,
};

const char* name_of(made_when when)
{
    switch (when)
    {
    case made_when::no_application_object: return "no application object";
    case made_when::names_not_set: return "names not set";
    case made_when::organisation_set: return "the organisation set";
    case made_when::application_set: return "the application set";
    case made_when::names_set: return "both names set";
    }
    return "";
}

} // namespace

// A settings object made before the application's names are set reads and writes the file of the
// names of that time for good: the first sync after the names are set says so, naming both files,
// so that a program that sets its names late finds out why its settings are elsewhere; so does one
// made between the naming of the organisation and that of the application, in either order. A
// program that never sets its names is told nothing, nor is one whose names were set in time.
TEST_F(SettingsPlace, AnObjectMadeBeforeTheNamesAreSetSaysWhichFileItWrites)
{
    const std::string program = std::filesystem::canonical("/proc/self/exe").string();
    const std::string stem = std::filesystem::path(program).stem().string();
    const char* arguments[] = {program.c_str(), nullptr};
    for (const auto when : {made_when::no_application_object, made_when::names_not_set, made_when::organisation_set,
                            made_when::application_set, made_when::names_set})
    {
        for (const bool names_set_later : {true, false})
        {
            SCOPED_TRACE(name_of(when));
            SCOPED_TRACE(names_set_later ? "names set before the syncs" : "names never set");
            std::filesystem::remove_all(dir / "data");
            std::unique_ptr<application_core> own;
            if (when == made_when::no_application_object)
                application_core(0, nullptr); // the instance goes with the last object made
            else
                own = std::make_unique<application_core>(1, arguments);
            if (when == made_when::organisation_set || when == made_when::names_set)
                own->set_organization_name("Org");
            if (when == made_when::application_set || when == made_when::names_set)
                own->set_application_name("Tool");
            const std::size_t before = capture.messages().size();
            settings s;
            if (names_set_later)
            {
                if (!own)
                    own = std::make_unique<application_core>(1, arguments);
                // The name still missing, or both.
                if (when != made_when::organisation_set)
                    own->set_organization_name("Later");
                if (when != made_when::application_set)
                    own->set_application_name("Named");
            }
            s.set_value("a", "1");
            s.sync();
            s.set_value("b", "2");
            s.sync();
            const std::filesystem::path used = when == made_when::no_application_object ? dir / "data" / "user.config"
                                               : when == made_when::names_not_set ? dir / "data" / stem / "user.config"
                                               : when == made_when::organisation_set
                                                   ? dir / "data" / "Org" / stem / "user.config"
                                               : when == made_when::application_set
                                                   ? dir / "data" / "Tool" / "user.config"
                                                   : dir / "data" / "Org" / "Tool" / "user.config";
            const std::filesystem::path named = when == made_when::organisation_set ? dir / "data" / "Org" / "Named"
                                                : when == made_when::application_set
                                                    ? dir / "data" / "Later" / "Tool"
                                                    : dir / "data" / "Later" / "Named";
            EXPECT_EQ(content_of(used), R"({"a":"1","b":"2"})");
            const auto lines = capture.messages();
            const std::vector<std::string> logged(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
            if (names_set_later && when != made_when::names_set)
                EXPECT_EQ(logged, std::vector<std::string>{
                                      "warning: The settings object was made before the application's names were "
                                      "set: it reads and writes \"" +
                                      used.string() + "\", not \"" + (named / "user.config").string() + "\"."});
            else
                EXPECT_EQ(logged, std::vector<std::string>{});
        }
    }
}
