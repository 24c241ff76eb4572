// Paths of groups, sets and attributes as the data modifier callables take them from their
// arguments: relative to the callable's root group, "/"-separated. Plain functions over texts, so
// that they are tested without a store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrana::data_modifier {

// The names a path goes through, in order. Empty pieces (a leading, trailing or doubled "/") and
// "." name no link of their own and are left out, as the store does when it follows the path;
// so "", "." and "/" all give the root itself. A leading "/" is taken as the callable's root,
// which it is when the callable runs on the store's root group, as acquisitions do.
std::vector<std::string> path_components(std::string_view path);

// Whether the group at inner is the group at outer or lies below it, comparing whole names:
// "A/B" lies inside "A" and inside "A/B", "AB" does not lie inside "A".
bool lies_inside(std::string_view inner, std::string_view outer);

// The path of a child for messages: parent/name, or name alone below the root ("").
std::string child_path(const std::string& parent, const std::string& name);

// An attribute path cut at its last "/": the path of the object holding the attribute, and the
// attribute's name. A path without "/" names both the object and the attribute.
struct attribute_path
{
    std::string parent;
    std::string name;
};
attribute_path split_attribute_path(const std::string& path);

} // namespace ostrana::data_modifier
