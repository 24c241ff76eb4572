// Values stored as float32 from float64 ones, or read as float32 from float64 ones, take the
// nearest float32, as a C++ conversion gives: HDF5's own conversion makes every value beyond
// FLT_MAX infinite, even those within half a unit in the last place, which round to FLT_MAX.
#pragma once

#include <ostrana/data_type.h>

#include <pembrix/float32_limits.h>

#include <hdf5.h>

namespace ostrana::details {

// The nearest float32 (ties to even); an infinity from FLT_MAX plus half a unit on; NaN stays NaN.
using pembrix::nearest_float32;

// Whether moving values in the element type `memory` can narrow float64 values to float32: a
// write of float64 values, or a read into float32 values.
constexpr bool may_narrow(data_type memory, bool writing)
{
    return memory == (writing ? dt_float64 : dt_float32);
}

// Whether moving values between a set or attribute stored as `stored` and memory in the element
// type `memory` narrows float64 values to float32: a float64 one read as float32 values, or
// float64 values written into a float32 one.
constexpr bool narrows_to_float32(data_type stored, data_type memory, bool writing)
{
    return may_narrow(memory, writing) && stored == (writing ? dt_float32 : dt_float64);
}

// The transfer property list for moving values between the set and memory in the element type
// `memory`: HDF5's defaults, except that values narrowed from float64 to float32
// (narrows_to_float32) round as nearest_float32 does. Only those transfers get the conversion
// callback that rounds them: with a callback HDF5 checks every value of an integer-to-float
// conversion and raises an exception for every value with a fraction in a float-to-integer one,
// which makes those several times slower. Kept for the life of the library; callers never close
// it.
hid_t transfer_properties(hid_t set, data_type memory, bool writing);
// The same for a set whose element type is known already (the set is not asked again).
hid_t transfer_properties_for(data_type stored, data_type memory, bool writing);

} // namespace ostrana::details
