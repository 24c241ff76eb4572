// Set reads and writes that convert between element types, through an in-memory store, beside
// HDF5 doing the same conversion on the same set with its default transfer (no conversion
// callback) in the same run. The store gives a conversion callback only to the transfers that
// narrow float64 values to float32 (to round them to the nearest float32): with a callback HDF5
// checks every value of an integer-to-float conversion and raises an exception per value with a
// fraction in a float-to-integer one. The ratio of the other conversions stays near 1; the two
// narrowing ones show what their rounding costs. Beside them, the data modifier's group copy of
// a group holding one set of 4M values (copied as float32), against HDF5 making the same copy.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_group.h>
#include <ostrana/data_selection.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <hdf5.h>

#include <nlohmann/json.hpp>


#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::int64_t value_count = 2'000'000;

struct conversion
{
    const char* label;
    ostrana::data_type stored;
    bool writing; // float64 values written, else float32 values read
};

const conversion conversions[] = {
    {"int32 read as float32", ostrana::dt_int32, false},
    {"int64 read as float32", ostrana::dt_int64, false},
    {"uint16 read as float32", ostrana::dt_uint16, false},
    {"float64 written into int32", ostrana::dt_int32, true},
    {"float64 written into int64", ostrana::dt_int64, true},
    {"float64 read as float32 (rounded)", ostrana::dt_float64, false},
    {"float64 written into float32 (rounded)", ostrana::dt_float32, true},
};

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Values with a fraction, within every stored type's range, so that a float-to-integer
// conversion meets a fraction at each value.
std::vector<double> given_values()
{
    std::vector<double> values(value_count);
    for (std::int64_t i = 0; i < value_count; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<double>(i % 30'000) + 0.25;
    return values;
}

void convert(benchmark::State& state)
{
    const conversion& c = conversions[state.range(0)];
    state.SetLabel(c.label);
    const ostrana::data_shape shape{value_count};
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    ostrana::data_set set = root.create_set("values", shape, c.stored);
    ostrana::data_selection all = set.select(shape, false);
    std::vector<double> doubles = given_values();
    check(all.write(doubles.data()), "store write");
    std::vector<float> floats(value_count);
    // The same stored set, opened without the store.
    const hid_t raw = H5Dopen2(static_cast<hid_t>(root.id()), "values", H5P_DEFAULT);
    check(raw >= 0, "raw open");
    bench::run_paired(
        state,
        [&] {
            return bench::seconds_of([&] {
                check(c.writing ? all.write(doubles.data()) : all.read(floats.data()), "store transfer");
            });
        },
        [&] {
            return bench::seconds_of([&] {
                const herr_t done =
                    c.writing ? H5Dwrite(raw, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, doubles.data())
                              : H5Dread(raw, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, floats.data());
                check(done >= 0, "raw transfer");
            });
        });
    H5Dclose(raw);
    state.SetItemsProcessed(state.iterations() * value_count);
}
BENCHMARK(convert)->DenseRange(0, static_cast<int>(std::size(conversions)) - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Group copy ------------------------------------------------------------------------------

const ostrana::data_type copied_types[] = {ostrana::dt_int32, ostrana::dt_int64, ostrana::dt_float32,
                                           ostrana::dt_float64};
const char* const copied_labels[] = {"int32", "int64", "float32", "float64"};

// What the group copy does with the set, through HDF5 alone with its default transfers: the
// values read as float32, a float32 set laid out as the store lays it out (the creation
// properties of `layout`, a float32 set of the same extents that the store made: chunks and NaN
// fill value), the values written into it.
void raw_copy(hid_t source, hid_t layout, hid_t destination, std::vector<float>& values)
{
    const hid_t set = H5Dopen2(source, "values", H5P_DEFAULT);
    check(H5Dread(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0, "raw read");
    const hid_t space = H5Dget_space(set);
    const hid_t creation = H5Dget_create_plist(layout);
    const hid_t copy = H5Dcreate2(destination, "values", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
    check(copy >= 0 && H5Dwrite(copy, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0,
          "raw write");
    H5Dclose(copy);
    H5Pclose(creation);
    H5Sclose(space);
    H5Dclose(set);
}

void group_copy_conversion(benchmark::State& state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    state.SetLabel(copied_labels[index]);
    if (!bench::load_plugin_once(bench::data_modifier_plugin()))
    {
        state.SkipWithError("the data modifier plug-in did not load");
        return;
    }
    constexpr std::int64_t rows = 4;
    constexpr std::int64_t columns = 1'000'000;
    const ostrana::data_shape shape{rows, columns};
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    ostrana::data_set set = root.create_group("Source").create_set("values", shape, copied_types[index]);
    std::vector<double> doubles(static_cast<std::size_t>(rows * columns));
    for (std::size_t i = 0; i < doubles.size(); ++i)
        doubles[i] = static_cast<double>(i % 30'000);
    check(set.select(shape, false).write(doubles.data()), "store write");
    std::vector<float> floats(doubles.size());
    root.create_set("Layout", shape, ostrana::dt_float32);
    const hid_t layout = H5Dopen2(static_cast<hid_t>(root.id()), "Layout", H5P_DEFAULT);
    const nlohmann::json request = {
        {"callable_unit", "data-modifier.group-copy"}, {"SourceGroup", "Source"}, {"DestinationGroup", "Copy"}};
    std::string failure;
    bench::run_paired(
        state,
        [&] {
            pembrix::status status;
            const double seconds =
                bench::seconds_of([&] { status = ostrana::callable_builder().evaluate(root, request); });
            if (!status)
                failure = status.message("; ");
            root.delete_group("Copy");
            return seconds;
        },
        [&] {
            ostrana::data_group direct = root.create_group("Direct");
            const double seconds = bench::seconds_of([&] {
                raw_copy(static_cast<hid_t>(root.retrieve_group("Source").id()), layout,
                         static_cast<hid_t>(direct.id()), floats);
            });
            root.delete_group("Direct");
            return seconds;
        });
    H5Dclose(layout);
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(group_copy_conversion)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
