// What the tests of file replacements share: a whole file read back, one replacement made from
// start to commit, a stand-in for a file system that cannot make files without a name, and the
// framework's log captured.
#pragma once

#include "platform/linux/new_files.h"

#include <pembrix/file_replacement.h>
#include <pembrix/logger_registry.h>

#include <ostrana_testing/log_capture.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace replacement_testing {

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the target by a file holding content, its lock held first when asked.
inline bool replace(const std::filesystem::path& target, const std::string& content, bool hold = false)
{
    pembrix::file_replacement replacement(target);
    return replacement.create() && (!hold || replacement.hold_target()) &&
           replacement.write(content.data(), static_cast<std::int64_t>(content.size())) && replacement.commit();
}

// Stands for a file system that cannot make files without a name, while it lives.
class named_files_only
{
public:
    named_files_only() : previous_(pembrix::platform::allow_unnamed_files(false)) {}
    ~named_files_only() { pembrix::platform::allow_unnamed_files(previous_); }
    named_files_only(const named_files_only&) = delete;
    named_files_only& operator=(const named_files_only&) = delete;

private:
    bool previous_;
};

// The framework's log captured while it lives (also what a child process forked meanwhile logs,
// once it flushed the stream).
class captured_framework_log
{
public:
    captured_framework_log() : previous_(::get_pembrix_logger())
    {
        ::set_pembrix_logger(capture_.stream());
    }
    ~captured_framework_log() { ::set_pembrix_logger(previous_); }
    captured_framework_log(const captured_framework_log&) = delete;
    captured_framework_log& operator=(const captured_framework_log&) = delete;

    void flush() const { capture_.stream()->flush(); }
    std::vector<std::string> messages() const { return capture_.messages(); }

private:
    ostrana_testing::log_capture capture_;
    std::shared_ptr<pembrix::log_stream> previous_;
};

} // namespace replacement_testing
