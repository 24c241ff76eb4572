// What the tests of file replacements share: a whole file read back, one replacement made from
// start to commit, and a stand-in for a file system that cannot make files without a name.
#pragma once

#include "platform/linux/new_files.h"

#include <pembrix/file_replacement.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

} // namespace replacement_testing
