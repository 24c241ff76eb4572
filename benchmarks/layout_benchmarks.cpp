// Laying out an imported acquisition as the Python module keeps it (qvt::lay_out_imported_acquisition:
// every point and analog channel split into a set of its own, the point descriptions, rotations
// and events), for files of many channels: a C3D header that claims half the channels as points
// and half as analog channels, and one frame. layout_channels times it beside the raw HDF5 C API
// making the same channel sets (same chunking, fill value, format bounds, chunk index nodes and
// metadata cache as a store's) with as many attributes in a new in-memory file; layout_growth
// times one acquisition of 10,000 channels beside ten of 1,000, so its ratio is how much the cost
// of a channel grows with the channel count (1 when it does not). The imports are left out of the
// figures.
#include "bench_support.h"

#include "reading.h"

#include <ostrana/data_group.h>
#include <ostrana/data_importer.h>
#include <ostrana/data_store.h>

#include <pembrix/io_file.h>

#include <hdf5.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t block = 512;

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

void put16(std::vector<char>& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

// A header block (Intel, floating point, 100 Hz, frame 1 only), an empty parameter block and one
// frame of zeros: the channels take the names the C3D plug-in gives unnamed channels.
void write_header_only_file(const std::string& path, std::uint16_t points, std::uint16_t analogs)
{
    const std::size_t frame_bytes = sizeof(float) * (4 * std::size_t{points} + analogs);
    std::vector<char> bytes(2 * block + (frame_bytes + block - 1) / block * block, 0);
    bytes[0] = 2;
    bytes[1] = 0x50;
    put16(bytes, 2, points);
    put16(bytes, 4, analogs); // analog samples per frame, one per channel
    put16(bytes, 6, 1);
    put16(bytes, 8, 1);
    put16(bytes, 16, 3); // the data section starts at the third block
    put16(bytes, 18, 1); // analog samples per point frame
    const float scale = -1.0F;
    const float rate = 100.0F;
    std::memcpy(&bytes[12], &scale, sizeof scale);
    std::memcpy(&bytes[20], &rate, sizeof rate);
    const std::array<char, 4> parameter_block = {1, 0x50, 1, 84};
    std::memcpy(&bytes[block], parameter_block.data(), parameter_block.size());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "the C3D file could not be written");
}

ostrana::data_store imported(const std::string& path)
{
    ostrana::data_store store;
    pembrix::io_file file;
    file.open(path, pembrix::io_device::in);
    check(static_cast<bool>(ostrana::data_importer(&file).read(store.root())), "the C3D file was not imported");
    return store;
}

// Files of channels / 2 points and channels / 2 analog channels, made once per run.
class acquisition_files
{
public:
    std::string of(std::int64_t channels) const
    {
        const std::string path = folder_.file("channels-" + std::to_string(channels) + ".c3d");
        if (!std::ifstream(path))
            write_header_only_file(path, static_cast<std::uint16_t>(channels / 2),
                                   static_cast<std::uint16_t>(channels - channels / 2));
        return path;
    }

private:
    bench::scratch_folder folder_;
};

const acquisition_files& files()
{
    static const acquisition_files made;
    return made;
}

// Seconds the layout of a freshly imported acquisition takes; the sets it made are counted.
double layout_seconds(const std::string& path, std::int64_t expected_sets)
{
    ostrana::data_store store = imported(path);
    const double seconds = bench::seconds_of([&] { qvt::lay_out_imported_acquisition(store); });
    const ostrana::data_group data = store.root().retrieve_group("Format/Data");
    const auto made = data.retrieve_group("Markers").list_set_children_name().size() +
                      data.retrieve_group("AnalogsExport").list_set_children_name().size();
    check(static_cast<std::int64_t>(made) == expected_sets, "the layout did not make one set per channel");
    return seconds;
}

// The chunk of a channel set of each group as the store makes it, read back from a dump.
struct channel_chunks
{
    std::array<hsize_t, 3> point{};
    std::array<hsize_t, 3> analog{};
};

