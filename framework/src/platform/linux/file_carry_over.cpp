// Owner, permissions and extended attributes carried over to a new file, over
// fstat/fchown/fchmod and the xattr calls.
#include "platform/linux/file_carry_over.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pembrix::platform {

namespace {

const char* const access_acl_name = "system.posix_acl_access";

bool carried_attribute(std::string_view name)
{
    return name.starts_with("user.") || name == access_acl_name;
}

// The names of the file's extended attributes, each ended by a NUL byte.
std::vector<char> attribute_names(const std::filesystem::path& file)
{
    // The list may grow between asking its size and reading it: then it is asked again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const ssize_t size = ::listxattr(file.c_str(), nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t read = ::listxattr(file.c_str(), names.data(), names.size());
        if (read >= 0)
        {
            names.resize(static_cast<std::size_t>(read));
            return names;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

// The value of an extended attribute through get(buffer, size), which answers as getxattr does;
// found tells whether there is one, error the errno when asking failed for another reason than
// its absence (ENODATA) or a file system that keeps none (EOPNOTSUPP, ENOSYS).
template <typename Get>
std::vector<char> attribute_value(Get get, bool& found, int& error)
{
    found = false;
    error = 0;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            break;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t read = get(value.data(), value.size());
        if (read >= 0)
        {
            value.resize(static_cast<std::size_t>(read));
            found = true;
            return value;
        }
        // The value grew between asking its size and reading it: asked again.
        if (errno != ERANGE)
            break;
    }
    if (errno != ENODATA && errno != EOPNOTSUPP && errno != ENOSYS && errno != ERANGE)
        error = errno;
    return {};
}

std::vector<char> attribute_value(const std::filesystem::path& file, const char* name, bool& found, int& error)
{
    return attribute_value([&](void* buffer, std::size_t size) { return ::getxattr(file.c_str(), name, buffer, size); },
                           found, error);
}

// Whether a change of an access ACL failed because the file system keeps none or does not let this
// process make it. Narrower than change_refused: an ACL left as it was changes who may read the
// file (its mask stands for the group in the mode), so an ACL that could not be written for
// another reason (no room for it, an I/O error) fails the write.
bool acl_change_refused(int error)
{
    return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP;
}

// Removes the access ACL of the open file; 0 also where it has none or the file system keeps none.
// Some file systems answer every change of extended attributes with another error (a driver's
// EIO): a file that holds no ACL loses nothing by it, and its write goes on.
int drop_access_acl(int file)
{
    if (::fremovexattr(file, access_acl_name) == 0 || errno == ENODATA || acl_change_refused(errno))
        return 0;
    const int error = errno;
    if (::fgetxattr(file, access_acl_name, nullptr, 0) < 0 && errno == ENODATA)
        return 0;
    return error;
}

} // namespace

bool change_refused(int error)
{
    return error != EBADF && error != EFAULT;
}

file_identity identity_of(const struct stat& status)
{
    return file_identity{status.st_uid, status.st_gid, status.st_mode & 07777U};
}

std::optional<file_identity> identity_of(int file)
{
    struct stat status = {};
    if (::fstat(file, &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

int give_identity(int file, const file_identity& identity)
{
    const auto own = identity_of(file);
    if (!own)
        return errno;
    // Where the owner cannot be given, the group alone may be (a file's owner may give it any of
    // the owner's groups). Refusals include EINVAL: an owner the process's user namespace cannot
    // name.
    if ((own->owner != identity.owner || own->group != identity.group) &&
        ::fchown(file, identity.owner, identity.group) != 0)
    {
        if (!change_refused(errno))
            return errno;
        if (own->group != identity.group && ::fchown(file, static_cast<uid_t>(-1), identity.group) != 0 &&
            !change_refused(errno))
            return errno;
    }
    if (const int error = drop_access_acl(file))
        return error;
    // Changing the owner may have cleared set-id bits: the mode is looked at after it. A set-id
    // bit stands for the owner or group it was set with, and goes with them. A file that has the
    // mode already needs no change, which a file system that keeps none would refuse.
    const auto now = identity_of(file);
    if (!now)
        return errno;
    unsigned mode = identity.mode;
    if (now->owner != identity.owner)
        mode &= ~static_cast<unsigned>(S_ISUID);
    if (now->group != identity.group)
        mode &= ~static_cast<unsigned>(S_ISGID);
    if (now->mode == mode || ::fchmod(file, mode) == 0 || change_refused(errno))
        return 0;
    return errno;
}

std::string identity_changes(const file_identity& wanted, const file_identity& given,
                             const std::vector<std::string>& attributes_lost)
{
    std::string changes;
    const auto add = [&changes](const std::string& change) {
        changes += (changes.empty() ? "" : ", ") + change;
    };
    if (given.owner != wanted.owner)
        add(fmt::format("owner {} instead of {}", given.owner, wanted.owner));
    if (given.group != wanted.group)
        add(fmt::format("group {} instead of {}", given.group, wanted.group));
    if (given.mode != wanted.mode)
        add(fmt::format("permission bits {:04o} instead of {:04o}", given.mode, wanted.mode));
    if (!attributes_lost.empty())
        add(fmt::format("without the extended attribute{} {}", attributes_lost.size() == 1 ? "" : "s",
                        fmt::join(attributes_lost, ", ")));
    return changes;
}

unsigned exposure_limit(const file_identity& replaced, bool replaced_acl, unsigned owner, unsigned group)
{
    constexpr unsigned all = 7U;
    if (replaced_acl)
        return 0700U;
    const unsigned owner_bits = (replaced.mode >> 6U) & all;
    const unsigned group_bits = (replaced.mode >> 3U) & all;
    const unsigned other_bits = replaced.mode & all;
    const bool same_group = group == replaced.group;
    const unsigned former_owner = owner == replaced.owner ? all : owner_bits;
    const unsigned in_group = (same_group ? group_bits : group_bits & other_bits) & former_owner;
    const unsigned others = other_bits & (same_group ? all : group_bits) & former_owner;
    return 0700U | (in_group << 3U) | others;
}

bool within_exposure_limit(unsigned mode, bool acl, unsigned limit)
{
    unsigned beyond = mode & ~limit & 077U;
    if (acl)
        beyond |= mode & ~(limit << 3U) & 070U;
    return beyond == 0;
}

bool may_have_access_acl(const std::filesystem::path& file)
{
    return ::getxattr(file.c_str(), access_acl_name, nullptr, 0) >= 0 ||
           (errno != ENODATA && errno != EOPNOTSUPP && errno != ENOSYS);
}

namespace {

// The value of a field of this process's status as the kernel tells it ("CapEff:\t000001ffffffffff"
// gives "\t000001ffffffffff" for "CapEff:"); none where it does not.
std::optional<std::string> process_status_field(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind(field, 0) == 0)
            return line.substr(field.size());
    }
    return std::nullopt;
}

// Whether the capability is among the process's effective ones; where the kernel does not tell,
// whether it runs as root.
bool has_capability(int capability)
{
    if (const auto capabilities = process_status_field("CapEff:"))
        return (std::stoull(*capabilities, nullptr, 16) & (1ULL << capability)) != 0;
    return ::geteuid() == 0;
}

} // namespace

bool replaceable_in_folder(const struct stat& folder, const struct stat& file)
{
    const uid_t self = ::geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || file.st_uid == self || folder.st_uid == self ||
           has_capability(CAP_FOWNER);
}

int permissions_of(int file, created_permissions& permissions)
{
    const auto identity = identity_of(file);
    if (!identity)
        return errno;
    permissions.mode = identity->mode;
    bool found = false;
    int error = 0;
    std::vector<char> acl = attribute_value(
        [file](void* buffer, std::size_t size) { return ::fgetxattr(file, access_acl_name, buffer, size); }, found,
        error);
    if (error != 0)
        return error;
    permissions.access_acl.reset();
    if (found)
        permissions.access_acl = std::move(acl);
    return 0;
}

int give_permissions(int file, const created_permissions& permissions)
{
    if (permissions.access_acl)
    {
        const auto& acl = *permissions.access_acl;
        if (::fsetxattr(file, access_acl_name, acl.data(), acl.size(), 0) != 0 && !acl_change_refused(errno))
            return errno;
    }
    else if (const int error = drop_access_acl(file))
    {
        return error;
    }
    const auto own = identity_of(file);
    if (!own)
        return errno;
    if (own->mode != permissions.mode && ::fchmod(file, permissions.mode) != 0 && !change_refused(errno))
        return errno;
    return 0;
}

std::vector<std::string> copy_extended_attributes(const std::filesystem::path& source, int file)
{
    std::vector<std::string> lost;
    const std::vector<char> names = attribute_names(source);
    for (std::size_t at = 0; at < names.size();)
    {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        const std::string_view listed(name, length);
        if (!carried_attribute(listed))
            continue;
        // Listing needs no permission on the file, reading a user attribute does: one the process
        // may not read is lost, and said so. One removed since it was listed is not.
        bool found = false;
        int error = 0;
        const std::vector<char> value = attribute_value(source, name, found, error);
        if (found ? ::fsetxattr(file, name, value.data(), value.size(), 0) != 0 : error != 0)
            lost.emplace_back(listed);
    }
    std::sort(lost.begin(), lost.end());
    return lost;
}

} // namespace pembrix::platform
