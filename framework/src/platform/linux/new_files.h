// The new file of a replacement: made without a name where the file system allows (O_TMPFILE),
// linked into its folder once whole; otherwise made under a fresh name that carries its writer
// (writer_names.h). Also what a plain create gives in the folder, asked of a file made there and
// removed again.
#pragma once

#include "platform/linux/file_carry_over.h"

#include <pembrix/export.h>

#include <filesystem>
#include <functional>
#include <string>

namespace pembrix::platform {

// New files are made readable and writable by their owner alone, their mode given once they are
// whole; one that the umask or the folder's default ACL left without its owner's read or write
// permission is given them. Where the file system refuses to change a file's mode
// (change_refused: it keeps no permissions, or does not let this process change them, whatever
// the errno it answers), a new file
// keeps the mode it is made with: it is made with the bits it is to end with (lasting_mode), and
// the kernel applies the umask or the folder's default ACL to them as to any create.

// The bits a new file is to end with, and, where it replaces a file, the limit they are held to
// while it is written (exposure_limit).
struct lasting_mode
{
    // A new target's: those a plain create gives.
    unsigned bits = 0666;
    // Given the owner and group the new file gets, the bits beyond which others would have access
    // that the replaced file did not give them; none where nothing is replaced.
    std::function<unsigned(unsigned owner, unsigned group)> limit;
};

// A file without a name in the folder; its descriptor, or -1 with errno set (EOPNOTSUPP, EISDIR
// or EINVAL where the file system or the kernel cannot make one, or when they are not allowed).
int make_unnamed_file(const std::filesystem::path& folder, const lasting_mode& mode);

// A file of a fresh name beside the target (a name that exists is never taken); its descriptor
// and, in name, its path; -1 with errno set, and then nothing is left in the folder.
int make_named_file(const std::filesystem::path& target, std::filesystem::path& name, const lasting_mode& mode);

// What a plain create of a file with mode 0666 gives beside the target: the kernel applies the
// folder's default ACL, or else the umask, to a file made so under a fresh name (one that tells
// its writer, as a new file's), read and removed at once. 0 or the errno.
int created_permissions_beside(const std::filesystem::path& target, created_permissions& permissions);

// Gives the unnamed file a fresh name beside the target; 0 or the errno.
int name_unnamed_file(int file, const std::filesystem::path& target, std::filesystem::path& name);

// The path that opens the unnamed file again through this process's descriptor.
std::filesystem::path reopening_path(int file);

// Whether files without a name may be made (they may, unless a test stands for a file system that
// cannot make them); returns the setting it replaces.
PEMBRIX_API bool allow_unnamed_files(bool allowed);

} // namespace pembrix::platform
