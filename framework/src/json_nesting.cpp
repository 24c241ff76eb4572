// Measuring how deeply a JSON value nests without recursion.
#include <pembrix/json_nesting.h>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace pembrix {

bool json_deeper_than(const nlohmann::json& value, std::size_t levels)
{
    // Only arrays and objects are put on the stack, each with its own level.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending;
    if (value.is_structured())
        pending.emplace_back(&value, 1);
    while (!pending.empty())
    {
        const auto [container, level] = pending.back();
        pending.pop_back();
        if (level > levels)
            return true;
        for (const nlohmann::json& element : *container)
            if (element.is_structured())
                pending.emplace_back(&element, level + 1);
    }
    return false;
}

} // namespace pembrix
