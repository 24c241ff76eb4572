// Rounding of float64 values narrowed to float32 in the store's transfers.
#include "float32_rounding.h"

#include "hdf5_scoped.h"
#include "type_mapping.h"

#include <cstring>

namespace ostrana::details {

namespace {

// HDF5 asks this for each value its float64-to-float32 conversion finds beyond FLT_MAX, which it
// would make infinite: the nearest float32 is written instead. Other conversions keep HDF5's
// own handling.
H5T_conv_ret_t round_out_of_range(H5T_conv_except_t exception, hid_t source, hid_t target, void* in, void* out,
                                  void*) noexcept
{
    const bool out_of_range = exception == H5T_CONV_EXCEPT_RANGE_HI || exception == H5T_CONV_EXCEPT_RANGE_LOW;
    if (!out_of_range || H5Tequal(source, H5T_NATIVE_DOUBLE) <= 0 || H5Tequal(target, H5T_NATIVE_FLOAT) <= 0)
        return H5T_CONV_UNHANDLED;
    double value = 0.0;
    std::memcpy(&value, in, sizeof value);
    const float rounded = nearest_float32(value);
    std::memcpy(out, &rounded, sizeof rounded);
    return H5T_CONV_HANDLED;
}

hid_t make_rounding_transfer()
{
    scoped_id list = scoped_plist(H5Pcreate(H5P_DATASET_XFER));
    if (!list || H5Pset_type_conv_cb(list.get(), round_out_of_range, nullptr) < 0)
        return H5I_INVALID_HID;
    return list.release();
}

thread_local kept_id rounding_transfer;

} // namespace

hid_t transfer_properties_for(data_type stored, data_type memory, bool writing)
{
    if (!narrows_to_float32(stored, memory, writing))
        return H5P_DEFAULT;
    const hid_t list = rounding_transfer.get(make_rounding_transfer);
    return list >= 0 ? list : H5P_DEFAULT;
}

hid_t transfer_properties(hid_t set, data_type memory, bool writing)
{
    // The set's type is asked only for the transfers that may narrow.
    if (!may_narrow(memory, writing))
        return H5P_DEFAULT;
    const scoped_id stored = scoped_type(H5Dget_type(set));
    return transfer_properties_for(data_converter_data_type(stored.get(), unmapped_type::quiet), memory, writing);
}

} // namespace ostrana::details
