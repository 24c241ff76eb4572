// What the tests of file replacements share: a whole file read back with its user attributes, one
// replacement made from start to commit, a stand-in for a file system that cannot make files
// without a name, and the framework's log captured.
#pragma once

#include "platform/linux/new_files.h"

#include <pembrix/file_replacement.h>
#include <pembrix/logger_registry.h>

#include <ostrana_testing/log_capture.h>

#include <sys/xattr.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace replacement_testing {

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The user attributes (user.*) of the file and their values, as this process reads them.
inline std::map<std::string, std::string> user_attributes(const std::filesystem::path& path)
{
    std::map<std::string, std::string> attributes;
    std::string names(4096, '\0');
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
    {
        const std::string name = names.c_str() + at;
        if (name.rfind("user.", 0) != 0)
            continue;
        std::string value(4096, '\0');
        const ssize_t read = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
        attributes[name] = value;
    }
    return attributes;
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
