// The one translation between element types and shapes and HDF5 datatypes and dataspaces.
#pragma once

#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <hdf5.h>

namespace ostrana::details {

// The datatype that both holds a type's values in memory and stores them. Every datatype given
// out is shared (predefined or cached for the life of the library): callers never close it.
// -1 for a type without one.
hid_t data_converter_hdf5_type(data_type type);
// Whether a datatype without an element type is logged: when a caller asks for the type, it is;
// when the store only looks at it on its way to a transfer, which the library converts anyway
// (a set of 16-bit floats reads as float32), it is not, so that a read that succeeds logs no error.
enum class unmapped_type
{
    logged,
    quiet,
};
// The element type of a datatype, 0 when it has none.
data_type data_converter_data_type(hid_t type, unmapped_type report = unmapped_type::logged);
// A dataspace of the shape's dimensions that can grow without limit; the caller closes it.
// -1 for a partial shape.
hid_t data_converter_hdf5_space(const data_shape& shape);
// The current dimensions of a dataspace; unknown rank when it cannot be read.
data_shape data_converter_data_shape(hid_t space);

// The variable-length UTF-8 string datatype the store writes and reclaims texts with.
hid_t string_datatype();
// Forgets the two cached datatypes, which closing the library closes.
void forget_cached_datatypes();

} // namespace ostrana::details
