// The file device's small copies, each guarded against the file being cut under its view, beside
// the same copies made straight into and out of a shared mapping of the same file. Exports write
// value by value (four bytes at a time), so the guard's cost per copy is what they pay.
#include "bench_support.h"

#include <pembrix/io_file.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr int64_t file_size = 16 << 20;

// A shared mapping of the file, written or read four bytes at a time, as the device would.
double direct_copies(const std::string& path, bool writing, int64_t count)
{
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (file == -1 || ::ftruncate(file, file_size) != 0)
        return 0.0;
    auto* view = static_cast<char*>(::mmap(nullptr, file_size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0));
    double seconds = 0.0;
    if (view != MAP_FAILED)
    {
        float value = 1.5f;
        seconds = bench::seconds_of([&] {
            for (int64_t at = 0; at + count <= file_size; at += count)
            {
                if (writing)
                    std::memcpy(view + at, &value, sizeof value);
                else
                    std::memcpy(&value, view + at, sizeof value);
                benchmark::DoNotOptimize(value);
            }
        });
        ::munmap(view, file_size);
    }
    ::close(file);
    return seconds;
}

double device_copies(const std::string& path, bool writing, int64_t count)
{
    pembrix::io_file file;
    file.open(path, writing ? pembrix::io_device::out : pembrix::io_device::in);
    float value = 1.5f;
    return bench::seconds_of([&] {
        for (int64_t at = 0; at + count <= file_size; at += count)
        {
            if (writing)
                file.write(reinterpret_cast<const char*>(&value), sizeof value);
            else
                file.read(reinterpret_cast<char*>(&value), sizeof value);
            benchmark::DoNotOptimize(value);
        }
    });
}

void small_copies(benchmark::State& state, bool writing)
{
    const bench::scratch_folder folder;
    const std::string device_path = folder.file("device.bin");
    const std::string direct_path = folder.file("direct.bin");
    constexpr int64_t step = sizeof(float);
    // Both files exist beforehand, whole: neither side pays for growth or first-touch blocks.
    direct_copies(device_path, true, step);
    direct_copies(direct_path, true, step);
    bench::run_paired(
        state, [&] { return device_copies(device_path, writing, step); },
        [&] { return direct_copies(direct_path, writing, step); });
    state.SetBytesProcessed(state.iterations() * file_size);
}

void io_file_four_byte_writes(benchmark::State& state)
{
    small_copies(state, true);
}

void io_file_four_byte_reads(benchmark::State& state)
{
    small_copies(state, false);
}

BENCHMARK(io_file_four_byte_writes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(io_file_four_byte_reads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
