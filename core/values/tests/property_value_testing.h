// Shared by the value tests: comparing two property values, for the kinds declarations give.
#pragma once

#include <ostrana/flow_property_value.h>

#include <cmath>
#include <type_traits>
#include <variant>

namespace values_testing {

// NaN equals NaN; shapes compare by rank and dimensions (a partial shape is unequal even to
// itself under the library's own comparison).
inline bool same_value(const ostrana::flow_property_value& a, const ostrana::flow_property_value& b)
{
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b);
            if constexpr (std::is_same_v<T, double>)
                return (std::isnan(left) && std::isnan(right)) || left == right;
            else if constexpr (std::is_same_v<T, ostrana::data_shape>)
                return left.has_unknown_rank() == right.has_unknown_rank() &&
                       (left.has_unknown_rank() || left.dimensions() == right.dimensions());
            else if constexpr (std::is_same_v<T, ostrana::flow_tensor>)
                return false; // no declaration has a tensor value
            else if constexpr (std::is_same_v<T, std::monostate>)
                return true;
            else
                return left == right;
        },
        a);
}

} // namespace values_testing
