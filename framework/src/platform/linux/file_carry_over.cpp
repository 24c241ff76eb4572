// Owner, permissions and extended attributes carried over to a new file, and the in-place copy,
// over fstat/fchown/fchmod, the xattr calls and the file lock of file_mapping.h.
#include "platform/linux/file_carry_over.h"

#include "platform/linux/file_mapping.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pembrix::platform {

namespace {

// How long a copy waits for the readers that hold the target, and how often it asks.
constexpr auto lock_patience = std::chrono::seconds(10);
constexpr auto lock_retry = std::chrono::milliseconds(5);

const char* const access_acl_name = "system.posix_acl_access";

// A descriptor closed on every path; close() reports a failure (a write the disk refused may only
// show there).
class descriptor
{
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// The exclusive lock of the file, waiting while others hold it; 0 or the errno.
int lock_exclusively(int file)
{
    const auto give_up = std::chrono::steady_clock::now() + lock_patience;
    for (;;)
    {
        if (try_lock(file, true) == 0)
            return 0;
        if (std::chrono::steady_clock::now() >= give_up)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(lock_retry);
    }
}

int copy_bytes(int source, int target)
{
    std::array<char, 1 << 16> buffer{};
    for (off_t offset = 0;;)
    {
        const ssize_t count = ::pread(source, buffer.data(), buffer.size(), offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        if (const int error = write_at(target, buffer.data(), static_cast<std::size_t>(count), offset))
            return error;
        offset += count;
    }
}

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

std::vector<char> attribute_value(const std::filesystem::path& file, const char* name, bool& found)
{
    int ignored = 0;
    return attribute_value([&](void* buffer, std::size_t size) { return ::getxattr(file.c_str(), name, buffer, size); },
                           found, ignored);
}

// Removes the access ACL of the open file; 0 also where it has none or the file system keeps none.
int drop_access_acl(int file)
{
    if (::fremovexattr(file, access_acl_name) == 0 || errno == ENODATA || change_refused(errno))
        return 0;
    return errno;
}

// The identity of an open file.
std::optional<file_identity> identity_of(int file)
{
    struct stat status = {};
    if (::fstat(file, &status) != 0)
        return std::nullopt;
    return file_identity{status.st_uid, status.st_gid, status.st_mode & 07777U};
}

} // namespace

bool change_refused(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

int give_identity(int file, const file_identity& identity)
{
    const auto own = identity_of(file);
    if (!own)
        return errno;
    if ((own->owner != identity.owner || own->group != identity.group) &&
        ::fchown(file, identity.owner, identity.group) != 0)
        return errno;
    if (const int error = drop_access_acl(file))
        return error;
    // Changing the owner may have cleared set-id bits: the mode is looked at after it. A file that
    // has the mode already needs no change, which a file system that keeps none would refuse.
    const auto now = identity_of(file);
    if (!now)
        return errno;
    if (now->mode == identity.mode)
        return 0;
    return ::fchmod(file, identity.mode) == 0 ? 0 : errno;
}

namespace {

// The value of a field of this process's status as the kernel tells it ("Umask:\t0022" gives
// "\t0022" for "Umask:"); none where it does not.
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

// Whether the process may give its files to other users and groups (CAP_CHOWN among its effective
// capabilities, "CapEff:\t000001ffffffffff"); where the kernel does not tell, whether it runs as root.
bool may_give_files_away()
{
    if (const auto capabilities = process_status_field("CapEff:"))
        return (std::stoull(*capabilities, nullptr, 16) & (1ULL << CAP_CHOWN)) != 0;
    return ::geteuid() == 0;
}

bool in_own_groups(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int listed = count > 0 ? ::getgroups(count, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(listed, 0), group) != groups.end();
}

} // namespace

bool identity_can_be_given(const file_identity& identity)
{
    return may_give_files_away() || (identity.owner == ::geteuid() && in_own_groups(identity.group));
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
        if (::fsetxattr(file, access_acl_name, acl.data(), acl.size(), 0) != 0 && !change_refused(errno))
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

void copy_extended_attributes(const std::filesystem::path& source, int file)
{
    const std::vector<char> names = attribute_names(source);
    for (std::size_t at = 0; at < names.size();)
    {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        if (!carried_attribute(std::string_view(name, length)))
            continue;
        bool found = false;
        const std::vector<char> value = attribute_value(source, name, found);
        if (found)
            ::fsetxattr(file, name, value.data(), value.size(), 0);
    }
}

int copy_into(int source, const std::filesystem::path& target, int held)
{
    struct stat status = {};
    if (::fstat(source, &status) != 0)
        return errno;
    // Read access too where the target allows it: where the file system cannot allocate blocks
    // ahead, the C library reserves the range by reading it.
    constexpr int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    descriptor out(-1);
    // A duplicate shares the held descriptor's lock, which taking it again keeps.
    if (held >= 0 && (::fcntl(held, F_GETFL) & O_ACCMODE) != O_RDONLY)
        out.reset(::fcntl(held, F_DUPFD_CLOEXEC, 0));
    else
        out.reset(::open(target.c_str(), O_RDWR | flags));
    if (out.get() < 0 && errno == EACCES)
        out.reset(::open(target.c_str(), O_WRONLY | flags));
    if (out.get() < 0)
        return errno;
    if (const int error = lock_exclusively(out.get()))
        return error;
    struct stat old = {};
    if (::fstat(out.get(), &old) != 0)
        return errno;
    // Not emptied yet: the old bytes stay until the disk has room for the new ones.
    if (const int error = reserve_file(out.get(), status.st_size))
    {
        set_file_length(out.get(), old.st_size);
        return error;
    }
    if (const int error = copy_bytes(source, out.get()))
        return error;
    if (!set_file_length(out.get(), status.st_size) || ::fsync(out.get()) != 0)
        return errno;
    return out.close();
}

} // namespace pembrix::platform
