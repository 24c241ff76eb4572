// Which file a path leads to and what changes with its content: what ties the file a plug-in's
// trial loaded to the file the host loads. Shared by the host and the plug-in probe program.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <sstream>
#include <string>

namespace ostrana::platform {

// A file as it stands: its device and inode, its size, its status change time (which a write, a
// truncation or a change of mode moves on, and which nothing sets back) and its modification time
// (which a write moves on, and a rename, a new link or a change of mode leave alone).
struct file_stamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t changed_seconds = 0;
    long changed_nanoseconds = 0;
    time_t modified_seconds = 0;
    long modified_nanoseconds = 0;

    bool operator==(const file_stamp&) const = default;

    // The same file (under any name), whatever happened to it since.
    bool same_file(const file_stamp& other) const { return device == other.device && inode == other.inode; }
    // The same file with the same content: only its name, links or mode may have changed.
    bool same_content(const file_stamp& other) const
    {
        return same_file(other) && size == other.size && modified_seconds == other.modified_seconds &&
               modified_nanoseconds == other.modified_nanoseconds;
    }
};

inline file_stamp stamp_of(const struct stat& status)
{
    return {status.st_dev,        status.st_ino,          status.st_size,        status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// The stamp of the file at path, links followed (stat opens nothing); none when there is no
// file to ask.
inline std::optional<file_stamp> stamp_of(const std::string& path)
{
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return stamp_of(status);
}

// The stamp as the probe reports it, and back; none for a text that is no stamp.
inline std::string stamp_text(const file_stamp& stamp)
{
    std::ostringstream text;
    text << stamp.device << ' ' << stamp.inode << ' ' << stamp.size << ' ' << stamp.changed_seconds << ' '
         << stamp.changed_nanoseconds << ' ' << stamp.modified_seconds << ' ' << stamp.modified_nanoseconds;
    return text.str();
}

inline std::optional<file_stamp> stamp_from_text(const std::string& text)
{
    std::istringstream read(text);
    file_stamp stamp;
    if (!(read >> stamp.device >> stamp.inode >> stamp.size >> stamp.changed_seconds >> stamp.changed_nanoseconds >>
          stamp.modified_seconds >> stamp.modified_nanoseconds))
        return std::nullopt;
    return stamp;
}

} // namespace ostrana::platform
