// Look-ups over the parameter model.
#include "parameters.h"

#include <cmath>

namespace c3d {

// Answers look-ups from the value list that the parameter's type selects: texts, reals, or
// integers for both byte and integer. The look-ups of the set go through its find, which takes the
// first group and then the first parameter whose name matches exactly, case included. A missing
// name comes out as a null pointer, nullopt or an empty result, not as an exception. The pointers
// lead into the model's own vectors, so adding or removing groups or parameters can leave them
// dangling.
std::size_t parameter::size() const
{
    switch (type)
    {
    case parameter_type::character: return texts.size();
    case parameter_type::real: return reals.size();
    default: return integers.size();
    }
}

std::optional<double> parameter::number(std::size_t i) const
{
    if (type == parameter_type::real)
        return i < reals.size() ? std::optional<double>(reals[i]) : std::nullopt;
    if (type == parameter_type::character || i >= integers.size())
        return std::nullopt;
    // Integers keep their sign here, unlike in count(): a stored -25536 gives -25536.0, where
    // count() gives 40000.
    return integers[i];
}

std::optional<std::uint32_t> parameter::count() const
{
    switch (type)
    {
    case parameter_type::byte:
        return integers.empty() ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint8_t>(integers[0]));
    case parameter_type::integer:
        return integers.empty() ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint16_t>(integers[0]));
    case parameter_type::real:
        // The range is checked before the cast, because converting NaN or an out-of-range float to
        // an unsigned integer is undefined. 99.9 gives 99, and -0.5 is refused rather than cut to
        // 0.
        if (reals.empty() || !std::isfinite(reals[0]) || reals[0] < 0.0F || reals[0] > 65535.0F)
            return std::nullopt;
        return static_cast<std::uint32_t>(reals[0]);
    default:
        return std::nullopt;
    }
}

std::vector<std::int64_t> parameter::store_dimensions() const
{
    std::vector<std::int64_t> out(dimensions.begin(), dimensions.end());
    // Dimensions {4, 10} of a character parameter, ten texts of four characters, become {10}; {8}
    // becomes an empty list, a single text.
    if (type == parameter_type::character && !out.empty())
        out.erase(out.begin());
    return out;
}

const parameter* group::find(const std::string& wanted) const
{
    for (const auto& p : parameters)
        if (p.name == wanted)
            return &p;
    return nullptr;
}

std::string trim(const std::string& text)
{
    constexpr const char* blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

const group* parameter_set::find_group(const std::string& name) const
{
    for (const auto& g : groups_)
        if (g.name == name)
            return &g;
    return nullptr;
}

const parameter* parameter_set::find(const std::string& group_name, const std::string& name) const
{
    const group* g = find_group(group_name);
    return g != nullptr ? g->find(name) : nullptr;
}

std::vector<std::string> parameter_set::merged_texts(const std::string& group_name, const std::string& name) const
{
    std::vector<std::string> out;
    const parameter* p = find(group_name, name);
    // n starts at 2 because the bare name is the first part. The first gap or part of another type
    // ends the list, so without NAME2 a NAME3 is not reached.
    for (int n = 2; p != nullptr && p->type == parameter_type::character; ++n)
    {
        out.insert(out.end(), p->texts.begin(), p->texts.end());
        p = find(group_name, name + std::to_string(n));
    }
    return out;
}

std::vector<double> parameter_set::merged_numbers(const std::string& group_name, const std::string& name) const
{
    std::vector<double> out;
    const parameter* p = find(group_name, name);
    for (int n = 2; p != nullptr && p->type != parameter_type::character; ++n)
    {
        // number(i) can be dereferenced unchecked: texts are excluded by the loop condition, and
        // size() and number() look at the same list.
        for (std::size_t i = 0; i < p->size(); ++i)
            out.push_back(*p->number(i));
        p = find(group_name, name + std::to_string(n));
    }
    return out;
}

std::optional<double> parameter_set::number(const std::string& group_name, const std::string& name) const
{
    const parameter* p = find(group_name, name);
    return p != nullptr ? p->number(0) : std::nullopt;
}

std::optional<std::uint32_t> parameter_set::count(const std::string& group_name, const std::string& name) const
{
    const parameter* p = find(group_name, name);
    return p != nullptr ? p->count() : std::nullopt;
}

std::string parameter_set::text(const std::string& group_name, const std::string& name) const
{
    const parameter* p = find(group_name, name);
    if (p == nullptr || p->type != parameter_type::character || p->texts.empty())
        return {};
    return trim(p->texts.front());
}

} // namespace c3d
