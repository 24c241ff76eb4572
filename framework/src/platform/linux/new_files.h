// The new file of a replacement: made without a name where the file system allows (O_TMPFILE),
// linked into its folder once whole; otherwise made under a fresh name that carries its writer
// (writer_names.h).
#pragma once

#include <pembrix/export.h>

#include <filesystem>
#include <string>

namespace pembrix::platform {

// A file without a name in the folder, readable and writable by its owner alone; its descriptor,
// or -1 with errno set (EOPNOTSUPP, EISDIR or EINVAL where the file system or the kernel cannot
// make one, or when they are not allowed).
int make_unnamed_file(const std::filesystem::path& folder);

// A file of a fresh name beside the target (a name that exists is never taken), readable and
// writable by its owner alone; its descriptor and, in name, its path; -1 with errno set.
int make_named_file(const std::filesystem::path& target, std::filesystem::path& name);

// Gives the unnamed file a fresh name beside the target; 0 or the errno.
int name_unnamed_file(int file, const std::filesystem::path& target, std::filesystem::path& name);

// The path that opens the unnamed file again through this process's descriptor.
std::filesystem::path reopening_path(int file);

// Whether files without a name may be made (they may, unless a test stands for a file system that
// cannot make them); returns the setting it replaces.
PEMBRIX_API bool allow_unnamed_files(bool allowed);

} // namespace pembrix::platform
