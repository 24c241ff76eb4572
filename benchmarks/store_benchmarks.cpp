// Data store figures beside the raw HDF5 C API doing the same work with the same chunking, fill
// value and format bounds: set writes and reads, attribute creation on one group, and an
// in-memory store filled and dumped against the same sets written to a file store.
#include "bench_support.h"

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <hdf5.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::int64_t channel_count = 100;
constexpr std::int64_t channel_length = 100'000;

std::vector<double> channel_values()
{
    std::vector<double> values(channel_length);
    for (std::int64_t i = 0; i < channel_length; ++i)
        values[static_cast<std::size_t>(i)] = std::sin(0.001 * static_cast<double>(i));
    return values;
}

std::string channel_name(std::int64_t index)
{
    return fmt::format("ch{:03d}", index);
}

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// How the store lays out what it writes, read back from one of its files, so that the raw
// baseline writes the same layout whatever the store's settings are.
struct store_layout
{
    H5F_libver_t low = H5F_LIBVER_EARLIEST;
    hsize_t chunk = 0;
};

// The lower format bound a file was created with, told by its superblock version (0 and 1 for
// the earliest format, 2 from HDF5 1.8, 3 from 1.10).
H5F_libver_t lower_bound_of(hid_t file)
{
    H5F_info2_t info {};
    check(H5Fget_info2(file, &info) >= 0, "superblock version");
    switch (info.super.version)
    {
    case 0:
    case 1: return H5F_LIBVER_EARLIEST;
    case 2: return H5F_LIBVER_V18;
    default: return H5F_LIBVER_V110;
    }
}

store_layout layout_of(const std::string& path, const std::string& set)
{
    store_layout layout;
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    check(file >= 0, "open the store's file");
    layout.low = lower_bound_of(file);
    if (!set.empty())
    {
        const hid_t dataset = H5Dopen2(file, set.c_str(), H5P_DEFAULT);
        const hid_t creation = H5Dget_create_plist(dataset);
        check(H5Pget_chunk(creation, 1, &layout.chunk) == 1, "chunk of the store's set");
        H5Pclose(creation);
        H5Dclose(dataset);
    }
    H5Fclose(file);
    return layout;
}

hid_t raw_create_file(const std::string& path, const store_layout& layout)
{
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_libver_bounds(access, layout.low, H5F_LIBVER_LATEST);
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
    H5Pclose(access);
    check(file >= 0, "raw file");
    return file;
}

// --- Sets -------------------------------------------------------------------------------------

void store_write_channels(const std::string& path, const std::vector<double>& values)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::create);
    ostrana::data_group analog = store.root().create_group("Analog");
    const ostrana::data_shape shape {channel_length};
    for (std::int64_t i = 0; i < channel_count; ++i)
    {
        ostrana::data_set set = analog.create_set(channel_name(i), shape, ostrana::dt_float64);
        check(set.select(shape, false).write(values.data()), "store write");
    }
}

void raw_write_channels(const std::string& path, const store_layout& layout, const std::vector<double>& values)
{
    const hid_t file = raw_create_file(path, layout);
    const hid_t group = H5Gcreate2(file, "Analog", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t dims[1] = {static_cast<hsize_t>(channel_length)};
    const hsize_t unlimited[1] = {H5S_UNLIMITED};
    const hid_t space = H5Screate_simple(1, dims, unlimited);
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(creation, 1, &layout.chunk);
    const double fill = -std::numeric_limits<double>::quiet_NaN();
    H5Pset_fill_value(creation, H5T_NATIVE_DOUBLE, &fill);
    for (std::int64_t i = 0; i < channel_count; ++i)
    {
        const hid_t set = H5Dcreate2(group, channel_name(i).c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, creation,
                                     H5P_DEFAULT);
        check(H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0, "raw write");
        H5Dclose(set);
    }
    H5Pclose(creation);
    H5Sclose(space);
    H5Gclose(group);
    H5Fclose(file);
}

void store_read_channels(const std::string& path, std::vector<double>& values)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::read_only);
    ostrana::data_group analog = store.root().retrieve_group("Analog");
    const ostrana::data_shape shape {channel_length};
    for (std::int64_t i = 0; i < channel_count; ++i)
        check(analog.retrieve_set(channel_name(i)).select(shape, false).read(values.data()), "store read");
}

void raw_read_channels(const std::string& path, std::vector<double>& values)
{
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t group = H5Gopen2(file, "Analog", H5P_DEFAULT);
    for (std::int64_t i = 0; i < channel_count; ++i)
    {
        const hid_t set = H5Dopen2(group, channel_name(i).c_str(), H5P_DEFAULT);
        check(H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0, "raw read");
        H5Dclose(set);
    }
    H5Gclose(group);
    H5Fclose(file);
}

