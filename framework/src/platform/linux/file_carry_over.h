// What a new file takes over from the file it replaces: owner, group, permission bits and
// extended attributes (user attributes, and the access ACL, which is kept as one). Where the
// owner cannot be given to the new file, its bytes go into the old file instead, in place.
#pragma once

#include <filesystem>

namespace pembrix::platform {

struct file_identity
{
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0; // permission bits, set-id and sticky bits included
};

// Gives the open file the owner and group (when they differ from its own), then the permission
// bits; 0, or the errno of the failing step (EPERM when the owner or the group cannot be given:
// only a privileged process may give its files away).
int give_identity(int file, const file_identity& identity);

// Whether give_identity can give the identity to a file of this process, as its effective user,
// groups and capabilities tell beforehand: the owner is this process's own user (or the process
// may give files away) and the group one of its own (or the process may give files away).
bool identity_can_be_given(const file_identity& identity);

// The permission bits a new file gets here: 0666 less the process's umask.
unsigned new_file_mode();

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
