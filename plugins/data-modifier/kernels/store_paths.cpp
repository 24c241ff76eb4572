// Cutting and comparing the paths of the data modifier callables.
#include "store_paths.h"

#include <algorithm>

namespace ostrana::data_modifier {

std::vector<std::string> path_components(std::string_view path)
{
    std::vector<std::string> components;
    while (!path.empty())
    {
        const std::size_t slash = path.find('/');
        // Without a further slash, find gives npos and substr takes the whole rest. "A//./B" is
        // cut into "A", "", "." and "B", of which "A" and "B" are kept.
        const std::string_view piece = path.substr(0, slash);
        if (!piece.empty() && piece != ".")
            components.emplace_back(piece);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return components;
}

bool lies_inside(std::string_view inner, std::string_view outer)
{
    const std::vector<std::string> inside = path_components(inner);
    const std::vector<std::string> around = path_components(outer);
    // The size test keeps std::equal from reading past the end of inside. An outer path without
    // components is the root, so every inner path lies in it.
    return around.size() <= inside.size() && std::equal(around.begin(), around.end(), inside.begin());
}

std::string child_path(const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "/" + name;
}

attribute_path split_attribute_path(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {path, path};
    // "A/B/C" gives ("A/B", "C"), "/C" gives an empty parent, and "A/" gives an empty name.
    return {path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace ostrana::data_modifier
