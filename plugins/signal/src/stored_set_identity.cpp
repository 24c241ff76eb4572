// Stored sets by their keys or, on a host without keys, by prints and the engine's word where two
// prints agree.
#include "stored_set_identity.h"

#include "element_types.h"
#include "set_records.h"

#include <array>
#include <cstring>

namespace ostrana::signal {

bool key_of(void* handle, const engine_tables& tables, stored_key& key)
{
    return tables.keys != nullptr && handle != nullptr && tables.keys->object_key(handle, key.data());
}

std::vector<std::uint64_t> stored_sets_met::print_of(data_set_contextualized* handle) const
{
    const std::uint8_t type = tables_.typed_sets->set_type(handle);
    const std::vector<std::int64_t> extents = set_extents(handle, tables_);
    std::vector<std::uint64_t> print{type};
    std::uint64_t count = extents.empty() ? 0 : 1;
    for (std::int64_t extent : extents)
    {
        print.push_back(static_cast<std::uint64_t>(extent));
        count = extent < 0 ? 0 : count * static_cast<std::uint64_t>(extent);
    }
    set_record typed;
    typed.type = type;
    const std::uint8_t code = typed.element_type();
    const std::size_t size = numeric_size(code);
    if (count == 0 || size == 0)
        return print;
    // The value at the middle of the row-major order: the first value is often a gap or a zero
    // that many sets share.
    std::vector<std::uint64_t> region(extents.size(), 0);
    std::uint64_t rest = count / 2;
    for (std::size_t d = extents.size(); d-- > 0;)
    {
        region[d] = rest % static_cast<std::uint64_t>(extents[d]);
        rest /= static_cast<std::uint64_t>(extents[d]);
    }
    region.insert(region.end(), extents.size(), 1);
    std::array<std::byte, 8> value{};
    std::uint64_t bits = 0;
    if (tables_.typed_sets->read_set_region_v2(code, handle, value.data(), region.data(), region.size()))
        std::memcpy(&bits, value.data(), sizeof bits);
    print.push_back(bits);
    return print;
}

bool stored_sets_met::meet(data_set_contextualized* handle, bool* held)
{
    if (stored_key key{}; key_of(handle, tables_, key))
        return keys_.insert(key).second;
    const bool met = meet_by_print(handle);
    if (held != nullptr)
        *held = met;
    return met;
}

bool stored_sets_met::meet_by_print(data_set_contextualized* handle)
{
    const std::vector<std::uint64_t> print = print_of(handle);
    // FNV-1a over the print's words.
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint64_t word : print)
        hash = (hash ^ word) * 1099511628211ull;
    std::vector<data_set_contextualized*>& alike = met_[hash];
    for (data_set_contextualized* other : alike)
        if (tables_.identities->same_object(other, handle))
            return false;
    alike.push_back(handle);
    return true;
}

} // namespace ostrana::signal
