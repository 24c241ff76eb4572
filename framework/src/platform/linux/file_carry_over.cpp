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
    return name.starts_with("user.") || name == "system.posix_acl_access";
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

std::vector<char> attribute_value(const std::filesystem::path& file, const char* name, bool& found)
{
    found = false;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const ssize_t size = ::getxattr(file.c_str(), name, nullptr, 0);
        if (size < 0)
            return {};
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t read = ::getxattr(file.c_str(), name, value.data(), value.size());
        if (read >= 0)
        {
            value.resize(static_cast<std::size_t>(read));
            found = true;
            return value;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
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

int give_identity(int file, const file_identity& identity)
{
    const auto own = identity_of(file);
    if (!own)
        return errno;
    // Changing the owner may clear set-id bits: the mode comes after it.
    if ((own->owner != identity.owner || own->group != identity.group) &&
        ::fchown(file, identity.owner, identity.group) != 0)
        return errno;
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

unsigned new_file_mode()
{
    // The umask is read without changing it where the kernel tells it ("Umask:\t0022").
    if (const auto mask_text = process_status_field("Umask:"))
        return 0666U & ~static_cast<unsigned>(std::stoul(*mask_text, nullptr, 8));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666U & ~static_cast<unsigned>(mask);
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