channel_chunks chunks_of_the_layout()
{
    ostrana::data_store store = imported(files().of(2));
    qvt::lay_out_imported_acquisition(store);
    const bench::scratch_folder folder;
    const std::string dumped = folder.file("layout.h5");
    check(store.dump(dumped), "the laid out store could not be dumped");
    channel_chunks chunks;
    const hid_t file = H5Fopen(dumped.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    check(file >= 0, "the dump could not be opened");
    for (auto [path, chunk] : {std::pair{"Format/Data/Markers/uname*1", &chunks.point},
                               std::pair{"Format/Data/AnalogsExport/uname*1", &chunks.analog}})
    {
        const hid_t set = H5Dopen2(file, path, H5P_DEFAULT);
        const hid_t creation = H5Dget_create_plist(set);
        check(H5Pget_chunk(creation, 3, chunk->data()) == 3, "the chunk of a channel set");
        H5Pclose(creation);
        H5Dclose(set);
    }
    H5Fclose(file);
    return chunks;
}

// What a channel set carries after the layout: scalar attributes of these kinds.
struct attribute_kinds
{
    int reals = 0;
    int integers = 0;
    int texts = 0;
};

// Point channels: SampleRate, StartTime; RelativeSetIndex; DisplayName, Unit, MetricType, Label,
// Description. Analog channels add Gain, Scale and Offset.
constexpr attribute_kinds point_attributes = {2, 1, 5};
constexpr attribute_kinds analog_attributes = {4, 2, 5};

void raw_channel_sets(hid_t file, const char* group_path, std::int64_t count, hsize_t components,
                      const std::array<hsize_t, 3>& chunk, const attribute_kinds& kinds)
{
    const hid_t group = H5Gcreate2(file, group_path, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const std::array<hsize_t, 3> extents = {components, 1, 1};
    const std::vector<float> frame(components, 0.0F);
    const std::array<hsize_t, 3> unlimited = {H5S_UNLIMITED, H5S_UNLIMITED, H5S_UNLIMITED};
    const hid_t space = H5Screate_simple(3, extents.data(), unlimited.data());
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(creation, 3, chunk.data());
    const float fill = -std::numeric_limits<float>::quiet_NaN();
    H5Pset_fill_value(creation, H5T_NATIVE_FLOAT, &fill);
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const hid_t text = H5Tcopy(H5T_C_S1);
    H5Tset_size(text, H5T_VARIABLE);
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::string name = "uname*" + std::to_string(i + 1);
        const hid_t set =
            H5Dcreate2(group, name.c_str(), H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        check(set >= 0 && H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, frame.data()) >= 0,
              "raw channel set");
        int attribute = 0;
        const auto add = [&](hid_t type, const void* value) {
            const std::string attribute_name = "Attribute" + std::to_string(attribute++);
            const hid_t made = H5Acreate2(set, attribute_name.c_str(), type, scalar, H5P_DEFAULT, H5P_DEFAULT);
            check(made >= 0 && H5Awrite(made, type, value) >= 0, "raw attribute");
            H5Aclose(made);
        };
        const double real = 100.0;
        const std::uint64_t index = static_cast<std::uint64_t>(i);
        const char* value = name.c_str();
        for (int k = 0; k < kinds.reals; ++k)
            add(H5T_NATIVE_DOUBLE, &real);
        for (int k = 0; k < kinds.integers; ++k)
            add(H5T_NATIVE_UINT64, &index);
        for (int k = 0; k < kinds.texts; ++k)
            add(text, &value);
        H5Dclose(set);
    }
    H5Tclose(text);
    H5Sclose(scalar);
    H5Pclose(creation);
    H5Sclose(space);
    H5Gclose(group);
}

// What an in-memory store sets for its file beyond the library's defaults, read from one: the
// node size of chunk indexes and the size of the metadata cache.
struct memory_file_settings
{
    unsigned chunk_index_k = 0;
    std::size_t cache_min = 0;
    std::size_t cache_max = 0;
};

memory_file_settings settings_of_a_store()
{
    ostrana::data_store store;
    const hid_t file = H5Iget_file_id(static_cast<hid_t>(store.root().id()));
    check(file >= 0, "the file of an in-memory store");
    memory_file_settings settings;
    const hid_t creation = H5Fget_create_plist(file);
    check(H5Pget_istore_k(creation, &settings.chunk_index_k) >= 0, "the chunk index node size of a store");
    H5Pclose(creation);
    H5AC_cache_config_t cache{};
    cache.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    check(H5Fget_mdc_config(file, &cache) >= 0, "the metadata cache of a store");
    settings.cache_min = cache.min_size;
    settings.cache_max = cache.max_size;
    H5Fclose(file);
    return settings;
}

// A new in-memory file with the store's format bounds and settings.
hid_t raw_memory_file(const std::string& name)
{
    static const memory_file_settings settings = settings_of_a_store();
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_libver_bounds(access, H5F_LIBVER_V18, H5F_LIBVER_LATEST);
    H5Pset_fapl_core(access, 65536, 0);
    H5AC_cache_config_t cache{};
    cache.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    H5Pget_mdc_config(access, &cache);
    cache.set_initial_size = true;
    cache.initial_size = settings.cache_max;
    cache.min_size = settings.cache_min;
    cache.max_size = settings.cache_max;
    check(H5Pset_mdc_config(access, &cache) >= 0, "the metadata cache of the raw file");
    const hid_t creation = H5Pcreate(H5P_FILE_CREATE);
    H5Pset_istore_k(creation, settings.chunk_index_k);
    const hid_t file = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, creation, access);
    H5Pclose(creation);
    H5Pclose(access);
    return file;
}

