// The identity of a stored group or set as two numbers, so that callers can keep the objects they
// have met in ordered or hashed containers instead of comparing handles pair by pair.
#pragma once

#include <ostrana/export.h>

#include <array>
#include <cstdint>
#include <optional>

namespace ostrana {

class data_group;
class data_set;

// The open file's number and the object's header address in that file: equal for two handles
// exactly when operator== holds for them, as long as neither object is removed (its address can
// then be reused). None for an invalid handle. Reads only the object's header.
using data_object_key = std::array<std::uint64_t, 2>;

OSTRANA_API std::optional<data_object_key> object_key(const data_group& group);
OSTRANA_API std::optional<data_object_key> object_key(const data_set& set);

} // namespace ostrana
