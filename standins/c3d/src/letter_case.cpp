// Names that differ only in letter case.
#include "letter_case.h"

#include "engine.h"

#include <pembrix/ascii_case.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace c3d {
namespace {

// Stops an export when two groups, or two parameters of one group, have names that differ only in
// letter case. Both checks run the same template search, which keys each name by its ASCII
// upper-case form, and turn the pair it finds into a failure naming both.
constexpr const char* no_case_tail =
    " differ only in letter case, which a C3D file does not tell apart: rename or remove one to export";

// The first of items whose upper-case name another one holds already: {earlier, later}.
template <typename Item, typename Name>
std::pair<const Item*, const Item*> first_equal_but_for_case(const std::vector<Item>& items, Name name_of)
{
    std::unordered_map<std::string, const Item*> seen;
    for (const auto& item : items)
    {
        // try_emplace leaves an existing entry alone, so at holds the earlier item when the key is
        // taken.
        const auto [at, fresh] = seen.try_emplace(pembrix::ascii_upper(name_of(item)), &item);
        // Exact duplicates pass: "Rate" and "RATE" give a pair, "Rate" twice does not.
        if (!fresh && name_of(*at->second) != name_of(item))
            return {at->second, &item};
    }
    return {nullptr, nullptr};
}

} // namespace

void refuse_groups_equal_but_for_case(const parameter_set& parameters)
{
    const auto [first, second] =
        first_equal_but_for_case(parameters.groups(), [](const group& g) -> const std::string& { return g.name; });
    if (first != nullptr)
        throw failure("The metadata groups " + first->name + " and " + second->name + no_case_tail);
}

void refuse_parameters_equal_but_for_case(const parameter_set& parameters)
{
    // The search starts afresh for each group, so two groups may hold parameters of the same name.
    for (const auto& g : parameters.groups())
    {
        const auto [first, second] = first_equal_but_for_case(
            g.parameters, [](const parameter& p) -> const std::string& { return p.name; });
        if (first != nullptr)
            throw failure("The metadata parameters " + g.name + ":" + first->name + " and " + g.name + ":" +
                          second->name + no_case_tail);
    }
}

} // namespace c3d
