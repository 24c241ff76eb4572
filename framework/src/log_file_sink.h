// The file sink of a log: a standard stream of the C library (so records are gathered and written
// out as any stream's, also at the end of the process, and forks are handled as for any stream)
// whose writes go through a descriptor of its own that is checked first to lead to the log file
// still. A program that closes every descriptor after start-up (daemons do) and opens files of its
// own may get this descriptor's number: the log then opens its file again by path and leaves that
// number, now the program's, alone; it never writes into a file that is not its own.
#pragma once

#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace pembrix {

// The log file a stream writes through: its path, and the descriptor opened on it with that file's
// identity. Kept by the sink itself rather than by the C library's stream, whose memory the leak
// checkers do not see into (a forked child ends with its parent's sinks still open).
struct log_file_target
{
    std::string path;
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

// The stream writing to target's file, opened for appending (emptied first with truncate), the
// missing folders made; throws when it cannot be opened. target must outlive the stream.
std::FILE* open_log_file(log_file_target& target, bool truncate);

template <typename Mutex>
class log_file_sink final : public spdlog::sinks::base_sink<Mutex>
{
public:
    log_file_sink(const std::string& path, bool truncate) : target_{path}, stream_(open_log_file(target_, truncate)) {}

    log_file_sink(const log_file_sink&) = delete;
    log_file_sink& operator=(const log_file_sink&) = delete;

    ~log_file_sink() override { std::fclose(stream_); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        this->formatter_->format(msg, formatted);
        std::fwrite(formatted.data(), 1, formatted.size(), stream_);
    }

    void flush_() override { std::fflush(stream_); }

private:
    log_file_target target_;
    std::FILE* stream_;
};

} // namespace pembrix
