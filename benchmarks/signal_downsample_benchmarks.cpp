// The signal plug-in's downsample callable through the host on an in-memory store: ten float32
// sets of three signals of a million samples at 1000 Hz kept at every second sample, each set read,
// rewritten and shrunk (the engine first asked whether it can shrink). Each iteration works on fresh
// sets, made outside the timing. Many small sets that look alike. And sets as other programs write
// them, chunked (1, 3, 65536) (768 KiB chunks) or as h5py chunks them, in a file, each run in a
// child process for its own peak memory.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/plugin_manager.h>

#include <benchmark/benchmark.h>

#include <hdf5.h>
#include <malloc.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t set_count = 10;
constexpr std::int64_t samples = 1'000'000;

const std::vector<float>& downsample_samples()
{
    static const std::vector<float> values = [] {
        std::vector<float> all(3 * samples);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<float>(std::sin(static_cast<double>(i) * 1e-3));
        return all;
    }();
    return values;
}

// Each iteration downsamples the sets that make(trial) puts below the group source of a new
// in-memory store, made outside the timing, to the rate of "Trial/Hint".
template <typename Make>
void downsample_fresh_sets(benchmark::State& state, const char* source, float hint_rate, Make&& make)
{
    ostrana::plugin_manager manager;
    if (!bench::load_signal_plugin(state, manager))
        return;
    const nlohmann::json configuration{{"callable_unit", "zandok.signal.apply-set-downsample"},
                                       {"SourceGroup", source},
                                       {"HintGroup", "Hint"}};
    for (auto _ : state)
    {
        ostrana::data_store store;
        ostrana::data_group trial = store.root().create_group("Trial");
        trial.create_group("Hint")
            .create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32)
            .write(hint_rate);
        make(trial);
        bool failed = false;
        state.SetIterationTime(
            bench::seconds_of([&] { failed = !ostrana::callable_builder().evaluate(trial, configuration); }));
        if (failed)
        {
            state.SkipWithError("the run failed");
            return;
        }
    }
}

void downsample_callable(benchmark::State& state)
{
    downsample_fresh_sets(state, "Analogs", 500.0f, [](ostrana::data_group& trial) {
        for (std::size_t s = 0; s < set_count; ++s)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Analogs/Channel%02zu", s);
            ostrana::data_set set = trial.create_set(name, ostrana::data_shape{3, 1, samples}, ostrana::dt_float32);
            set.select(set.shape(false), false).write(downsample_samples().data());
            set.create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32).write(1000.0f);
        }
    });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set_count * 3 * samples));
}

