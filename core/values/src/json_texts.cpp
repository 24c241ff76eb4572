// Finding NUL characters in the texts of a JSON value without recursion.
#include <ostrana/json_texts.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ostrana {

bool json_holds_nul(const nlohmann::json& value)
{
    std::vector<const nlohmann::json*> pending{&value};
    while (!pending.empty())
    {
        const nlohmann::json* current = pending.back();
        pending.pop_back();
        if (current->is_string() && current->get_ref<const std::string&>().find('\0') != std::string::npos)
            return true;
        if (current->is_object())
            for (const auto& [key, member] : current->items())
            {
                if (key.find('\0') != std::string::npos)
                    return true;
                pending.push_back(&member);
            }
        else if (current->is_array())
            for (const nlohmann::json& element : *current)
                pending.push_back(&element);
    }
    return false;
}

} // namespace ostrana
