// Identifiers: the cost of a draw, of a thread's or forked child's first draw (which seeds its
// engine), and how often first draws repeat across many threads or children (the counter
// "repeats"; random version-4 identifiers repeat about once in 10^26 such draws; the 100,000
// children take minutes). module_path: a call from a library loaded by a relative name, and from
// one loaded by its absolute name, with the mappings of a small process and with 20,000 more.
#include "bench_support.h"

#include <pembrix/uuid.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using id_bytes = std::array<std::uint8_t, 16>;

std::size_t repeats_among(std::vector<id_bytes>& drawn)
{
    std::sort(drawn.begin(), drawn.end());
    std::size_t repeats = 0;
    for (std::size_t i = 1; i < drawn.size(); ++i)
        repeats += drawn[i] == drawn[i - 1] ? 1 : 0;
    return repeats;
}

void uuid_draw(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(pembrix::uuid());
}
BENCHMARK(uuid_draw);

// state.range(0) threads, eight at a time, each drawing its first identifier.
void uuid_first_draw_per_thread(benchmark::State& state)
{
    const auto threads = static_cast<std::size_t>(state.range(0));
    std::size_t repeats = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = bench::clock::now();
        std::vector<id_bytes> drawn(threads);
        for (std::size_t start = 0; start < threads; start += 8)
        {
            std::vector<std::thread> running;
            for (std::size_t i = start; i < std::min(start + 8, threads); ++i)
                running.emplace_back([&drawn, i] { drawn[i] = pembrix::uuid().bytes; });
            for (auto& thread : running)
                thread.join();
        }
        seconds += std::chrono::duration<double>(bench::clock::now() - start).count();
        repeats += repeats_among(drawn);
    }
    state.counters["repeats"] = static_cast<double>(repeats);
    state.counters["per_thread_us"] = seconds / static_cast<double>(threads * state.iterations()) * 1e6;
}
BENCHMARK(uuid_first_draw_per_thread)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// state.range(0) children forked from a thread that has drawn, each drawing one identifier.
void uuid_first_draw_per_forked_child(benchmark::State& state)
{
    const auto children = static_cast<std::size_t>(state.range(0));
    std::size_t repeats = 0;
    benchmark::DoNotOptimize(pembrix::uuid());
    for (auto _ : state)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("no pipe");
        std::vector<id_bytes> drawn;
        drawn.reserve(children);
        for (std::size_t i = 0; i < children; ++i)
        {
            const pid_t child = ::fork();
            if (child == 0)
            {
                const pembrix::uuid id;
                _exit(::write(ends[1], id.bytes.data(), id.bytes.size()) == 16 ? 0 : 1);
            }
            if (child < 0)
                throw std::runtime_error("no child");
            id_bytes bytes{};
            if (::read(ends[0], bytes.data(), bytes.size()) == 16)
                drawn.push_back(bytes);
            ::waitpid(child, nullptr, 0);
        }
        ::close(ends[0]);
        ::close(ends[1]);
        repeats += repeats_among(drawn);
    }
    state.counters["repeats"] = static_cast<double>(repeats);
}
BENCHMARK(uuid_first_draw_per_forked_child)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// state.range(0) more mappings of the process: pages of alternating protection, so that the
// kernel cannot merge them.
class extra_mappings
{
public:
    explicit extra_mappings(std::size_t count) : size_(count * page())
    {
        if (count == 0)
            return;
        base_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base_ == MAP_FAILED)
            throw std::runtime_error("no mapping");
        for (std::size_t i = 1; i < count; i += 2)
            ::mprotect(static_cast<char*>(base_) + i * page(), page(), PROT_READ | PROT_WRITE);
    }
    extra_mappings(const extra_mappings&) = delete;
    extra_mappings& operator=(const extra_mappings&) = delete;
    ~extra_mappings()
    {
        if (base_ != nullptr && base_ != MAP_FAILED)
            ::munmap(base_, size_);
    }

private:
    static std::size_t page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
    std::size_t size_;
    void* base_ = nullptr;
};

// A copy of the library loaded by a relative name (from the folder it is in) or by its absolute
// name, asked for its module path with state.range(0) more mappings in the process.
void time_module_path(benchmark::State& state, bool relative)
{
    const bench::scratch_folder folder;
    const std::filesystem::path copy = folder.file("caller.so");
    std::filesystem::copy_file(MODULE_PATH_CALLER, copy);
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(copy.parent_path());
    void* library = ::dlopen(relative ? "./caller.so" : copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::current_path(home);
    if (library == nullptr)
    {
        state.SkipWithError(::dlerror());
        return;
    }
    auto* ask = reinterpret_cast<void (*)(std::filesystem::path*)>(::dlsym(library, "module_path_of_caller"));
    const extra_mappings mapped(static_cast<std::size_t>(state.range(0)));
    std::filesystem::path where;
    for (auto _ : state)
    {
        ask(&where);
        benchmark::DoNotOptimize(where);
    }
    if (where != copy)
        state.SkipWithError(("named " + where.string()).c_str());
    ::dlclose(library);
}

void module_path_of_relatively_loaded_library(benchmark::State& state)
{
    time_module_path(state, true);
}
BENCHMARK(module_path_of_relatively_loaded_library)->Arg(0)->Arg(20'000)->Unit(benchmark::kMicrosecond);

void module_path_of_library_loaded_by_absolute_name(benchmark::State& state)
{
    time_module_path(state, false);
}
BENCHMARK(module_path_of_library_loaded_by_absolute_name)->Arg(0)->Arg(20'000)->Unit(benchmark::kMicrosecond);

} // namespace
