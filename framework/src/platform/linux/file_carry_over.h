// What a new file takes over from the file it replaces: owner, group, permission bits and
// extended attributes (user attributes, and the access ACL, which is kept as one). Where the
// owner or the permission bits cannot be given to the new file, its bytes go into the old file
// instead, in place. A new file that replaces nothing takes what a plain create gives in its
// folder.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace pembrix::platform {

struct file_identity
{
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0; // permission bits, set-id and sticky bits included
};

// Whether a change of owner, permission bits or access ACL failed because the file system keeps
// none (FAT: ENOSYS, EOPNOTSUPP) or does not let this process make it (EPERM: another user's file,
// a bind mount that refuses chmod, a volume whose files all belong to its owner), rather than
// because something went wrong.
bool change_refused(int error);

// Gives the open file the owner and group (when they differ from its own), drops the access ACL
// it was made with (the folder's default ACL gave it; the target's own goes with
// copy_extended_attributes), then gives it the permission bits (when they differ); 0, or the errno
// of the failing step (EPERM when the owner or the group cannot be given: only a privileged
// process may give its files away; change_refused tells the errors of a file system that refuses).
int give_identity(int file, const file_identity& identity);

// Whether give_identity can give the identity to a file of this process, as its effective user,
// groups and capabilities tell beforehand: the owner is this process's own user (or the process
// may give files away) and the group one of its own (or the process may give files away).
bool identity_can_be_given(const file_identity& identity);

// The permissions a file gets when it is made: its permission bits and its access ACL (none
// where it has none, or the file system keeps none).
struct created_permissions
{
    unsigned mode = 0;
    std::optional<std::vector<char>> access_acl;
};

// The permissions of the open file; 0 or the errno.
int permissions_of(int file, created_permissions& permissions);

// Gives the open file those permissions, the access ACL first (setting it sets the permission
// bits it stands for), the bits then where they still differ. Where the file system refuses
// (change_refused), the file keeps what it has; 0, or the errno of another failure.
int give_permissions(int file, const created_permissions& permissions);

// Copies the user attributes and the access ACL of the file at source (links followed) onto the
// open file. Where the file systems do not keep them, or refuse one, it goes without.
void copy_extended_attributes(const std::filesystem::path& source, int file);

// Copies the bytes of the open file source into the file at target in place, keeping the target's
// own owner, permissions and attributes: under an exclusive lock of the target, which the file
// devices of this library respect (a reader opening it meanwhile fails; a copy waits a while for
// the readers that hold it), room for the bytes is reserved first (a full disk leaves the target
// as it was), then they are written over the old ones, the rest cut and the target synced. 0, or
// the errno of the failing step (EWOULDBLOCK when the readers keep the target too long). held, when
// not -1, is a descriptor of the target on which this process holds that lock, or waits to: the
// copy goes through it where it is open for writing (another descriptor's lock would wait for it).
int copy_into(int source, const std::filesystem::path& target, int held = -1);

} // namespace pembrix::platform
