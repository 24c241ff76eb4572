// Paths in messages: their UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

namespace qvt {

inline std::string utf8_of_path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

} // namespace qvt
