// The file sink of a log: each line is written through a descriptor of its own as it comes (so
// nothing waits in memory for an end of the process that may never close the sink), and each
// write first checks that the descriptor still leads to the log file. A program that closes every descriptor after start-up (daemons do) and opens files
// of its own may get this descriptor's number: the log then opens its file again by path and
// leaves that number, now the program's, alone; it never writes into a file that is not its own.
#pragma once

#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace pembrix {

template <typename Mutex>
class log_file_sink final : public spdlog::sinks::base_sink<Mutex>
{
public:
    // Makes the missing folders and the file (emptied with truncate); throws when it cannot.
    log_file_sink(std::string path, bool truncate) : path_(std::move(path))
    {
        spdlog::details::os::create_dir(spdlog::details::os::dir_name(path_));
        if (truncate)
        {
            const int emptied = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            if (emptied < 0)
                throw_open_failure();
            ::close(emptied);
        }
        if (!open_file())
            throw_open_failure();
    }

    log_file_sink(const log_file_sink&) = delete;
    log_file_sink& operator=(const log_file_sink&) = delete;

    ~log_file_sink() override
    {
        if (leads_to_file())
            ::close(descriptor_);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        this->formatter_->format(msg, formatted);
        write_line(formatted.data(), formatted.size());
    }

    void flush_() override {}

private:
    [[noreturn]] void throw_open_failure() const
    {
        throw std::runtime_error("Failed opening file " + path_ + " for writing: " + std::strerror(errno));
    }

    bool open_file()
    {
        const int descriptor = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0)
        {
            ::close(descriptor);
            return false;
        }
        descriptor_ = descriptor;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        return true;
    }

    bool leads_to_file() const
    {
        struct stat status = {};
        return descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && status.st_dev == device_ &&
               status.st_ino == inode_;
    }

    // A line that cannot be written (a full disk, a file that cannot be opened again) is dropped,
    // as a log does, rather than fail the program.
    void write_line(const char* data, std::size_t left)
    {
        if (!leads_to_file())
        {
            // The number may be the program's by now: it is never closed or written here.
            descriptor_ = -1;
            open_file();
        }
        while (descriptor_ >= 0 && left > 0)
        {
            const ssize_t written = ::write(descriptor_, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    std::string path_;
    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace pembrix
