// An HDF5 filter that leaves the bytes as they are and counts how often it is undone: how many
// times a chunk stored through it is read whole and its filters undone.
#pragma once

#include <gtest/gtest.h>

#include <hdf5.h>

#include <cstddef>

namespace ostrana_testing {

// An identifier HDF5 leaves for testing.
inline constexpr H5Z_filter_t counting_filter = 303;

// The times a chunk stored through counting_filter was undone since the count was last reset.
inline int counted_undoings = 0;

inline std::size_t count_undoing(unsigned flags, std::size_t, const unsigned[], std::size_t bytes, std::size_t*,
                                 void**)
{
    if ((flags & H5Z_FLAG_REVERSE) != 0)
        ++counted_undoings;
    return bytes;
}

// Registers the filter in the process (again harmlessly) and sets it on a dataset creation list.
inline void through_counting_filter(hid_t creation)
{
    static const H5Z_class2_t filter{H5Z_CLASS_T_VERS, counting_filter, 1, 1, "counting filter", nullptr, nullptr,
                                     count_undoing};
    ASSERT_GE(H5Zregister(&filter), 0);
    ASSERT_GE(H5Pset_filter(creation, counting_filter, H5Z_FLAG_MANDATORY, 0, nullptr), 0);
}

} // namespace ostrana_testing
