// Extents of the sets and attributes that the data modifier callables create or copy, checked
// before any buffer is sized from them: extents come from user arguments and from the store, and
// a negative one or a product past what a float32 buffer can hold must never reach an allocation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrana::data_modifier {

// The most float32 values one working buffer may hold.
std::uint64_t largest_buffer_size();

// Whether an extent is negative.
bool has_negative_extent(std::span<const std::int64_t> extents);

// The product of the extents (1 for none); nullopt when an extent is negative or the product
// exceeds largest_buffer_size() (overflow of 64 bits included).
std::optional<std::uint64_t> element_count(std::span<const std::int64_t> extents);

// "(3, 1, 100)", for messages.
std::string format_extents(std::span<const std::int64_t> extents);

} // namespace ostrana::data_modifier