double raw_layout_seconds(std::int64_t channels, const channel_chunks& chunks)
{
    const hid_t file = raw_memory_file("raw-layout-" + std::to_string(channels));
    check(file >= 0, "raw in-memory file");
    const double seconds = bench::seconds_of([&] {
        raw_channel_sets(file, "Markers", channels / 2, 3, chunks.point, point_attributes);
        raw_channel_sets(file, "AnalogsExport", channels - channels / 2, 1, chunks.analog, analog_attributes);
    });
    H5Fclose(file);
    return seconds;
}

// An acquisition of N channels (N / 2 points, N / 2 analog channels); counter: microseconds per
// channel of the layout.
void layout_channels(benchmark::State& state)
{
    if (!bench::load_plugin_once(C3D_PLUGIN) || !bench::load_plugin_once(bench::data_modifier_plugin()))
    {
        state.SkipWithError("the C3D or data modifier plug-in did not load");
        return;
    }
    const std::int64_t channels = state.range(0);
    const std::string path = files().of(channels);
    const channel_chunks chunks = chunks_of_the_layout();
    double project_total = 0.0;
    bench::run_paired(
        state,
        [&] {
            const double seconds = layout_seconds(path, channels);
            project_total += seconds;
            return seconds;
        },
        [&] { return raw_layout_seconds(channels, chunks); });
    state.counters["per_channel_us"] =
        project_total / static_cast<double>(state.iterations()) / static_cast<double>(channels) * 1e6;
}
BENCHMARK(layout_channels)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// One acquisition of 10,000 channels (the figure) against ten of 1,000 (the baseline).
void layout_growth(benchmark::State& state)
{
    if (!bench::load_plugin_once(C3D_PLUGIN) || !bench::load_plugin_once(bench::data_modifier_plugin()))
    {
        state.SkipWithError("the C3D or data modifier plug-in did not load");
        return;
    }
    const std::string large = files().of(10'000);
    const std::string small = files().of(1'000);
    bench::run_paired(
        state, [&] { return layout_seconds(large, 10'000); },
        [&] {
            double seconds = 0.0;
            for (int i = 0; i < 10; ++i)
                seconds += layout_seconds(small, 1'000);
            return seconds;
        });
}
BENCHMARK(layout_growth)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
