// What replacing a file by a new one written beside it needs of the file system: whether the
// existing file may be written at all, its bytes on disk before the rename, and the owner and
// permissions the replaced file had.
#pragma once

#include <filesystem>
#include <optional>

namespace qvt {

// False when the file exists but this process cannot open it for writing (read-only, a folder,
// another user's); true when it can, or when there is nothing at that path.
bool writable_or_absent(const std::filesystem::path& file);

// Writes the file's bytes through to the disk (fsync); false when that fails.
bool sync_file(const std::filesystem::path& file);

// Writes a folder's entries (a rename in it) through to the disk; failures are ignored: the
// rename is made either way.
void sync_folder(const std::filesystem::path& folder);

// Owner, group and permission bits of an existing regular file.
struct file_identity
{
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;
};
std::optional<file_identity> identity_of(const std::filesystem::path& file);

// Gives the file that owner, group and permissions; false when the owner or the group cannot be
// given (a process may only give its files away when it is privileged).
bool give_identity(const std::filesystem::path& file, const file_identity& identity);

// Copies the bytes of source into target in place, keeping the target's own owner and
// permissions: room for them is reserved first (a full disk leaves the target as it was), then
// they are written over the old bytes, the rest cut and the file synced. False when a step fails.
bool copy_into(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace qvt
