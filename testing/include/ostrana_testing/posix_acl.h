// POSIX ACLs of test files through their extended attributes (the kernel's own form, no library):
// a folder's default ACL set, a file's access ACL read, and what a plain create gives in a folder,
// the reference a written file is compared with.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ostrana_testing {

// One entry: its tag, its permissions (4 read, 2 write, 1 execute) and the user or group it names.
struct acl_entry
{
    enum tag : std::uint16_t
    {
        owner = 0x01,
        user = 0x02,
        owning_group = 0x04,
        group = 0x08,
        mask = 0x10,
        others = 0x20,
    };
    std::uint16_t kind = 0;
    std::uint16_t permissions = 0;
    std::uint32_t id = 0xFFFFFFFFU; // none, for the entries that name no one

    static acl_entry of(tag kind, std::uint16_t permissions, std::uint32_t id = 0xFFFFFFFFU)
    {
        return {kind, permissions, id};
    }
};

// The attribute's value: version 2, then each entry, little-endian (the kernel wants the entries
// ordered by tag, then by id).
inline std::string acl_value(const std::vector<acl_entry>& entries)
{
    std::string value;
    const auto put = [&value](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value += static_cast<char>((number >> (8 * i)) & 0xFFU);
    };
    put(2, 4);
    for (const auto& entry : entries)
    {
        put(entry.kind, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return value;
}

// Gives the folder a default ACL; "" or why it cannot (a file system without ACLs).
inline std::string set_default_acl(const std::filesystem::path& folder, const std::vector<acl_entry>& entries)
{
    const std::string value = acl_value(entries);
    if (::setxattr(folder.c_str(), "system.posix_acl_default", value.data(), value.size(), 0) == 0)
        return {};
    return "the file system of " + folder.string() + " keeps no default ACL: " + std::strerror(errno);
}

// The access ACL of the file, none when it has none.
inline std::optional<std::string> access_acl(const std::filesystem::path& file)
{
    const ssize_t size = ::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0);
    if (size < 0)
        return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::getxattr(file.c_str(), "system.posix_acl_access", value.data(), value.size());
    if (read < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(read));
    return value;
}

// What a file's permissions are: its permission bits and its access ACL.
struct file_permissions
{
    unsigned mode = 0;
    std::optional<std::string> acl;

    bool operator==(const file_permissions&) const = default;
};

// "0660 u::rw- u:65534:rw- g::rw- m::rw- o::---", as getfacl would list them; for test messages.
inline void PrintTo(const file_permissions& permissions, std::ostream* out)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", permissions.mode);
    *out << mode;
    if (!permissions.acl)
        return;
    const std::string& value = *permissions.acl;
    const auto number = [&value](std::size_t at, int bytes) {
        std::uint32_t n = 0;
        for (int i = bytes - 1; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(value[at + static_cast<std::size_t>(i)]);
        return n;
    };
    for (std::size_t at = 4; at + 8 <= value.size(); at += 8)
    {
        const std::uint32_t kind = number(at, 2);
        const std::uint32_t permission = number(at + 2, 2);
        const std::uint32_t id = number(at + 4, 4);
        const char* tag = kind == acl_entry::owner || kind == acl_entry::user           ? "u"
                          : kind == acl_entry::owning_group || kind == acl_entry::group ? "g"
                          : kind == acl_entry::mask                                     ? "m"
                                                                                        : "o";
        *out << ' ' << tag << ':' << (kind == acl_entry::user || kind == acl_entry::group ? std::to_string(id) : "")
             << ':' << ((permission & 4U) != 0 ? 'r' : '-') << ((permission & 2U) != 0 ? 'w' : '-')
             << ((permission & 1U) != 0 ? 'x' : '-');
    }
}

inline file_permissions permissions_of(const std::filesystem::path& file)
{
    struct stat status = {};
    if (::stat(file.c_str(), &status) != 0)
        return {};
    return {static_cast<unsigned>(status.st_mode & 07777U), access_acl(file)};
}

// What a plain create of a file with mode 0666 in the folder gives (the kernel applies the
// folder's default ACL, or else the umask): the file is made under the name and removed again.
inline file_permissions plain_create_permissions(const std::filesystem::path& folder,
                                                 const std::string& name = "plain-create")
{
    const auto file = folder / name;
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return {};
    ::close(fd);
    const file_permissions made = permissions_of(file);
    ::unlink(file.c_str());
    return made;
}

} // namespace ostrana_testing
