// The key of a stored object: the fields of a basic object query that name it.
#include <ostrana/data_object_key.h>

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>

#include "handle_access.h"
#include "hdf5_compat.h"

namespace ostrana {
namespace {

template <typename Handle>
std::optional<data_object_key> key_of(const Handle& handle)
{
    if (!handle)
        return std::nullopt;
    const auto& record = details::handle_access::pimpl(handle);
    details::object_info info{};
    if (details::get_object_info(details::object_id_of(record), info, H5O_INFO_BASIC) < 0)
        return std::nullopt;
    return data_object_key{static_cast<std::uint64_t>(info.fileno), static_cast<std::uint64_t>(info.addr)};
}

} // namespace

std::optional<data_object_key> object_key(const data_group& group)
{
    return key_of(group);
}

std::optional<data_object_key> object_key(const data_set& set)
{
    return key_of(set);
}

} // namespace ostrana
