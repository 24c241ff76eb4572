// A writer's open, write and close beside another store of the same file (a reader stays open, so
// that the writer's close writes the file out), beside raw HDF5 writing the same sets into a file
// it keeps open and flushing it.
#include "bench_support.h"

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <hdf5.h>

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using mode = ostrana::data_store::openmode;

constexpr std::int64_t set_length = 1000;

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// sets sets of set_length float64 under a new group of the round's name.
void store_round(const std::string& path, std::int64_t round, std::int64_t sets, const std::vector<double>& values)
{
    ostrana::data_store writer(path, mode::read_write);
    ostrana::data_group group = writer.root().create_group(fmt::format("r{}", round));
    const ostrana::data_shape shape {set_length};
    for (std::int64_t i = 0; i < sets; ++i)
        check(group.create_set(fmt::format("s{}", i), shape, ostrana::dt_float64).select(shape, false).write(values.data()),
              "store write");
}

void raw_round(hid_t file, std::int64_t round, std::int64_t sets, const std::vector<double>& values)
{
    const hid_t group = H5Gcreate2(file, fmt::format("r{}", round).c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t dims[1] = {static_cast<hsize_t>(set_length)};
    const hsize_t unlimited[1] = {H5S_UNLIMITED};
    const hid_t space = H5Screate_simple(1, dims, unlimited);
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(creation, 1, dims);
    for (std::int64_t i = 0; i < sets; ++i)
    {
        const hid_t set =
            H5Dcreate2(group, fmt::format("s{}", i).c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        check(H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0, "raw write");
        H5Dclose(set);
    }
    H5Pclose(creation);
    H5Sclose(space);
    H5Gclose(group);
    check(H5Fflush(file, H5F_SCOPE_LOCAL) >= 0, "raw flush");
}

// Each round: a writer opened beside the reader, the sets written, the writer closed.
void writer_close_beside_reader(benchmark::State& state)
{
    const std::int64_t sets = state.range(0);
    const bench::scratch_folder folder;
    const std::string path = folder.file("store.h5");
    const std::string raw_path = folder.file("raw.h5");
    const std::vector<double> values(set_length, 0.5);
    {
        ostrana::data_store made(path, mode::create);
    }
    // The reader comes after a writer: a file held read-only first refuses writers.
    auto first = std::make_unique<ostrana::data_store>(path, mode::read_write);
    const ostrana::data_store reader(path, mode::read_only);
    first.reset();
    check(reader.is_valid(), "reader");
    const hid_t raw = H5Fcreate(raw_path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    check(raw >= 0, "raw file");
    std::int64_t round = 0;
    std::int64_t raw_round_number = 0;
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { store_round(path, round++, sets, values); }); },
        [&] { return bench::seconds_of([&] { raw_round(raw, raw_round_number++, sets, values); }); });
    H5Fclose(raw);
    state.SetItemsProcessed(state.iterations() * sets);
}
BENCHMARK(writer_close_beside_reader)->Arg(1)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
