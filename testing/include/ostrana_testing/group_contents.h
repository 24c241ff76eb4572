// Everything below a group of a data store as lines of text: two groups with equal lists hold the
// same groups, sets (type, dimensions, values) and attributes (type, dimensions, values).
#pragma once

#include <ostrana/data_attribute.h>
#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_type.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrana_testing {

namespace detail {

inline std::string dimensions_text(const ostrana::data_shape& shape)
{
    std::string text = "[";
    for (const std::int64_t d : shape.dimensions())
        text += " " + std::to_string(d);
    return text + " ]";
}

// The values of a set or an attribute: texts quoted, numbers to float32 round trip precision at
// least (they are read as double).
template <typename Object>
std::string values_text(const Object& object, ostrana::data_type type)
{
    std::string text;
    const int kind = static_cast<int>(type) % 100;
    if (kind == ostrana::dt_string)
    {
        std::vector<std::string> values;
        object.read_values(values);
        for (const std::string& v : values)
            text += " \"" + v + "\"";
        return text;
    }
    std::vector<double> values;
    object.read_values(values);
    for (const double v : values)
    {
        char number[40];
        std::snprintf(number, sizeof number, " %.17g", v);
        text += number;
    }
    return text;
}

// By name: the order in which a store lists attributes follows how they were written, which
// says nothing of what an object holds.
template <typename Object>
void append_attributes(std::vector<std::string>& lines, const Object& object, const std::string& path)
{
    std::vector<std::string> names = object.list_attributes_name();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        const ostrana::data_attribute attribute = object.retrieve_attribute(name);
        lines.push_back(path + "@" + name + " " + ostrana::to_string(attribute.type()) + " " +
                        dimensions_text(attribute.shape()) + values_text(attribute, attribute.type()));
    }
}

} // namespace detail

// One line per group, set and attribute, depth first, paths relative to the group.
inline std::vector<std::string> group_contents(const ostrana::data_group& group, const std::string& path = "")
{
    std::vector<std::string> lines;
    detail::append_attributes(lines, group, path);
    for (const std::string& name : group.list_set_children_name())
    {
        const ostrana::data_set set = group.retrieve_set(name);
        const ostrana::data_shape shape = set.shape(false);
        std::string line = path + "/" + name + " " + ostrana::to_string(set.type()) + " " + detail::dimensions_text(shape);
        if (shape.num_elements() > 0)
            line += detail::values_text(set, set.type());
        lines.push_back(line);
        detail::append_attributes(lines, set, path + "/" + name);
    }
    for (const std::string& name : group.list_group_children_name())
    {
        lines.push_back(path + "/" + name + "/");
        const std::vector<std::string> below = group_contents(group.retrieve_group(name), path + "/" + name);
        lines.insert(lines.end(), below.begin(), below.end());
    }
    return lines;
}

} // namespace ostrana_testing
