// Finding NUL characters in the texts of a JSON value without recursion.
#include <ostrana/json_texts.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ostrana {

bool json_holds_nul(const nlohmann::json& value)
{
    // Only containers wait on the stack: the scalars of a list of 10^7 numbers are looked at where
    // they stand.
    auto holds_nul = [](const nlohmann::json& item) {
        return item.is_string() && item.get_ref<const std::string&>().find('\0') != std::string::npos;
    };
    if (!value.is_structured())
        return holds_nul(value);
    std::vector<const nlohmann::json*> pending{&value};
    while (!pending.empty())
    {
        const nlohmann::json* current = pending.back();
        pending.pop_back();
        auto visit = [&](const nlohmann::json& member) {
            if (member.is_structured())
                pending.push_back(&member);
            return holds_nul(member);
        };
        if (current->is_object())
        {
            for (const auto& [key, member] : current->get_ref<const nlohmann::json::object_t&>())
                if (key.find('\0') != std::string::npos || visit(member))
                    return true;
        }
        else
            for (const nlohmann::json& element : current->get_ref<const nlohmann::json::array_t&>())
                if (visit(element))
                    return true;
    }
    return false;
}

} // namespace ostrana
