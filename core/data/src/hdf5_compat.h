// The store is written against the newer HDF5 calls; this header maps them onto the 1.10
// library the build uses, and is the only place that knows the difference.
#pragma once

#include <hdf5.h>

namespace ostrana::details {

// File format bounds of every file the store writes or opens. The lower bound is the 1.8 format:
// objects get version-2 headers, whose attributes move to dense storage as they grow, where the
// earliest format copies and scans the whole header on every addition and caps one attribute at
// 64 KiB. Readers need HDF5 1.8 or later. The upper bound is the newest this library knows.
inline constexpr H5F_libver_t libver_low = H5F_LIBVER_V18;
inline constexpr H5F_libver_t libver_high = H5F_LIBVER_LATEST;

// What object-information queries fill in. Zero-initialised by the caller so that fields the
// library was not asked for never hold stack garbage.
using object_info = H5O_info_t;

inline herr_t get_object_info(hid_t object, object_info& info, unsigned fields)
{
    return H5Oget_info2(object, &info, fields);
}

inline herr_t get_object_info_by_name(hid_t location, const char* name, object_info& info, unsigned fields)
{
    return H5Oget_info_by_name2(location, name, &info, fields, H5P_DEFAULT);
}

// An object's identity inside its file: its header address (a token in newer libraries).
inline bool same_location(const object_info& a, const object_info& b)
{
    return a.addr == b.addr;
}

using link_info = H5L_info_t;

inline herr_t get_link_info(hid_t location, const char* name, link_info& info)
{
    return H5Lget_info(location, name, &info, H5P_DEFAULT);
}
using link_visitor = herr_t (*)(hid_t group, const char* name, const link_info* info, void* data);

inline herr_t iterate_links(hid_t group, H5_index_t index, H5_iter_order_t order, hsize_t* position,
                            link_visitor visitor, void* data)
{
    return H5Literate(group, index, order, position, visitor, data);
}

// Releases what the library allocated for variable-length elements of a read. The 1.10 library
// walks the dataspace with room for one dimension less than a dataspace can have, and dies of a
// division by zero on a whole dataspace of 32 dimensions (the most there are) holding two or more
// elements. A whole dataspace is walked as one run of its elements instead: the buffer holds them
// one after the other whatever the dimensions.
inline herr_t reclaim_variable_length(hid_t type, hid_t space, hid_t transfer, void* buffer)
{
    if (H5Sget_select_type(space) != H5S_SEL_ALL || H5Sget_simple_extent_ndims(space) <= 1)
        return H5Dvlen_reclaim(type, space, transfer, buffer);
    const hssize_t count = H5Sget_simple_extent_npoints(space);
    if (count < 0)
        return -1;
    const auto elements = static_cast<hsize_t>(count);
    const hid_t run = H5Screate_simple(1, &elements, nullptr);
    if (run < 0)
        return -1;
    const herr_t released = H5Dvlen_reclaim(type, run, transfer, buffer);
    H5Sclose(run);
    return released;
}

} // namespace ostrana::details
