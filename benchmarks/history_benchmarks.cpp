// History storage figures beside the raw HDF5 C API doing the same work on the same set: a whole
// history of 200,000 operations retrieved by a new storage, and operations flushed one at a time.
#include "bench_support.h"

#include <ostrana/data_store.h>
#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <hdf5.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr std::uint64_t history_length = 200'000;
constexpr std::uint64_t flushes = 2'000;

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Operation n, with hashes of 2^63 and more, as the recorders make them.
ostrana::history_operation operation(std::uint64_t n)
{
    std::array<std::uint8_t, 16> id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::uint8_t>(n + i);
    const auto tag = std::to_string(n);
    return ostrana::history_operation(pembrix::uuid(id), "create_attribute", 1'700'000'000'000'000'000ull + n * 100,
                                      pembrix::uuid(id), 0x8000'0000'0000'0000ull + n, ~n,
                                      R"({"Name":"Rate)" + tag + R"(","Type":"dt_float64"})", "", "Linux x86_64");
}

template <typename Storage>
const char* set_name()
{
    return std::is_same_v<Storage, ostrana::history_storage_json> ? "/History/OperationsJson" : "/History/Operations";
}

// A store file holding the history of operations 0 .. history_length - 1.
template <typename Storage>
void write_history(const std::string& path)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::create);
    Storage storage(store);
    for (std::uint64_t n = 0; n < history_length; ++n)
        storage.emplace_operation(operation(n));
    check(storage.flush_history(), "flush");
}

template <typename Storage>
void retrieve_with_storage(const std::string& path)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::read_only);
    Storage storage(store);
    const auto history = storage.retrieve_history();
    check(history && history->size() == history_length, "retrieval");
    benchmark::DoNotOptimize(history->data());
}

hid_t text_type()
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, H5T_CSET_UTF8);
    return type;
}

// The raw reader: every element in one read, through the set's own type for records; texts
// parsed as JSON, as any reader of the text set must.
template <typename Storage>
void retrieve_raw(const std::string& path)
{
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t set = H5Dopen2(file, set_name<Storage>(), H5P_DEFAULT);
    const hid_t space = H5Dget_space(set);
    const auto count = static_cast<std::size_t>(H5Sget_simple_extent_npoints(space));
    check(count == history_length, "raw length");
    if constexpr (std::is_same_v<Storage, ostrana::history_storage_json>)
    {
        const hid_t type = text_type();
        std::vector<char*> texts(count, nullptr);
        check(H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, texts.data()) >= 0, "raw read");
        std::vector<nlohmann::json> operations;
        operations.reserve(count);
        for (const char* text : texts)
            operations.push_back(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(operations.data());
        H5Dvlen_reclaim(type, space, H5P_DEFAULT, texts.data());
        H5Tclose(type);
    }
    else
    {
        const hid_t stored = H5Dget_type(set);
        const hid_t type = H5Tget_native_type(stored, H5T_DIR_ASCEND);
        std::vector<unsigned char> records(count * H5Tget_size(type));
        check(H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, records.data()) >= 0, "raw read");
        benchmark::DoNotOptimize(records.data());
        H5Dvlen_reclaim(type, space, H5P_DEFAULT, records.data());
        H5Tclose(type);
        H5Tclose(stored);
    }
    H5Sclose(space);
    H5Dclose(set);
    H5Fclose(file);
}

// A new storage retrieving the whole history of a store file, closing included.
template <typename Storage>
void history_retrieve(benchmark::State& state)
{
    const bench::scratch_folder folder;
    const std::string path = folder.file("history.h5");
    write_history<Storage>(path);
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { retrieve_with_storage<Storage>(path); }); },
        [&] { return bench::seconds_of([&] { retrieve_raw<Storage>(path); }); });
}
BENCHMARK_TEMPLATE(history_retrieve, ostrana::history_storage_json)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(history_retrieve, ostrana::history_storage_hdf5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Operations taken and flushed one at a time into a store file; the raw writer grows the set by
// one element, writes it and writes out the file, as a flush that reaches the disk must.
template <typename Storage>
double flush_each_with_storage(const std::string& path)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::create);
    Storage storage(store);
    return bench::seconds_of([&] {
        for (std::uint64_t n = 0; n < flushes; ++n)
        {
            storage.emplace_operation(operation(n));
            check(storage.flush_history(), "flush");
        }
    });
}