// 100 channels of 100,000 float64 written into a new file store, one set each.
void set_write(benchmark::State& state)
{
    const bench::scratch_folder folder;
    const std::vector<double> values = channel_values();
    const std::string store_path = folder.file("store.h5");
    const std::string raw_path = folder.file("raw.h5");
    store_write_channels(store_path, values);
    const store_layout layout = layout_of(store_path, "Analog/" + channel_name(0));
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { store_write_channels(store_path, values); }); },
        [&] { return bench::seconds_of([&] { raw_write_channels(raw_path, layout, values); }); });
    state.counters["chunk"] = static_cast<double>(layout.chunk);
    state.counters["superblock_low_bound"] = static_cast<double>(layout.low);
    state.SetBytesProcessed(state.iterations() * channel_count * channel_length * 8);
}
BENCHMARK(set_write)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same channels read back whole from a file the store wrote.
void set_read(benchmark::State& state)
{
    const bench::scratch_folder folder;
    std::vector<double> values = channel_values();
    const std::string path = folder.file("store.h5");
    store_write_channels(path, values);
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { store_read_channels(path, values); }); },
        [&] { return bench::seconds_of([&] { raw_read_channels(path, values); }); });
    state.SetBytesProcessed(state.iterations() * channel_count * channel_length * 8);
}
BENCHMARK(set_read)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Attributes -------------------------------------------------------------------------------

std::vector<std::string> attribute_names(std::int64_t count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        names.push_back(fmt::format("attribute{:05d}", i));
    return names;
}

// Seconds to create the attributes on groups_count new groups of a new file store, closing included.
double store_attributes(const std::string& path, const std::vector<std::string>& names, std::int64_t groups_count)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::create);
    std::vector<ostrana::data_group> groups;
    for (std::int64_t g = 0; g < groups_count; ++g)
        groups.push_back(store.root().create_group(fmt::format("Trial{:04d}", g)));
    return bench::seconds_of([&] {
        double value = 0.5;
        for (ostrana::data_group& group : groups)
            for (const std::string& name : names)
                check(group.create_attribute(name, ostrana::data_shape(), ostrana::dt_float64).write(value += 1.0),
                      "store attribute");
        groups.clear();
        store = ostrana::data_store();
    });
}

