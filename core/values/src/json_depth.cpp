// Measuring how deeply a JSON value nests without recursion.
#include <ostrana/json_depth.h>

#include <fmt/format.h>
#include <pembrix/json_nesting.h>
#include <nlohmann/json.hpp>

namespace ostrana {

bool json_deeper_than(const nlohmann::json& value, std::size_t levels)
{
    return pembrix::json_deeper_than(value, levels);
}

std::string json_too_deep_message(std::string_view what)
{
    return fmt::format("{} nests deeper than {} levels of arrays and objects, the most the engine accepts", what,
                       max_json_depth);
}

} // namespace ostrana
