// What creating a path would add to the store: the first of its links that does not exist.
#include <ostrana/call_context.h>

namespace ostrana {

std::string first_missing_link(const data_group& parent, const std::string& path)
{
    if (!parent)
        return {};
    // Links are looked up as the path gives them, from parent (one link for a set made in its
    // group); only a missing one needs parent's own path, to name it in full.
    const bool absolute = !path.empty() && path.front() == '/';
    std::string looked_up;
    std::size_t begin = 0;
    while (begin <= path.size())
    {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (absolute || !looked_up.empty())
            looked_up += "/";
        looked_up += part;
        if (parent.exists_group(looked_up) || parent.exists_set(looked_up))
            continue;
        return absolute ? looked_up : path_below(parent, looked_up);
    }
    return {};
}

std::string path_below(const data_group& parent, const std::string& relative)
{
    if (!parent)
        return {};
    std::string prefix = parent.name();
    if (prefix.empty())
        return {};
    if (prefix == "/")
        prefix.clear();
    return prefix + "/" + relative;
}

bool names_one_link(const std::string& name)
{
    return !name.empty() && name != "." && name.find('/') == std::string::npos;
}

} // namespace ostrana
