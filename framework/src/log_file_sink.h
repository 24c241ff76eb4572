// The file sink of a log: a standard stream of the C library (so records are gathered and written
// out as any stream's, also at the end of the process, and forks are handled as for any stream)
// whose writes go through a descriptor of its own that is checked first to lead to the log file
// still. A program that closes every descriptor after start-up (daemons do) and opens files of its
// own may get this descriptor's number: the log then opens its file again by path and leaves that
// number, now the program's, alone; it never writes into a file that is not its own.
#pragma once

#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <string>

namespace pembrix {

// The stream of the log file at path, opened for appending (emptied first with truncate), the
// missing folders made; throws when it cannot be opened.
std::FILE* open_log_file(const std::string& path, bool truncate);

template <typename Mutex>
class log_file_sink final : public spdlog::sinks::base_sink<Mutex>
{
public:
    log_file_sink(const std::string& path, bool truncate) : stream_(open_log_file(path, truncate)) {}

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
    std::FILE* stream_;
};

} // namespace pembrix
