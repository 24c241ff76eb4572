// The two orders of a parameter's values: the file's, whose first index varies fastest, and the
// store's row-major one, whose last index does. Element [i][j] of a stored parameter is the
// file's parameter (i, j).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace c3d {

namespace detail {
// Calls visit(row_major_index, file_index) for every element of an array of these dimensions.
template <typename Visit>
void for_each_position(const std::vector<std::int64_t>& dims, std::size_t count, Visit visit)
{
    std::vector<std::int64_t> index(dims.size(), 0);
    for (std::size_t r = 0; r < count; ++r)
    {
        std::size_t f = 0;
        for (std::size_t d = dims.size(); d-- > 0;)
            f = f * static_cast<std::size_t>(dims[d]) + static_cast<std::size_t>(index[d]);
        visit(r, f);
        for (std::size_t d = dims.size(); d-- > 0;)
        {
            if (++index[d] < dims[d])
                break;
            index[d] = 0;
        }
    }
}

inline std::size_t product(const std::vector<std::int64_t>& dims)
{
    std::size_t n = 1;
    for (auto d : dims)
        n *= d > 0 ? static_cast<std::size_t>(d) : 0;
    return n;
}
} // namespace detail

// File order to row-major. values must hold the product of dims (returned unchanged otherwise).
template <typename T>
std::vector<T> to_row_major(const std::vector<T>& file_order, const std::vector<std::int64_t>& dims)
{
    if (dims.size() < 2 || file_order.size() != detail::product(dims))
        return file_order;
    std::vector<T> out(file_order.size());
    detail::for_each_position(dims, out.size(), [&](std::size_t r, std::size_t f) { out[r] = file_order[f]; });
    return out;
}

// Row-major to file order, the inverse.
template <typename T>
std::vector<T> to_file_order(const std::vector<T>& row_major, const std::vector<std::int64_t>& dims)
{
    if (dims.size() < 2 || row_major.size() != detail::product(dims))
        return row_major;
    std::vector<T> out(row_major.size());
    detail::for_each_position(dims, out.size(), [&](std::size_t r, std::size_t f) { out[f] = row_major[r]; });
    return out;
}

} // namespace c3d
