// Values stored as float32 from float64 ones, or read as float32 from float64 ones, take the
// nearest float32, as a C++ conversion gives: HDF5's own conversion makes every value beyond
// FLT_MAX infinite, even those within half a unit in the last place, which round to FLT_MAX.
#pragma once

#include <ostrana/data_type.h>

#include <hdf5.h>

namespace ostrana::details {

// FLT_MAX plus half a unit in the last place: finite values of a smaller magnitude round to a
// finite float32, the others to an infinity.
inline constexpr double float32_rounding_limit = 0x1.ffffffp+127;

// The nearest float32 (ties to even); an infinity at the limit and beyond; NaN stays NaN.
float nearest_float32(double value) noexcept;

// Whether moving values in the element type `memory` can narrow float64 values to float32: a
// write of float64 values, or a read into float32 values.
constexpr bool may_narrow(data_type memory, bool writing)
{
    return memory == (writing ? dt_float64 : dt_float32);
}

// The transfer property list for moving values between a set and memory in the element type
// `memory`: HDF5's defaults, except that values narrowed from float64 to float32 round as
// nearest_float32 does. Kept for the life of the library; callers never close it.
hid_t transfer_properties(data_type memory, bool writing);

} // namespace ostrana::details
