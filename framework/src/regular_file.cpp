// Whole regular files, read through the platform's layer.
#include <pembrix/regular_file.h>

#include "platform/linux/regular_files.h"

namespace pembrix {

regular_read read_regular_file(const std::filesystem::path& path, std::string& bytes, int& error)
{
    return platform::read_regular_file(path, bytes, error);
}

const char* irregular_file_kind(const std::filesystem::path& path)
{
    return platform::irregular_kind(path);
}

const char* irregular_file_kind(unsigned mode)
{
    return platform::irregular_kind(mode);
}

} // namespace pembrix
