// Sets opened with a chunk cache of their caller's size.
#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_set_storage.h>

#include "handle_access.h"
#include "hdf5_scoped.h"
#include "set_backend.h"

#include <memory>

namespace ostrana {

data_set retrieve_set_caching_chunks(const data_group& group, const std::string& name, std::uint64_t chunk_cache_bytes)
{
    const auto& parent = details::handle_access::pimpl(group);
    auto set = std::make_unique<details::data_set_pimpl>();
    // HDF5's own default cache, 1 MiB in 521 slots: less is not taken.
    constexpr std::uint64_t default_bytes = 1024 * 1024;
    details::scoped_id access;
    if (chunk_cache_bytes > default_bytes)
    {
        access = details::scoped_plist(H5Pcreate(H5P_DATASET_ACCESS));
        if (access && H5Pset_chunk_cache(access.get(), H5D_CHUNK_CACHE_NSLOTS_DEFAULT,
                                         static_cast<std::size_t>(chunk_cache_bytes), H5D_CHUNK_CACHE_W0_DEFAULT) < 0)
            access = {};
    }
    details::retrieve_set_at(*set, details::object_id_of(parent), name, access ? access.get() : H5P_DEFAULT);
    if (parent)
        set->binding = parent->binding;
    return details::handle_access::make<data_set>(std::move(set));
}

} // namespace ostrana
