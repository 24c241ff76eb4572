// Which of the store's set transfers carry HDF5's conversion-exception callback. With a callback
// HDF5 checks every value of an integer-to-float conversion and raises an exception for every
// value with a fraction in a float-to-integer one, several times slower than without: only the
// transfers that narrow float64 values to float32 (whose rounding the callback mends) may carry
// it. This program defines H5Dread and H5Dwrite itself: the store's calls come here, are noted
// and go on to the library's own functions.
#include <ostrana/data_group.h>
#include <ostrana/data_selection.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <hdf5.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Whether each transfer of values since the last clear carried a conversion-exception callback
// (reads of the references of a set of references are left out).
std::vector<bool>& noted_callbacks()
{
    static std::vector<bool> noted;
    return noted;
}

void note_transfer(hid_t memory_type, hid_t transfer)
{
    if (H5Tget_class(memory_type) == H5T_REFERENCE)
        return;
    H5T_conv_except_func_t callback = nullptr;
    void* data = nullptr;
    const bool carried = transfer != H5P_DEFAULT && H5Pget_type_conv_cb(transfer, &callback, &data) >= 0 &&
                         callback != nullptr;
    noted_callbacks().push_back(carried);
}

template <typename Function>
Function library_function(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" __attribute__((visibility("default"))) herr_t H5Dread(hid_t set, hid_t memory_type, hid_t memory_space, hid_t file_space, hid_t transfer,
                          void* buffer)
{
    static const auto read = library_function<herr_t (*)(hid_t, hid_t, hid_t, hid_t, hid_t, void*)>("H5Dread");
    note_transfer(memory_type, transfer);
    return read(set, memory_type, memory_space, file_space, transfer, buffer);
}

extern "C" __attribute__((visibility("default"))) herr_t H5Dwrite(hid_t set, hid_t memory_type, hid_t memory_space, hid_t file_space, hid_t transfer,
                           const void* buffer)
{
    static const auto write =
        library_function<herr_t (*)(hid_t, hid_t, hid_t, hid_t, hid_t, const void*)>("H5Dwrite");
    note_transfer(memory_type, transfer);
    return write(set, memory_type, memory_space, file_space, transfer, buffer);
}

using namespace ostrana;

namespace {

const char* type_name(data_type type)
{
    switch (type)
    {
    case dt_int8: return "int8";
    case dt_uint8: return "uint8";
    case dt_int16: return "int16";
    case dt_uint16: return "uint16";
    case dt_int32: return "int32";
    case dt_uint32: return "uint32";
    case dt_int64: return "int64";
    case dt_uint64: return "uint64";
    case dt_float32: return "float32";
    case dt_float64: return "float64";
    default: return "other";
    }
}

const data_type stored_types[] = {dt_int8,  dt_uint8,  dt_int16, dt_uint16,  dt_int32,
                                  dt_uint32, dt_int64, dt_uint64, dt_float32, dt_float64};

constexpr std::int64_t count = 4;

// Float32 values read from, and float64 values written to, a set of the type: the callbacks
// the two transfers carried.
struct carried
{
    bool read;
    bool written;
};

template <typename Move>
bool callback_of(Move&& move)
{
    noted_callbacks().clear();
    EXPECT_TRUE(move());
    EXPECT_EQ(noted_callbacks().size(), 1u);
    return noted_callbacks().size() == 1 && noted_callbacks()[0];
}

// The callbacks of the two transfers through the selection.
carried through(data_selection all)
{
    const std::vector<double> values = {1.5, -2.5, 100.25, 7.0};
    std::vector<float> read(count);
    return {callback_of([&] { return all.read(read.data()); }),
            callback_of([&] { return all.write(values.data()); })};
}

carried through_set(data_type stored)
{
    data_store store;
    return through(store.root().create_set("values", data_shape{count}, stored).select(data_shape{count}, false));
}

// The same through a selection made by region (it keeps the set's element type).
carried through_region(data_type stored)
{
    data_store store;
    const std::uint64_t region[] = {0, static_cast<std::uint64_t>(count)};
    return through(store.root().create_set("values", data_shape{count}, stored).select(region, 2, false));
}

// The same through a set of region references to a set of the type.
carried through_references(data_type stored)
{
    data_store store;
    data_group root = store.root();
    data_set target = root.create_set("values", data_shape{count}, stored);
    data_set references = root.create_set("references", target.select(data_shape{count}, false));
    return through(references.select(references.shape(true), true));
}

} // namespace

TEST(ConversionCallback, OnlyTransfersNarrowingFloat64ToFloat32CarryIt)
{
    const struct
    {
        const char* name;
        carried (*transfers)(data_type stored);
    } roads[] = {{"a set", through_set},
                 {"a region of a set", through_region},
                 {"a set of references", through_references}};
    for (const auto& road : roads)
        for (const data_type stored : stored_types)
        {
            SCOPED_TRACE(std::string(road.name) + " to " + type_name(stored));
            const carried found = road.transfers(stored);
            EXPECT_EQ(found.read, stored == dt_float64) << "read as float32";
            EXPECT_EQ(found.written, stored == dt_float32) << "float64 values written";
        }
}

TEST(ConversionCallback, NoOtherTransferCarriesIt)
{
    // Float64 values read from a float32 set, and float32 values written to a float64 set, widen.
    data_store store;
    data_group root = store.root();
    for (const data_type stored : {dt_float32, dt_float64, dt_int32})
    {
        SCOPED_TRACE(type_name(stored));
        data_set set = root.create_set(type_name(stored), data_shape{count}, stored);
        data_selection all = set.select(data_shape{count}, false);
        std::vector<double> doubles(count);
        const std::vector<float> floats = {1.5f, -2.5f, 100.25f, 7.0f};
        std::vector<std::int32_t> integers(count);
        EXPECT_FALSE(callback_of([&] { return all.read(doubles.data()); }));
        EXPECT_FALSE(callback_of([&] { return all.write(floats.data()); }));
        EXPECT_FALSE(callback_of([&] { return all.read(integers.data()); }));
        EXPECT_FALSE(callback_of([&] { return all.write(integers.data()); }));
    }
}
