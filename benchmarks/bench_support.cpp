// Plug-ins, scratch folders and child-process measurements of the benchmarks.
#include "bench_support.h"

#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>

#include <pembrix/logger_registry.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench {

double thread_cpu_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool load_plugin_once(const std::string& path)
{
    const auto& registry = ostrana::get_plugin_registry();
    // Paths are compared as plain text, so another spelling of the same file counts as not loaded.
    if (std::any_of(registry.begin(), registry.end(),
                    [&](const ostrana::plugin_registration& loaded) { return loaded.filename == path; }))
        return true;
    pembrix::set_default_log_level(pembrix::log_level::warning);
    // Kept to the end of the process: destroying a manager frees every loaded plug-in.
    static ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    // A failed load is not remembered: the next call with that path tries again.
    return manager.load(&handle, path);
}

namespace {

const char* plugin_named_by(const char* variable, const char* built)
{
    const char* other = std::getenv(variable);
    // A variable set to an empty text counts as unset and leaves the path given at build time.
    return other != nullptr && *other != '\0' ? other : built;
}

} // namespace

const char* signal_plugin()
{
    return plugin_named_by("OSTRANA_BENCH_SIGNAL_PLUGIN", SIGNAL_PLUGIN);
}

bool load_signal_plugin(benchmark::State& state, ostrana::plugin_manager& manager)
{
    ostrana::plugin_handle handle;
    if (manager.load(&handle, signal_plugin()))
        return true;
    state.SkipWithError("the signal plug-in did not load");
    return false;
}

const char* data_modifier_plugin()
{
    return plugin_named_by("OSTRANA_BENCH_DATA_MODIFIER_PLUGIN", DATA_MODIFIER_PLUGIN);
}

const char* classical_mechanics_plugin()
{
    return plugin_named_by("OSTRANA_BENCH_CLASSICAL_MECHANICS_PLUGIN", CLASSICAL_MECHANICS_PLUGIN);
}

scratch_folder::scratch_folder()
{
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() / ("ostrana-bench-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
}

scratch_folder::~scratch_folder()
{
    std::error_code ignored;
    // The overload taking an error code reports failures through it instead of throwing, which
    // would end the process if it left a destructor.
    std::filesystem::remove_all(path_, ignored);
}

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void forget_inherited_peak()
{
    // The temporary stream is flushed and closed at the end of this statement, so the request has
    // reached the kernel on return. It acts on the calling process, hence the call belongs inside
    // the child's work. If the file does not open, nothing is written and nothing thrown.
    std::ofstream("/proc/self/clear_refs") << "5";
}

child_figures run_in_child(double (*work)(void*), void* data)
{
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("no pipe for the child measurement");
    // The child works on a copy of the parent's memory: data is valid there, but what work changes
    // through it never reaches the parent. Only the returned seconds come back, through the pipe.
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("no child for the measurement");
    if (child == 0)
    {
        close(channel[0]);
        const double seconds = work(data);
        const bool sent = write(channel[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        // No destructors or exit handlers of the parent's objects run in the child.
        _exit(sent ? 0 : 1);
    }
    // While the parent held a write end, a child that died without reporting would leave the read
    // below waiting forever. With it closed, the read sees the end of the pipe and received
    // becomes false.
    close(channel[1]);
    child_figures figures;
    const bool received = read(channel[0], &figures.seconds, sizeof figures.seconds) ==
                          static_cast<ssize_t>(sizeof figures.seconds);
    close(channel[0]);
    int status = 0;
    rusage usage {};
    // The wait comes first in the condition, so the child is reaped and its usage filled in even
    // when no figure arrived.
    if (wait4(child, &status, 0, &usage) != child || !received || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child measurement failed");
    figures.peak_kib = usage.ru_maxrss;
    figures.minor_faults = usage.ru_minflt;
    return figures;
}

} // namespace bench
