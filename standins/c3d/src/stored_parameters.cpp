// Stored parameters in the file's order.
#include "stored_parameters.h"

#include "element_order.h"
#include "parameters.h"

namespace c3d {

// Reads parameters from the store through the engine and puts each one into file order, using the
// dimensions reported with it. The list readers join the numbered parts and stop at the first that
// cannot be read, so an empty list can also mean that the first part is missing.
std::vector<std::string> stored_texts(engine& e, group_handle group, const std::string& name)
{
    std::vector<std::string> out;
    std::string part = name;
    for (int n = 2;; ++n)
    {
        dimensions dims;
        const auto texts = e.texts(group, part, &dims);
        if (!texts)
            break;
        for (const auto& t : to_file_order(*texts, dims))
            out.push_back(trim(t));
        // Built from name, not from part, which gives NAME2 and then NAME3 instead of NAME23.
        part = name + std::to_string(n);
    }
    return out;
}

std::vector<double> stored_numbers(engine& e, group_handle group, const std::string& name)
{
    std::vector<double> out;
    std::string part = name;
    for (int n = 2;; ++n)
    {
        std::vector<double> values;
        dimensions dims;
        if (!stored_values(e, group, part, values, dims))
            break;
        out.insert(out.end(), values.begin(), values.end());
        part = name + std::to_string(n);
    }
    return out;
}

bool stored_values(engine& e, group_handle group, const std::string& name, std::vector<double>& values,
                   dimensions& dims)
{
    if (group == nullptr)
        return false;
    const auto stored = e.values<double>(group, name, &dims);
    if (!stored)
        return false;
    // Reached only on success, so on failure values keeps what the caller had in it.
    values = to_file_order(*stored, dims);
    return true;
}

} // namespace c3d