BENCHMARK(downsample_callable)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// range(0) float32 sets [1, 3, 100] at 100 Hz, all NaN (markers never seen: sets that look alike),
// in "Trial/Markers", downsampled to 50 Hz: each set checked, downsampled and let go.
void downsample_many_small_sets(benchmark::State& state)
{
    const std::vector<float> values(300, std::nanf(""));
    downsample_fresh_sets(state, "Markers", 50.0f, [&](ostrana::data_group& trial) {
        for (std::int64_t s = 0; s < state.range(0); ++s)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Markers/M%05lld", static_cast<long long>(s));
            ostrana::data_set set = trial.create_set(name, ostrana::data_shape{1, 3, 100}, ostrana::dt_float32);
            set.select(set.shape(false), false).write(values.data());
            set.create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32).write(100.0f);
        }
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(downsample_many_small_sets)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void write_float_attribute(hid_t object, const char* name, float value)
{
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(object, name, H5T_NATIVE_FLOAT, scalar, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attribute, H5T_NATIVE_FLOAT, &value);
    H5Aclose(attribute);
    H5Sclose(scalar);
}

// How the chunks of the sets made below are stored.
enum chunk_filter : std::int64_t
{
    plain = 0,
    gzip = 1,       // deflate at h5py's default level, 4
    fletcher32 = 2, // a checksum, as h5py's fletcher32=True
};

// The element type of the sets made below.
enum chunk_values : std::int64_t
{
    float32 = 0,
    int16 = 1, // as analog channels are often stored
};

// count sets [1, 3, length] of values at 1000 Hz in "Trial/Analogs" of a new file store, written
// with HDF5 alone as other programs write them into it: chunked (1, signals, samples), without a
// maximum along the samples, through filter; "Trial/Hint" at 500 Hz.
bool make_chunked_sets(const std::string& path, std::size_t count, hsize_t length, hsize_t signals, hsize_t samples,
                       chunk_filter filter, chunk_values values_type)
{
    if (!ostrana::data_store(path, ostrana::data_store::openmode::create))
        return false;
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (file < 0)
        return false;
    const hid_t trial = H5Gcreate2(file, "Trial", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t hint = H5Gcreate2(trial, "Hint", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    write_float_attribute(hint, "SampleRate", 500.0f);
    const hid_t analogs = H5Gcreate2(trial, "Analogs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t extents[] = {1, 3, length};
    const hsize_t maximum[] = {1, 3, H5S_UNLIMITED};
    const hsize_t chunk[] = {1, signals, samples};
    const hid_t space = H5Screate_simple(3, extents, maximum);
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(creation, 3, chunk);
    if (filter == chunk_filter::gzip)
        H5Pset_deflate(creation, 4);
    else if (filter == chunk_filter::fletcher32)
        H5Pset_fletcher32(creation);
    const hid_t type = values_type == chunk_values::int16 ? H5T_NATIVE_SHORT : H5T_NATIVE_FLOAT;
    std::vector<float> values(3 * length);
    bool made = true;
    for (std::size_t s = 0; s < count && made; ++s)
    {
        // Written as float32 either way: HDF5 converts them (int16: +/-30,000 at the peaks).
        const double scale = values_type == chunk_values::int16 ? 30'000.0 : 1.0;
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(scale * std::sin(1e-3 * static_cast<double>(i * (s + 1))));
        char name[32];
        std::snprintf(name, sizeof name, "Channel%04zu", s);
        const hid_t set = H5Dcreate2(analogs, name, type, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        made = set >= 0 && H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
        if (set >= 0)
        {
            write_float_attribute(set, "SampleRate", 1000.0f);
            H5Dclose(set);
        }
    }
    H5Pclose(creation);
    H5Sclose(space);
    H5Gclose(analogs);
    H5Gclose(hint);
    H5Gclose(trial);
    return H5Fclose(file) >= 0 && made;
}

// range(0) sets [1, 3, range(1)] of range(5) (chunk_values) chunked (1, range(2), range(3)) as
// other programs write them, through the filter range(4) (chunk_filter): (1, 3, 65536): 768 KiB
// chunks that each hold the three signals, in sets of 2.4 MB, 240 KB, 4 MB (read whole, the
// largest first chunks the checks would cache) or, 20 of them, 12 MB, read in slabs; 300 and 3,000
// sets of 60 KB (5-second markers, whose chunks outgrow them thirteen times: the checks kept one of
// each cached, and then every set open until its turn; the two peaks tell whether memory grows
// with the number of sets); gzip sets of 600 KB and 240 KB (the checks decompressed their first
// chunk, again decompressed at their turn); (1, 1, 6250) and (1, 1, 15625): h5py's automatic
// chunks, read signal by signal above 1 MiB; 1,000 sets of 72 KiB, one chunk a signal; sets of
// 48 MB, 12 MB and 24 MB each in one chunk with a checksum or compressed, larger than the store
// caches (read in slabs, such a chunk was read whole at each slab; read once, it was read again to
// write its kept samples and again to shrink), 48 MB sets in 12 MB chunks with a checksum, and one
// int16 set of 12 MB in one chunk with a checksum. Downsampled from 1000 to 500 Hz: each iteration
// a fresh copy of the file, made outside the timing, and the run in a child process (counters: the
// peak resident memory, the floor each child inherits of the benchmark process, and the child's
// minor page faults, all per run).
void downsample_chunked_sets(benchmark::State& state)
{
    ostrana::plugin_manager manager;
    if (!bench::load_signal_plugin(state, manager))
        return;
    const bench::scratch_folder folder;
    const std::string original = folder.file("chunked.h5");
    const std::string copy = folder.file("run.h5");
    // Made in a child, so that the runs inherit a heap that the making did not shape: glibc raises
    // its threshold for taking memory from the system to the largest block given back (here the
    // values written and HDF5's chunk buffers), which a program that only downsamples starts
    // without.
    auto make = [&] {
        return make_chunked_sets(original, static_cast<std::size_t>(state.range(0)),
                                 static_cast<hsize_t>(state.range(1)), static_cast<hsize_t>(state.range(2)),
                                 static_cast<hsize_t>(state.range(3)), static_cast<chunk_filter>(state.range(4)),
                                 static_cast<chunk_values>(state.range(5)))
                   ? 0.0
                   : -1.0;
    };
    if (bench::run_in_child(make).seconds < 0.0)
    {
        state.SkipWithError("the sets could not be made");
        return;
    }
    const nlohmann::json configuration{{"callable_unit", "zandok.signal.apply-set-downsample"},
                                       {"SourceGroup", "Analogs"},
                                       {"HintGroup", "Hint"}};
    long peak_kib = 0;
    long floor_kib = 0;
    double faults = 0.0;
    for (auto _ : state)
    {
        std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing);
        malloc_trim(0);
        floor_kib = std::max(floor_kib, bench::resident_kib());
        auto work = [&] {
            bench::forget_inherited_peak();
            ostrana::data_store store(copy, ostrana::data_store::openmode::read_write);
            ostrana::data_group trial = store.root().retrieve_group("Trial");
            bool done = false;
            const double seconds = bench::seconds_of(
                [&] { done = static_cast<bool>(ostrana::callable_builder().evaluate(trial, configuration)); });
            return done ? seconds : -1.0;
        };
        const bench::child_figures figures = bench::run_in_child(work);
        if (figures.seconds < 0.0)
        {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(figures.seconds);
        peak_kib = std::max(peak_kib, figures.peak_kib);
        faults += static_cast<double>(figures.minor_faults);
    }
    state.counters["peak_rss_mib"] = static_cast<double>(peak_kib) / 1024.0;
    state.counters["floor_rss_mib"] = static_cast<double>(floor_kib) / 1024.0;
    state.counters["minor_faults"] = faults / static_cast<double>(state.iterations());
}

BENCHMARK(downsample_chunked_sets)
    ->Args({100, 200'000, 3, 65'536, chunk_filter::plain, chunk_values::float32})
    ->Args({1'000, 20'000, 3, 65'536, chunk_filter::plain, chunk_values::float32})
    ->Args({20, 1'000'000, 3, 65'536, chunk_filter::plain, chunk_values::float32})
    ->Args({50, 349'525, 3, 65'536, chunk_filter::plain, chunk_values::float32})
    ->Args({300, 5'000, 3, 65'536, chunk_filter::plain, chunk_values::float32})
    ->Args({3'000, 5'000, 3, 65'536, chunk_filter::plain, chunk_values::float32})
    ->Args({300, 50'000, 3, 65'536, chunk_filter::gzip, chunk_values::float32})
    ->Args({600, 20'000, 3, 65'536, chunk_filter::gzip, chunk_values::float32})
    ->Args({100, 200'000, 1, 6'250, chunk_filter::plain, chunk_values::float32})
    ->Args({10, 2'000'000, 1, 15'625, chunk_filter::plain, chunk_values::float32})
    ->Args({1'000, 6'000, 1, 6'000, chunk_filter::plain, chunk_values::float32})
    ->Args({2, 4'000'000, 3, 4'000'000, chunk_filter::fletcher32, chunk_values::float32})
    ->Args({10, 1'000'000, 3, 1'000'000, chunk_filter::fletcher32, chunk_values::float32})
    ->Args({2, 4'000'000, 3, 1'000'000, chunk_filter::fletcher32, chunk_values::float32})
    ->Args({1, 2'000'000, 3, 2'000'000, chunk_filter::gzip, chunk_values::float32})
    ->Args({1, 2'000'000, 3, 2'000'000, chunk_filter::fletcher32, chunk_values::int16})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
