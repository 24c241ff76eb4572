// A library file opened once, so that the file tried in a separate process and the file loaded
// here are the same whatever happens to its path meanwhile: both load it through its /proc name.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace ostrana::platform {

using file_id = std::pair<dev_t, ino_t>;

// A file as it stands: which file it is, and what changes with its content (a write changes
// the status change time, which nothing sets back).
struct file_stamp
{
    file_id id;
    off_t size = 0;
    std::pair<time_t, long> modified;
    std::pair<time_t, long> changed;

    bool operator==(const file_stamp&) const = default;
};

// The /proc name of a descriptor of this process, which leads to the file it holds.
std::string descriptor_name(int fd);

class library_descriptor
{
public:
    // Opens path for reading without waiting (a FIFO would block the open until a writer comes),
    // closed on exec.
    explicit library_descriptor(const std::string& path);
    ~library_descriptor();
    library_descriptor(const library_descriptor&) = delete;
    library_descriptor& operator=(const library_descriptor&) = delete;

    // -1 when the path could not be opened (open_error tells why).
    int get() const { return fd_; }
    int open_error() const { return open_error_; }
    // Device and inode of the file opened.
    std::optional<file_id> id() const
    {
        return stamp_ ? std::optional<file_id>(stamp_->id) : std::nullopt;
    }
    const std::optional<file_stamp>& stamp() const { return stamp_; }
    // Whether the file is reached through its /proc name (not where /proc is not mounted).
    bool has_name() const { return named_; }
    // Hands the descriptor over; -1 is left.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
    int open_error_ = 0;
    std::optional<file_stamp> stamp_;
    bool named_ = false;
};

} // namespace ostrana::platform
