// Import of a large C3D file through the C3D plug-in (path given at build time as C3D_PLUGIN):
// a synthetic Intel floating-point file of 1300 points x 17000 frames (about 354 MB), read once
// as plain bytes from the page cache (the baseline), once through the file device every import
// reads (a memory mapping: each page of it touched once), then imported into a store in an HDF5
// file and into a store in memory. Each reports bytes per second of the C3D file and the process's peak
// resident memory (getrusage) over the file size; the peak is the process's high-water mark, so
// the benchmarks run in that order, from the least memory to the most.
#include "bench_support.h"

#include <ostrana/data_importer.h>
#include <ostrana/data_store.h>
#include <ostrana/logger.h>

#include <pembrix/io_file.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t points = 1300;
constexpr std::uint32_t frames = 17000;
constexpr std::size_t block = 512;

// A folder of the process's own, removed with the file and stores in it when the process ends.
std::filesystem::path folder()
{
    struct temporary
    {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("ostrana-c3d-benchmark-" + std::to_string(::getpid()));
        temporary() { std::filesystem::create_directories(path); }
        ~temporary()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const temporary made;
    return made.path;
}

// Little-endian (Intel) fields.
void put16(std::vector<char>& out, std::size_t at, std::uint16_t v)
{
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void append(std::vector<char>& out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// One parameter record; answers where its link to the next record lies.
std::size_t parameter(std::vector<char>& out, std::int8_t group, const std::string& name, std::int8_t type,
               const std::vector<std::uint8_t>& dims, const void* values, std::size_t size)
{
    out.push_back(static_cast<char>(name.size()));
    out.push_back(static_cast<char>(group));
    append(out, name.data(), name.size());
    const std::size_t link = out.size();
    out.resize(out.size() + 2);
    out.push_back(static_cast<char>(type));
    out.push_back(static_cast<char>(dims.size()));
    append(out, dims.data(), dims.size());
    append(out, values, size);
    out.push_back(0); // no description
    put16(out, link, static_cast<std::uint16_t>(out.size() - link));
    return link;
}

void group(std::vector<char>& out, std::int8_t id, const std::string& name)
{
    out.push_back(static_cast<char>(name.size()));
    out.push_back(static_cast<char>(-id));
    append(out, name.data(), name.size());
    const std::size_t link = out.size();
    out.resize(out.size() + 2);
    out.push_back(0);
    put16(out, link, static_cast<std::uint16_t>(out.size() - link));
}

// The file, made once per run of the benchmarks.
const std::filesystem::path& big_file()
{
    static const std::filesystem::path path = [] {
        const auto p = folder() / "points.c3d";
        std::vector<char> head(block, 0);
        std::vector<char> params{1, 0x50, 0, 84};
        group(params, 1, "POINT");
        group(params, 2, "ANALOG");
        const std::int16_t used = points;
        const float scale = -0.01F, rate = 100;
        const std::int16_t no_analogs = 0;
        parameter(params, 1, "USED", 2, {}, &used, 2);
        parameter(params, 1, "SCALE", 4, {}, &scale, 4);
        parameter(params, 1, "RATE", 4, {}, &rate, 4);
        for (std::uint32_t first = 0, part = 1; first < points; first += 255, ++part)
        {
            std::string labels;
            const std::uint32_t n = std::min<std::uint32_t>(255, points - first);
            for (std::uint32_t i = 0; i < n; ++i)
            {
                char label[9];
                std::snprintf(label, sizeof label, "M%07u", first + i);
                labels.append(label, 8);
            }
            parameter(params, 1, part == 1 ? "LABELS" : "LABELS" + std::to_string(part), -1,
                      {8, static_cast<std::uint8_t>(n)}, labels.data(), labels.size());
        }
        put16(params, parameter(params, 2, "USED", 2, {}, &no_analogs, 2), 0); // the last record
        const std::size_t parameter_blocks = (params.size() + block - 1) / block;
        params.resize(parameter_blocks * block, 0);
        params[2] = static_cast<char>(parameter_blocks);

        head[0] = 2;
        head[1] = 0x50;
        put16(head, 2, points);
        put16(head, 6, 1);
        put16(head, 8, static_cast<std::uint16_t>(frames)); // the trial parameters are not needed below 65536
        std::memcpy(&head[12], &scale, 4);
        put16(head, 16, static_cast<std::uint16_t>(2 + parameter_blocks));
        std::memcpy(&head[20], &rate, 4);

        std::ofstream out(p, std::ios::binary);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        out.write(params.data(), static_cast<std::streamsize>(params.size()));
        std::vector<float> frame(4 * points);
        for (std::uint32_t f = 0; f < frames; ++f)
        {
            for (std::uint32_t i = 0; i < points; ++i)
            {
                frame[4 * i] = static_cast<float>(i) + 0.001F * static_cast<float>(f);
                frame[4 * i + 1] = static_cast<float>(f);
                frame[4 * i + 2] = -static_cast<float>(i);
                frame[4 * i + 3] = (f + i) % 97 == 0 ? -1.0F : 1.0F;
            }
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size() * 4));
        }
        return p;
    }();
    return path;
}

double file_size()
{
    return static_cast<double>(std::filesystem::file_size(big_file()));
}

double peak_resident_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

void report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file_size()));
    state.counters["peak_MB"] = peak_resident_bytes() / 1e6;
    state.counters["peak_over_file"] = peak_resident_bytes() / file_size();
}

// Loads the plug-in once for the process.
void load_plugin()
{
    if (!bench::load_plugin_once(C3D_PLUGIN))
        std::fprintf(stderr, "cannot load %s\n", C3D_PLUGIN);
}

// The bytes of the file read from the page cache, 1 MB at a time.
void c3d_file_read_from_page_cache(benchmark::State& state)
{
    std::vector<char> buffer(1 << 20);
    for (auto _ : state)
    {
        std::FILE* f = std::fopen(big_file().c_str(), "rb");
        std::size_t total = 0;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
            total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    report(state);
}

// What any reader of the file device pays before it decodes a byte: the mapping's pages.
void c3d_file_pages_through_the_file_device(benchmark::State& state)
{
    for (auto _ : state)
    {
        pembrix::io_file file;
        file.open(big_file(), pembrix::io_device::in);
        const char* data = file.data();
        std::uint64_t sum = 0;
        for (std::int64_t i = 0; i < file.size(); i += 4096)
            sum += static_cast<unsigned char>(data[i]);
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

void import_into(benchmark::State& state, bool in_memory)
{
    load_plugin();
    for (auto _ : state)
    {
        const auto store_path = folder() / "store.h5";
        ostrana::data_store store = in_memory ? ostrana::data_store()
                                              : ostrana::data_store(store_path.string(), ostrana::data_store::openmode::create);
        pembrix::io_file file;
        file.open(big_file(), pembrix::io_device::in);
        const pembrix::status status = ostrana::data_importer(&file).read(store.root());
        if (!status)
            state.SkipWithError(status.message(" - ").c_str());
    }
    report(state);
}

void c3d_import_into_a_store_file(benchmark::State& state)
{
    import_into(state, false);
}

void c3d_import_into_a_store_in_memory(benchmark::State& state)
{
    import_into(state, true);
}

BENCHMARK(c3d_file_read_from_page_cache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(c3d_file_pages_through_the_file_device)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(c3d_import_into_a_store_file)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(c3d_import_into_a_store_in_memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
