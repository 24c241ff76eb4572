// What the benchmarks share: a figure of the system timed beside its baseline in the same run
// (alternating which goes first, so that machine load hits both alike), plug-ins loaded once, a
// scratch folder, and the peak memory of a piece of work run in a child process.
#pragma once

#include <ostrana/plugin_manager.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace bench {

using clock = std::chrono::steady_clock;

// The calling thread's processor time in seconds. On a shared machine the wall time of a short
// piece of work swings with the load; its processor time much less.
double thread_cpu_seconds();

// Processor time that seconds_of has measured on this thread since the last reset.
inline thread_local double measured_cpu_seconds = 0.0;

// Seconds spent in work() (wall time); its processor time is added to measured_cpu_seconds.
template <typename Work>
double seconds_of(Work&& work)
{
    const double cpu_start = thread_cpu_seconds();
    const auto start = clock::now();
    work();
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    measured_cpu_seconds += thread_cpu_seconds() - cpu_start;
    return seconds;
}

// Runs the benchmark loop with project() and baseline() once per iteration, each returning the
// seconds it wants counted (so that each can leave its own setup out). The iteration time is the
// project's; the counters give the baseline's mean time in microseconds and the ratio of the
// totals, and, for work timed with seconds_of on this thread, the ratio of processor times.
// Register the benchmark with UseManualTime().
template <typename Project, typename Baseline>
void run_paired(benchmark::State& state, Project&& project, Baseline&& baseline)
{
    double project_total = 0.0;
    double baseline_total = 0.0;
    double project_cpu = 0.0;
    double baseline_cpu = 0.0;
    // Each side's wall seconds, with the processor time seconds_of measured meanwhile.
    const auto timed = [](auto& side, double& cpu) {
        measured_cpu_seconds = 0.0;
        const double seconds = side();
        cpu += measured_cpu_seconds;
        return seconds;
    };
    bool baseline_first = false;
    for (auto _ : state)
    {
        double project_seconds = 0.0;
        if (baseline_first)
        {
            baseline_total += timed(baseline, baseline_cpu);
            project_seconds = timed(project, project_cpu);
        }
        else
        {
            project_seconds = timed(project, project_cpu);
            baseline_total += timed(baseline, baseline_cpu);
        }
        baseline_first = !baseline_first;
        project_total += project_seconds;
        state.SetIterationTime(project_seconds);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["baseline_us"] = baseline_total / iterations * 1e6;
    state.counters["ratio"] = baseline_total > 0.0 ? project_total / baseline_total : 0.0;
    // Work done in child processes leaves no processor time here.
    if (project_cpu > 0.0 && baseline_cpu > 0.0)
        state.counters["cpu_ratio"] = project_cpu / baseline_cpu;
}

// Loads the plug-in at path for the rest of the process unless the registry holds it already (a
// second copy would make every lookup of its callables fail); false when it cannot be loaded.
// Log streams are set to warnings first, so that no benchmark pays for trace lines.
bool load_plugin_once(const std::string& path);

// The signal plug-in the benchmarks load: the one built beside them, or another build of it named
// by OSTRANA_BENCH_SIGNAL_PLUGIN, to time an earlier version with the same host, on the same
// machine in the same state.
const char* signal_plugin();
// Loads that signal plug-in for one benchmark, loaded while manager lives (a copy kept loaded
// would make the filter benchmarks' copies a second one); false, with the benchmark skipped, when
// it cannot be loaded.
bool load_signal_plugin(benchmark::State& state, ostrana::plugin_manager& manager);

// The same for the data modifier plug-in (OSTRANA_BENCH_DATA_MODIFIER_PLUGIN).
const char* data_modifier_plugin();
// The same for the classical mechanics plug-in (OSTRANA_BENCH_CLASSICAL_MECHANICS_PLUGIN).
const char* classical_mechanics_plugin();

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class scratch_folder
{
public:
    scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder();

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct child_figures
{
    double seconds = 0.0;
    // Peak resident set of the child, in kibibytes.
    long peak_kib = 0;
    // Pages the child touched for the first time (memory taken from the system, or taken again
    // after it was given back).
    long minor_faults = 0;
};

// A forked child starts with the resident memory of the benchmark process (what earlier
// benchmarks left in its heap) as its peak. The heap's free memory is handed back before the fork,
// what stays resident is reported beside the peaks (each child's floor), and the child brings its
// peak down to it, so that peak minus floor is the run's own. Where /proc cannot be read or
// written, the floor reads 0 and the peak keeps what was inherited (the same for both runs).
long resident_kib();
void forget_inherited_peak();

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