template <typename Storage>
double flush_each_raw(const std::string& path, const std::string& made_by_storage)
{
    // The same set as the storage makes: its type and chunks, in a file of the same format.
    const hid_t made = H5Fopen(made_by_storage.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t model = H5Dopen2(made, set_name<Storage>(), H5P_DEFAULT);
    const hid_t creation = H5Dget_create_plist(model);
    const hid_t stored = H5Dget_type(model);
    const hid_t access = H5Fget_access_plist(made);
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
    const hsize_t empty = 0;
    const hsize_t unlimited = H5S_UNLIMITED;
    const hid_t space = H5Screate_simple(1, &empty, &unlimited);
    const hid_t links = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(links, 1);
    const hid_t set = H5Dcreate2(file, set_name<Storage>(), stored, space, links, creation, H5P_DEFAULT);
    const hid_t type = std::is_same_v<Storage, ostrana::history_storage_json> ? text_type()
                                                                               : H5Tget_native_type(stored, H5T_DIR_ASCEND);
    std::vector<unsigned char> record(H5Tget_size(type));
    std::vector<std::string> texts(flushes);
    for (std::uint64_t n = 0; n < flushes; ++n)
        texts[n] = nlohmann::json(operation(n)).dump();
    const double seconds = bench::seconds_of([&] {
        for (hsize_t n = 0; n < flushes; ++n)
        {
            const hsize_t extent = n + 1;
            const hsize_t one = 1;
            H5Dset_extent(set, &extent);
            const hid_t target = H5Dget_space(set);
            H5Sselect_hyperslab(target, H5S_SELECT_SET, &n, nullptr, &one, nullptr);
            const hid_t memory = H5Screate_simple(1, &one, nullptr);
            // A record's texts all point at the operation's JSON text, about as long as its own.
            const char* text = texts[n].c_str();
            if constexpr (std::is_same_v<Storage, ostrana::history_storage_json>)
                std::memcpy(record.data(), &text, sizeof text);
            else
                for (int m = 0; m < H5Tget_nmembers(type); ++m)
                    if (H5Tget_member_class(type, static_cast<unsigned>(m)) == H5T_STRING)
                        std::memcpy(record.data() + H5Tget_member_offset(type, static_cast<unsigned>(m)), &text,
                                    sizeof text);
            check(H5Dwrite(set, type, memory, target, H5P_DEFAULT, record.data()) >= 0, "raw write");
            check(H5Fflush(file, H5F_SCOPE_LOCAL) >= 0, "raw flush");
            H5Sclose(memory);
            H5Sclose(target);
        }
    });
    H5Dclose(set);
    H5Sclose(space);
    for (const hid_t list : {links, creation, access})
        H5Pclose(list);
    H5Tclose(type);
    H5Tclose(stored);
    H5Dclose(model);
    H5Fclose(made);
    H5Fclose(file);
    return seconds;
}

template <typename Storage>
void history_flush_each(benchmark::State& state)
{
    const bench::scratch_folder folder;
    const std::string path = folder.file("history.h5");
    flush_each_with_storage<Storage>(path);
    const std::string model = folder.file("model.h5");
    std::filesystem::copy_file(path, model);
    bench::run_paired(
        state, [&] { return flush_each_with_storage<Storage>(path); },
        [&] { return flush_each_raw<Storage>(folder.file("raw.h5"), model); });
}
BENCHMARK_TEMPLATE(history_flush_each, ostrana::history_storage_json)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(history_flush_each, ostrana::history_storage_hdf5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
