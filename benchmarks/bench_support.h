// What the benchmarks share: a figure of the system timed beside its baseline in the same run
// (alternating which goes first, so that machine load hits both alike), a scratch folder, and
// the peak memory of a piece of work run in a child process.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace bench {

using clock = std::chrono::steady_clock;

// Seconds spent in work().
template <typename Work>
double seconds_of(Work&& work)
{
    const auto start = clock::now();
    work();
    return std::chrono::duration<double>(clock::now() - start).count();
}

// Runs the benchmark loop with project() and baseline() once per iteration, each returning the
// seconds it wants counted (so that each can leave its own setup out). The iteration time is the
// project's; the counters give the baseline's mean time in microseconds and the ratio of the
// totals. Register the benchmark with UseManualTime().
template <typename Project, typename Baseline>
void run_paired(benchmark::State& state, Project&& project, Baseline&& baseline)
{
    double project_total = 0.0;
    double baseline_total = 0.0;
    bool baseline_first = false;
    for (auto _ : state)
    {
        double project_seconds = 0.0;
        if (baseline_first)
        {
            baseline_total += baseline();
            project_seconds = project();
        }
        else
        {
            project_seconds = project();
            baseline_total += baseline();
        }
        baseline_first = !baseline_first;
        project_total += project_seconds;
        state.SetIterationTime(project_seconds);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["baseline_us"] = baseline_total / iterations * 1e6;
    state.counters["ratio"] = baseline_total > 0.0 ? project_total / baseline_total : 0.0;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class scratch_folder
{
public:
    scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder();

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct child_figures
{
    double seconds = 0.0;
    // Peak resident set of the child, in kibibytes.
    long peak_kib = 0;
};

// Runs work(data) in a forked child and returns the seconds it reported and the child's peak
// resident set, so that each measurement's memory is its own and not the process's high mark.
// Throws std::runtime_error when the child cannot be made or does not report.
child_figures run_in_child(double (*work)(void*), void* data);

// The same for any callable returning the seconds to report.
template <typename Work>
child_figures run_in_child(Work& work)
{
    return run_in_child([](void* data) { return (*static_cast<Work*>(data))(); }, &work);
}

} // namespace bench
