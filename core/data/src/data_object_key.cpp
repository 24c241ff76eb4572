// The key of a stored object: the fields of a basic object query that name it.
#include <ostrana/data_object_key.h>

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>

#include "handle_access.h"
#include "hdf5_compat.h"
#include "object_key_of.h"

namespace ostrana {
namespace details {

std::optional<data_object_key> key_of_object(hid_t object)
{
    object_info info{};
    if (get_object_info(object, info, H5O_INFO_BASIC) < 0)
        return std::nullopt;
    return data_object_key{static_cast<std::uint64_t>(info.fileno), static_cast<std::uint64_t>(info.addr)};
}

} // namespace details

namespace {

template <typename Handle>
std::optional<data_object_key> key_of(const Handle& handle)
{
    if (!handle)
        return std::nullopt;
    return details::key_of_object(details::object_id_of(details::handle_access::pimpl(handle)));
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
