// One region read through a large set of region references, beside the raw HDF5 C API doing what
// h5py does for one element of such a set: read that one reference, open the set it designates,
// and read its region there. And the dump of a set of references to many distinct sets, beside the
// dump of the same sets without it.
#include "bench_support.h"

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <hdf5.h>

#include <array>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::uint64_t reads_per_iteration = 100;

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// A file store holding "values" [references, 3] float64 and "refs", one reference per row.
void make_reference_store(const std::string& path, std::uint64_t references)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::create);
    ostrana::data_group root = store.root();
    const ostrana::data_shape shape{static_cast<std::int64_t>(references), 3};
    ostrana::data_set values = root.create_set("values", shape, ostrana::dt_float64);
    std::vector<double> numbers(references * 3);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<double>(i);
    check(values.select(shape, false).write(numbers.data()), "values");
    std::vector<ostrana::data_selection> rows;
    rows.reserve(references);
    for (std::uint64_t i = 0; i < references; ++i)
    {
        const std::array<std::uint64_t, 4> row = {i, 0, 1, 3};
        rows.push_back(values.select(row.data(), row.size(), false));
    }
    check(static_cast<bool>(root.create_set("refs", rows)), "refs");
}

// The rows read in one iteration, spread over the whole set.
std::uint64_t row_of(std::uint64_t read, std::uint64_t references)
{
    return (read * 7919) % references;
}

void store_reads(const ostrana::data_set& refs, std::uint64_t references, std::vector<double>& out)
{
    for (std::uint64_t read = 0; read < reads_per_iteration; ++read)
    {
        const std::array<std::uint64_t, 6> region = {row_of(read, references), 0, 0, 1, 1, 3};
        check(refs.select(region.data(), region.size(), false).read(out.data()), "store read");
    }
}

// Reads row index of the set that reference index designates.
void raw_read_one(hid_t refs, hsize_t index, std::vector<double>& out)
{
    const hid_t file_space = H5Dget_space(refs);
    const hsize_t one = 1;
    const hid_t reference_space = H5Screate_simple(1, &one, nullptr);
    const hsize_t three = 3;
    const hid_t memory = H5Screate_simple(1, &three, nullptr);
    hdset_reg_ref_t reference;
    H5Sselect_hyperslab(file_space, H5S_SELECT_SET, &index, nullptr, &one, nullptr);
    check(H5Dread(refs, H5T_STD_REF_DSETREG, reference_space, file_space, H5P_DEFAULT, &reference) >= 0,
          "raw reference");
    const hid_t target = H5Rdereference2(refs, H5P_DEFAULT, H5R_DATASET_REGION, &reference);
    const hid_t region = H5Rget_region(refs, H5R_DATASET_REGION, &reference);
    check(H5Dread(target, H5T_NATIVE_DOUBLE, memory, region, H5P_DEFAULT, out.data()) >= 0, "raw read");
    H5Sclose(region);
    H5Dclose(target);
    H5Sclose(memory);
    H5Sclose(reference_space);
    H5Sclose(file_space);
}

void raw_reads(hid_t refs, std::uint64_t references, std::vector<double>& out)
{
    for (std::uint64_t read = 0; read < reads_per_iteration; ++read)
        raw_read_one(refs, row_of(read, references), out);
}

// A store file of Arg references, open in the store and in the raw library.
struct reference_file
{
    explicit reference_file(const benchmark::State& state)
        : references(static_cast<std::uint64_t>(state.range(0))), path(folder.file("refs.h5"))
    {
        make_reference_store(path, references);
        store = ostrana::data_store(path, ostrana::data_store::openmode::read_only);
        raw = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        check(raw >= 0, "raw file");
    }
    reference_file(const reference_file&) = delete;
    reference_file& operator=(const reference_file&) = delete;
    ~reference_file() { H5Fclose(raw); }

    const std::uint64_t references;
    const bench::scratch_folder folder;
    const std::string path;
    ostrana::data_store store;
    hid_t raw = H5I_INVALID_HID;
    std::vector<double> out = std::vector<double>(3);
};

// 100 single-row regions of a set of Arg references, read through one open handle of the set.
void reference_region_read(benchmark::State& state)
{
    reference_file file(state);
    const ostrana::data_set refs = file.store.root().retrieve_set("refs");
    const hid_t raw_refs = H5Dopen2(file.raw, "refs", H5P_DEFAULT);
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { store_reads(refs, file.references, file.out); }); },
        [&] { return bench::seconds_of([&] { raw_reads(raw_refs, file.references, file.out); }); });
    H5Dclose(raw_refs);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reads_per_iteration));
}
BENCHMARK(reference_region_read)->Arg(100)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same, the set opened anew for every region (as a caller that looks it up by name does).
void reference_region_read_fresh(benchmark::State& state)
{
    reference_file file(state);
    const ostrana::data_group root = file.store.root();
    bench::run_paired(
        state,
        [&] {
            return bench::seconds_of([&] {
                for (std::uint64_t read = 0; read < reads_per_iteration; ++read)
                {
                    const std::array<std::uint64_t, 6> region = {row_of(read, file.references), 0, 0, 1, 1, 3};
                    const ostrana::data_set refs = root.retrieve_set("refs");
                    check(refs.select(region.data(), region.size(), false).read(file.out.data()), "store read");
                }
            });
        },
        [&] {
            return bench::seconds_of([&] {
                for (std::uint64_t read = 0; read < reads_per_iteration; ++read)
                {
                    const hid_t raw_refs = H5Dopen2(file.raw, "refs", H5P_DEFAULT);
                    raw_read_one(raw_refs, row_of(read, file.references), file.out);
                    H5Dclose(raw_refs);
                }
            });
        });
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reads_per_iteration));
}
BENCHMARK(reference_region_read_fresh)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// An in-memory store of Arg sets "t/<i>" of one row of three values and, with references, the set
// "refs" of one reference to each.
ostrana::data_store make_many_targets(std::uint64_t targets, bool with_references)
{
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    const ostrana::data_shape shape{1, 3};
    const std::vector<double> row = {1.0, 2.0, 3.0};
    std::vector<ostrana::data_selection> rows;
    rows.reserve(targets);
    for (std::uint64_t i = 0; i < targets; ++i)
    {
        ostrana::data_set set = root.create_set("t/" + std::to_string(i), shape, ostrana::dt_float64);
        check(set.select(shape, false).write(row.data()), "target");
        rows.push_back(set.select(shape, false));
    }
    if (with_references)
        check(static_cast<bool>(root.create_set("refs", rows)), "refs");
    return store;
}

// The dump of a store holding a set of references to Arg distinct sets, against the dump of the
// same sets without the set of references: the ratio is what rebuilding the references adds.
void reference_set_dump(benchmark::State& state)
{
    const auto targets = static_cast<std::uint64_t>(state.range(0));
    const bench::scratch_folder folder;
    const ostrana::data_store with_references = make_many_targets(targets, true);
    const ostrana::data_store without = make_many_targets(targets, false);
    const std::string with_path = folder.file("with.h5");
    const std::string without_path = folder.file("without.h5");
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { check(with_references.dump(with_path), "dump"); }); },
        [&] { return bench::seconds_of([&] { check(without.dump(without_path), "dump"); }); });
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(targets));
}
BENCHMARK(reference_set_dump)
    ->Arg(1'000)
    ->Arg(2'000)
    ->Arg(4'000)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
