// The names a store file can hold.
#include "stored_names.h"

#include <fmt/format.h>

namespace ostrana::details {

namespace {

constexpr std::size_t quoted_name_bytes = 64;

std::string nul_fault(const std::string& name)
{
    const std::size_t at = name.find('\0');
    if (at == std::string::npos)
        return {};
    return fmt::format("a stored name cannot hold a NUL byte (byte {} of the name)", at);
}

} // namespace

std::string attribute_name_fault(const std::string& name)
{
    if (name.empty())
        return "an attribute name cannot be empty";
    if (name.size() > attribute_name_limit)
        return fmt::format("its name has {} bytes, more than the {} that an attribute name can hold", name.size(),
                           attribute_name_limit);
    return nul_fault(name);
}

std::string link_path_fault(const std::string& path)
{
    return nul_fault(path);
}

std::string quoted_name(const std::string& name)
{
    std::size_t shown = name.size();
    if (shown > quoted_name_bytes)
    {
        // Cut before a character, not inside one.
        shown = quoted_name_bytes;
        while (shown > 0 && (static_cast<unsigned char>(name[shown]) & 0xC0) == 0x80)
            --shown;
    }
    std::string quoted;
    quoted.reserve(shown + 3);
    for (std::size_t i = 0; i < shown; ++i)
    {
        if (name[i] == '\0')
            quoted += "\\0";
        else
            quoted += name[i];
    }
    if (shown < name.size())
        quoted += "...";
    return quoted;
}

} // namespace ostrana::details
