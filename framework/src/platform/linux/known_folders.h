// Linux folders that stand for the Windows known folders: the XDG base directories under the
// user's home, /var/lib for machine-wide program data, and TMPDIR or /tmp.
#pragma once

#include <filesystem>

namespace pembrix::platform {

enum class known_folder
{
    local_app_data,   // XDG_DATA_HOME, or ~/.local/share
    roaming_app_data, // XDG_CONFIG_HOME, or ~/.config
    program_data,     // /var/lib
    profile,          // HOME, or the home folder of the user's account
};

// Always absolute; empty when the folder cannot be told (no absolute HOME and no home folder in
// the account database). A relative HOME, like a relative XDG folder, is taken for none.
std::filesystem::path known_folder_path(known_folder folder);

// TMPDIR, or /tmp, always with a trailing separator; not checked on disk, never throws.
std::filesystem::path temp_folder() noexcept;

} // namespace pembrix::platform