double raw_attributes(const std::string& path, const store_layout& layout, const std::vector<std::string>& names)
{
    const hid_t file = raw_create_file(path, layout);
    const hid_t group = H5Gcreate2(file, "Trial", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    return bench::seconds_of([&] {
        const hid_t space = H5Screate(H5S_SCALAR);
        double value = 0.5;
        for (const std::string& name : names)
        {
            const hid_t attribute = H5Acreate2(group, name.c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT);
            value += 1.0;
            check(H5Awrite(attribute, H5T_NATIVE_DOUBLE, &value) >= 0, "raw attribute");
            H5Aclose(attribute);
        }
        H5Sclose(space);
        H5Gclose(group);
        H5Fclose(file);
    });
}

// N float64 attributes created on one group of a new file store; counter: microseconds per attribute.
void attribute_create(benchmark::State& state)
{
    const bench::scratch_folder folder;
    const std::vector<std::string> names = attribute_names(state.range(0));
    const std::string store_path = folder.file("store.h5");
    store_attributes(store_path, attribute_names(1), 1);
    const store_layout layout = layout_of(store_path, "");
    double project_total = 0.0;
    bench::run_paired(
        state,
        [&] {
            const double seconds = store_attributes(store_path, names, 1);
            project_total += seconds;
            return seconds;
        },
        [&] { return raw_attributes(folder.file("raw.h5"), layout, names); });
    state.counters["per_attribute_us"] =
        project_total / static_cast<double>(state.iterations()) / static_cast<double>(names.size()) * 1e6;
    state.counters["superblock_low_bound"] = static_cast<double>(layout.low);
}
BENCHMARK(attribute_create)->Arg(10)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// How the time per attribute grows with the attributes a group already has: 10,000 attributes on
// one group (the figure) against the same 10,000 spread as 10 on each of 1,000 groups (the
// baseline); the ratio is the growth factor.
void attribute_growth(benchmark::State& state)
{
    const bench::scratch_folder folder;
    const std::vector<std::string> many = attribute_names(10'000);
    const std::vector<std::string> few = attribute_names(10);
    bench::run_paired(
        state, [&] { return store_attributes(folder.file("one-group.h5"), many, 1); },
        [&] { return store_attributes(folder.file("many-groups.h5"), few, 1'000); });
}
BENCHMARK(attribute_growth)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- In-memory stores -------------------------------------------------------------------------

constexpr std::int64_t memory_set_count = 250; // 250 x 100,000 float64: 200 MB

// The highest resident memory that the figure's and the baseline's child processes reached.
struct peaks
{
    long project_kib = 0;
    long baseline_kib = 0;

    void report(benchmark::State& state) const
    {
        state.counters["peak_rss_mib"] = static_cast<double>(project_kib) / 1024.0;
        state.counters["baseline_peak_rss_mib"] = static_cast<double>(baseline_kib) / 1024.0;
    }
};

// Seconds of work run in a child process, whose peak memory raises peak_kib to it.
template <typename Work>
double in_child(Work& work, long& peak_kib)
{
    const bench::child_figures figures = bench::run_in_child(work);
    peak_kib = std::max(peak_kib, figures.peak_kib);
    return figures.seconds;
}

void fill_sets(ostrana::data_store& store, const std::vector<double>& values)
{
    ostrana::data_group analog = store.root().create_group("Analog");
    const ostrana::data_shape shape {channel_length};
    for (std::int64_t i = 0; i < memory_set_count; ++i)
    {
        ostrana::data_set set = analog.create_set(channel_name(i), shape, ostrana::dt_float64);
        check(set.select(shape, false).write(values.data()), "store write");
    }
}

// 200 MB of sets written into an in-memory store that is then dumped, against the same sets
// written into a file store; each side runs in a child process for its own peak memory. Beside
// them: the fill alone, and the time to write 200 MB of fresh memory, the floor that the
// machine's page faults put under any in-memory store of that size.
void memory_fill_and_dump(benchmark::State& state)
{
    const bench::scratch_folder folder;
    const std::vector<double> values = channel_values();
    const std::string dump_path = folder.file("dump.h5");
    const std::string file_path = folder.file("file.h5");
    auto fill_and_dump = [&] {
        return bench::seconds_of([&] {
            ostrana::data_store store;
            fill_sets(store, values);
            check(store.dump(dump_path), "dump");
        });
    };
    auto fill_only = [&] {
        return bench::seconds_of([&] {
            ostrana::data_store store;
            fill_sets(store, values);
        });
    };
    auto file_write = [&] {
        return bench::seconds_of([&] {
            ostrana::data_store store(file_path, ostrana::data_store::openmode::create);
            fill_sets(store, values);
        });
    };
    // What the machine charges for the memory alone: 200 MB of fresh memory written once.
    auto fresh_memory = [] {
        return bench::seconds_of([] {
            std::vector<char> memory(static_cast<std::size_t>(memory_set_count * channel_length * 8));
            benchmark::DoNotOptimize(memory.data());
        });
    };
    peaks memory;
    double fill_total = 0.0;
    double memory_total = 0.0;
    bench::run_paired(
        state,
        [&] {
            fill_total += bench::run_in_child(fill_only).seconds;
            memory_total += bench::run_in_child(fresh_memory).seconds;
            return in_child(fill_and_dump, memory.project_kib);
        },
        [&] { return in_child(file_write, memory.baseline_kib); });
    const double iterations = static_cast<double>(state.iterations());
    state.counters["fill_only_ms"] = fill_total / iterations * 1e3;
    state.counters["fresh_200mb_ms"] = memory_total / iterations * 1e3;
    memory.report(state);
}
BENCHMARK(memory_fill_and_dump)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 in-memory stores holding one small set each, against 100 raw in-memory HDF5 files that
// grow in the library's usual 64 KiB steps: what a small store costs in memory.
void memory_small_stores(benchmark::State& state)
{
    constexpr int store_count = 100;
    const std::vector<double> values(100, 1.0);
    auto small_stores = [&] {
        return bench::seconds_of([&] {
            std::vector<ostrana::data_store> stores(store_count);
            for (ostrana::data_store& store : stores)
            {
                const ostrana::data_shape shape {100};
                ostrana::data_set set = store.root().create_set("Small", shape, ostrana::dt_float64);
                check(set.select(shape, false).write(values.data()), "store write");
            }
        });
    };
    auto raw_small_files = [&] {
        return bench::seconds_of([&] {
            std::vector<hid_t> files;
            const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
            H5Pset_fapl_core(access, 65536, 0);
            const hsize_t dims[1] = {100};
            const hsize_t unlimited[1] = {H5S_UNLIMITED};
            const hid_t space = H5Screate_simple(1, dims, unlimited);
            const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
            H5Pset_chunk(creation, 1, dims);
            for (int i = 0; i < store_count; ++i)
            {
                const hid_t file = H5Fcreate(fmt::format("small{}", i).c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
                const hid_t set = H5Dcreate2(file, "Small", H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
                check(H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0, "raw write");
                H5Dclose(set);
                H5Fflush(file, H5F_SCOPE_LOCAL);
                files.push_back(file);
            }
            for (const hid_t file : files)
                H5Fclose(file);
            H5Pclose(creation);
            H5Sclose(space);
            H5Pclose(access);
        });
    };
    peaks memory;
    bench::run_paired(
        state, [&] { return in_child(small_stores, memory.project_kib); },
        [&] { return in_child(raw_small_files, memory.baseline_kib); });
    memory.report(state);
    state.counters["extra_kib_per_store"] =
        static_cast<double>(memory.project_kib - memory.baseline_kib) / store_count;
}
BENCHMARK(memory_small_stores)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
