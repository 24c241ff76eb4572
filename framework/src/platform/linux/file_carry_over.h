// What a new file takes over from the file it replaces: owner, group, permission bits and
// extended attributes (user attributes, and the access ACL, which is kept as one), as far as this
// process and the file system let it; what they refuse, it goes without (and the replacement says
// so). A new file that replaces nothing takes what a plain create gives in its folder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pembrix::platform {

struct file_identity
{
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0; // permission bits, set-id and sticky bits included

    bool operator==(const file_identity&) const = default;
};

// Whether a change of owner or permission bits failed because the file system keeps
// none or does not let this process make it, which the new file then goes without: whatever the
// errno, as file systems answer so in many ways (FAT: ENOSYS, EOPNOTSUPP; another user's file, a
// bind mount that refuses chmod, a volume whose files all belong to its owner: EPERM; a network
// mount whose server refuses the change of attributes: EACCES; some FUSE drivers: EIO). A write
// needs none of these changes; what goes wrong with the file itself fails its write or its sync.
// Only EBADF and EFAULT, which say that the call was wrongly made, are not refusals. (A change of
// access ACL is refused only with EPERM, EACCES, ENOSYS or EOPNOTSUPP: another failure would leave
// the file readable by others than the mode says, and fails the write.)
bool change_refused(int error);

// The identity a file's status tells.
file_identity identity_of(const struct stat& status);

// The identity of the open file; none when it cannot be asked (errno set).
std::optional<file_identity> identity_of(int file);

// Gives the open file as much of the identity as this process and the file system allow: the owner
// and group (where the owner cannot be given, only a privileged process may give its files away,
// the group alone, which the owner may give when it is one of its groups), then, the access ACL it
// was made with dropped (the folder's default ACL gave it; the target's own goes with
// copy_extended_attributes), the permission bits, less a set-user-id bit where the owner is not the
// one asked and a set-group-id bit where the group is not. What is refused (change_refused) it goes
// without: identity_of tells what it has then. 0, or the errno of another failure.
int give_identity(int file, const file_identity& identity);

// What given lacks of wanted, and the extended attributes the new file went without, in words
// ("owner 1000 instead of 4242, permission bits 0600 instead of 0644, without the extended
// attribute user.tag"); "" when nothing is lacking.
std::string identity_changes(const file_identity& wanted, const file_identity& given,
                             const std::vector<std::string>& attributes_lost = {});

// The permission bits (owner, group, others) beyond which a new file of that owner and group, put
// in the place of the replaced file, lets someone read, write or run what the replaced file did
// not let them: the group keeps the replaced file's group bits where the new file has its group;
// whoever may belong to the new file's group or its others otherwise (the replaced file's owner,
// where the new file has another, its group's members, where the new file has another group) gets
// no more than the least of what they had. Where the replaced file has an access ACL, whose named
// users and groups may have less than its others, the owner's bits alone.
unsigned exposure_limit(const file_identity& replaced, bool replaced_acl, unsigned owner, unsigned group);

// Whether a file's permission bits let nobody beyond limit (exposure_limit); with an access ACL,
// whose named users and groups may be anyone and get at most its group bits (its mask), those
// bits must be within what others may have too.
bool within_exposure_limit(unsigned mode, bool acl, unsigned limit);

// Whether the file at the path (links followed) has an access ACL; where that cannot be told, as if
// it had one.
bool may_have_access_acl(const std::filesystem::path& file);

// Whether this process may replace the file in its folder by a rename: not where the folder's
// sticky bit keeps the files of others to their owners (and the folder's), unless the process may
// override it (CAP_FOWNER), as the kernel decides.
bool replaceable_in_folder(const struct stat& folder, const struct stat& file);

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
// open file. Where the file systems do not keep them, it goes without; the names of those it lists
// but could not copy (the process may not read them: another user's file it may write but not read;
// or the new file refused them) are returned, sorted.
std::vector<std::string> copy_extended_attributes(const std::filesystem::path& source, int file);

} // namespace pembrix::platform
