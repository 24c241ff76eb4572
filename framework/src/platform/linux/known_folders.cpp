// The user's folders from the environment, following the XDG base directory rules.
#include "platform/linux/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pembrix::platform {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A relative folder is none: it would lead wherever the process happens to run.
std::filesystem::path home_folder()
{
    if (std::filesystem::path home = environment("HOME"); home.is_absolute())
        return home;
    // No HOME (a service, say): the home folder of the account.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    {
        if (std::filesystem::path home = found->pw_dir; home.is_absolute())
            return home;
    }
    return {};
}

// The XDG rules: a variable that is unset, empty or relative is ignored.
std::filesystem::path xdg_folder(const char* variable, const char* below_home)
{
    std::filesystem::path set = environment(variable);
    if (set.is_absolute())
        return set;
    auto home = home_folder();
    return home.empty() ? home : home / below_home;
}

} // namespace

std::filesystem::path known_folder_path(known_folder folder)
{
    switch (folder)
    {
    case known_folder::local_app_data: return xdg_folder("XDG_DATA_HOME", ".local/share");
    case known_folder::roaming_app_data: return xdg_folder("XDG_CONFIG_HOME", ".config");
    case known_folder::program_data: return "/var/lib";
    case known_folder::profile: return home_folder();
    }
    return {};
}

std::filesystem::path temp_folder() noexcept
{
    try
    {
        std::string folder = environment("TMPDIR");
        if (folder.empty())
            folder = "/tmp";
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    catch (...)
    {
        return {};
    }
}

} // namespace pembrix::platform
