// Element types to HDF5 datatypes and shapes to dataspaces, and back. Booleans are stored as a
// one-byte FALSE/TRUE enumeration so that other HDF5 readers show them by name, and texts as
// variable-length UTF-8 strings so that no length limit applies.
#include "type_mapping.h"

#include "store_log.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace ostrana::details {

namespace {

// The two datatypes the store makes itself, made on first use and kept for the life of the
// library. The lock only guards their first creation against concurrent first use.
struct cached_datatypes
{
    std::mutex mutex;
    hid_t boolean = H5I_INVALID_HID;
    hid_t string = H5I_INVALID_HID;
};

cached_datatypes& cache()
{
    static cached_datatypes types;
    return types;
}

hid_t make_boolean_type()
{
    const hid_t type = H5Tcreate(H5T_ENUM, 1);
    if (type < 0)
        return type;
    const std::int8_t no = 0;
    const std::int8_t yes = 1;
    if (H5Tenum_insert(type, "FALSE", &no) < 0 || H5Tenum_insert(type, "TRUE", &yes) < 0)
    {
        H5Tclose(type);
        return H5I_INVALID_HID;
    }
    return type;
}

hid_t make_string_type()
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    if (type < 0)
        return type;
    if (H5Tset_size(type, H5T_VARIABLE) < 0 || H5Tset_cset(type, H5T_CSET_UTF8) < 0)
    {
        H5Tclose(type);
        return H5I_INVALID_HID;
    }
    return type;
}

hid_t cached(hid_t cached_datatypes::*slot, hid_t (*make)())
{
    auto& types = cache();
    std::lock_guard lock(types.mutex);
    if (types.*slot < 0)
        types.*slot = make();
    return types.*slot;
}

data_type integer_type(hid_t type, unmapped_type report)
{
    const bool logged = report == unmapped_type::logged;
    const std::size_t precision = H5Tget_precision(type);
    const H5T_sign_t sign = H5Tget_sign(type);
    bool is_signed = true;
    if (sign == H5T_SGN_NONE)
        is_signed = false;
    else if (sign != H5T_SGN_2 && logged)
        store_log()->error("Unknown sign: {}", static_cast<int>(sign));
    switch (precision)
    {
    case 8: return is_signed ? dt_int8 : dt_uint8;
    case 16: return is_signed ? dt_int16 : dt_uint16;
    case 32: return is_signed ? dt_int32 : dt_uint32;
    case 64: return is_signed ? dt_int64 : dt_uint64;
    default:
        if (logged)
            store_log()->error("Unknown precision: {}", precision);
        return dt_invalid;
    }
}

data_type float_type(hid_t type, unmapped_type report)
{
    const std::size_t precision = H5Tget_precision(type);
    switch (precision)
    {
    case 32: return dt_float32;
    case 64: return dt_float64;
    default:
        if (report == unmapped_type::logged)
            store_log()->error("Unsupported precision: {}", precision);
        return dt_invalid;
    }
}

} // namespace

hid_t string_datatype()
{
    return cached(&cached_datatypes::string, make_string_type);
}

void forget_cached_datatypes()
{
    auto& types = cache();
    std::lock_guard lock(types.mutex);
    types.boolean = H5I_INVALID_HID;
    types.string = H5I_INVALID_HID;
}

hid_t data_converter_hdf5_type(data_type type)
{
    switch (type)
    {
    case dt_boolean: return cached(&cached_datatypes::boolean, make_boolean_type);
    case dt_int8: return H5T_NATIVE_INT8;
    case dt_uint8: return H5T_NATIVE_UINT8;
    case dt_int16: return H5T_NATIVE_INT16;
    case dt_uint16: return H5T_NATIVE_UINT16;
    case dt_int32: return H5T_NATIVE_INT32;
    case dt_uint32: return H5T_NATIVE_UINT32;
    case dt_int64: return H5T_NATIVE_INT64;
    case dt_uint64: return H5T_NATIVE_UINT64;
    case dt_float32: return H5T_NATIVE_FLOAT;
    case dt_float64: return H5T_NATIVE_DOUBLE;
    case dt_string: return string_datatype();
    default: store_log()->error("Data type not yet supported"); return H5I_INVALID_HID;
    }
}

data_type data_converter_data_type(hid_t type, unmapped_type report)
{
    if (type == H5I_INVALID_HID)
        return dt_invalid;
    switch (H5Tget_class(type))
    {
    case H5T_INTEGER: return integer_type(type, report);
    case H5T_FLOAT: return float_type(type, report);
    case H5T_STRING: return dt_string;
    case H5T_REFERENCE: return dt_mixed_ref;
    case H5T_ENUM: return dt_boolean;
    default: return dt_invalid;
    }
}

hid_t data_converter_hdf5_space(const data_shape& shape)
{
    if (shape.is_partial())
    {
        store_log()->error("Partial shape cannot be used to create a data space");
        return H5I_INVALID_HID;
    }
    const int rank = shape.num_dimensions();
    if (rank == 0)
    {
        const hid_t space = H5Screate(H5S_SCALAR);
        if (space < 0)
            store_log()->error("Unable to create a scalar data space");
        return space;
    }
    const std::vector<hsize_t> dims(shape.dimensions().begin(), shape.dimensions().end());
    const std::vector<hsize_t> max_dims(dims.size(), H5S_UNLIMITED);
    const hid_t space = H5Screate_simple(rank, dims.data(), max_dims.data());
    if (space < 0)
        store_log()->error("Unable to create a corresponding data space");
    return space;
}

data_shape data_converter_data_shape(hid_t space)
{
    if (space == H5I_INVALID_HID)
        return data_shape(true);
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank < 0)
    {
        store_log()->error("Unable to get the number of dimensions");
        return data_shape(true);
    }
    if (rank == 0)
        return data_shape(false);
    std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
    if (H5Sget_simple_extent_dims(space, dims.data(), nullptr) < 0)
    {
        store_log()->error("Unable to get the dimensions");
        return data_shape(true);
    }
    return data_shape(std::vector<std::int64_t>(dims.begin(), dims.end()));
}

} // namespace ostrana::details
