// Choosing and batching the sets of the signal plug-in's Butterworth callable through the host.
// Many sets that look alike (all NaN, one shape: markers never seen), beside as many sets that
// differ in their middle value, in-memory; and float32 sets of a million samples in a file store,
// 50 with a set of references to 100 values of the first and 100 each with such a slice of its
// own, beside the same sets without them, each run in a child process for its own peak memory.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/plugin_manager.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

const nlohmann::json filtering{{"callable_unit", "zandok.signal.apply-set-butterworth"},
                               {"SourceGroup", "Markers"},
                               {"CutoffFrequency", 6.0},
                               {"Order", 4}};

void write_rate(ostrana::data_set& set, float rate)
{
    set.create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32).write(rate);
}

// count float32 sets [1, 3, 100] at 100 Hz in "Trial/Markers", all NaN; with distinct, set s holds
// s at its middle, so that no two look alike.
class marker_trial
{
public:
    marker_trial(std::size_t count, bool distinct)
    {
        std::vector<float> values(300, std::numeric_limits<float>::quiet_NaN());
        for (std::size_t s = 0; s < count; ++s)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Markers/M%05zu", s);
            if (distinct)
                values[150] = static_cast<float>(s);
            ostrana::data_set set = trial_.create_set(name, ostrana::data_shape{1, 3, 100}, ostrana::dt_float32);
            set.select(set.shape(false), false).write(values.data());
            write_rate(set, 100.0f);
        }
    }

    bool run() { return static_cast<bool>(ostrana::callable_builder().evaluate(trial_, filtering)); }

private:
    ostrana::data_store store_;
    ostrana::data_group trial_ = store_.root().create_group("Trial");
};

// range(0) look-alike sets (the figure) beside as many distinct ones (the baseline).
void butterworth_look_alike_sets(benchmark::State& state)
{
    ostrana::plugin_manager manager;
    if (!bench::load_signal_plugin(state, manager))
        return;
    const auto count = static_cast<std::size_t>(state.range(0));
    marker_trial alike(count, false);
    marker_trial distinct(count, true);
    // The first pass grows the in-memory files: left out of the timing.
    if (!alike.run() || !distinct.run())
    {
        state.SkipWithError("the warm-up run failed");
        return;
    }
    bool failed = false;
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { failed = !alike.run() || failed; }); },
        [&] { return bench::seconds_of([&] { failed = !distinct.run() || failed; }); });
    if (failed)
        state.SkipWithError("a run failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr std::int64_t large_length = 1'000'000;

// Where the sets of references to the first 100 values of large sets go.
enum class slices
{
    none,
    // One, of the first set, named to sort after every set ("ZSlice").
    one_after_all,
    // One of each set, named after it ("Large000_slice"), so that it sorts right after it.
    one_after_each,
    // One of each set, named to sort before every set ("ASlice000").
    one_of_each_first,
};

// count float32 sets [1, 1e6] at 1000 Hz in "Trial/Markers" of a new file store, and the slices.
void make_large_sets(const std::string& path, std::size_t count, slices placed)
{
    ostrana::data_store store(path, ostrana::data_store::openmode::create);
    ostrana::data_group trial = store.root().create_group("Trial");
    std::vector<float> values(static_cast<std::size_t>(large_length));
    const std::uint64_t region[] = {0, 0, 1, 100};
    const auto slice = [&](const std::string& name, const std::string& source) {
        ostrana::data_set made = trial.create_set(name, trial.retrieve_set(source).select(region, 4, true));
        write_rate(made, 1000.0f);
    };
    for (std::size_t s = 0; s < count; ++s)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(std::sin(1e-3 * static_cast<double>(i * (s + 1))));
        char name[32];
        std::snprintf(name, sizeof name, "Markers/Large%03zu", s);
        ostrana::data_set set = trial.create_set(name, ostrana::data_shape{1, large_length}, ostrana::dt_float32);
        set.select(set.shape(false), false).write(values.data());
        write_rate(set, 1000.0f);
        if (placed == slices::one_after_each)
            slice(std::string(name) + "_slice", name);
        if (placed == slices::one_of_each_first)
        {
            char first[32];
            std::snprintf(first, sizeof first, "Markers/ASlice%03zu", s);
            slice(first, name);
        }
    }
    if (placed == slices::one_after_all)
        slice("Markers/ZSlice", "Markers/Large000");
}

// The filter over the sets of one store (the figure) and of another (the baseline), each run in a
// child process that opens the store: the counters give both peaks.
void filter_in_children(benchmark::State& state, const std::string& path, const std::string& baseline_path)
{
    bool failed = false;
    long peak_kib = 0;
    long baseline_peak_kib = 0;
    long floor_kib = 0;
    const auto in_child = [&](const std::string& store_path, long& peak) {
        malloc_trim(0);
        floor_kib = std::max(floor_kib, bench::resident_kib());
        auto work = [&store_path] {
            bench::forget_inherited_peak();
            ostrana::data_store store(store_path, ostrana::data_store::openmode::read_write);
            ostrana::data_group trial = store.root().retrieve_group("Trial");
            bool done = false;
            const double seconds =
                bench::seconds_of([&] { done = static_cast<bool>(ostrana::callable_builder().evaluate(trial, filtering)); });
            return done ? seconds : -1.0;
        };
        const bench::child_figures figures = bench::run_in_child(work);
        failed = failed || figures.seconds < 0.0;
        peak = std::max(peak, figures.peak_kib);
        return std::max(figures.seconds, 0.0);
    };
    bench::run_paired(
        state, [&] { return in_child(path, peak_kib); }, [&] { return in_child(baseline_path, baseline_peak_kib); });
    if (failed)
        state.SkipWithError("a run failed");
    state.counters["peak_rss_mib"] = static_cast<double>(peak_kib) / 1024.0;
    state.counters["baseline_peak_rss_mib"] = static_cast<double>(baseline_peak_kib) / 1024.0;
    state.counters["floor_rss_mib"] = static_cast<double>(floor_kib) / 1024.0;
}

// The filter over count large sets with their slices (the figure) and without them (the baseline).
void filter_large_sets(benchmark::State& state, std::size_t count, slices placed)
{
    ostrana::plugin_manager manager;
    if (!bench::load_signal_plugin(state, manager))
        return;
    const bench::scratch_folder folder;
    const std::string with_path = folder.file("with-slices.h5");
    const std::string without_path = folder.file("without-slices.h5");
    make_large_sets(with_path, count, placed);
    make_large_sets(without_path, count, slices::none);
    filter_in_children(state, with_path, without_path);
}

// 50 large sets with a set of references to the first.
void butterworth_reference_among_large_sets(benchmark::State& state)
{
    filter_large_sets(state, 50, slices::one_after_all);
}

// 100 large sets, each with a slice of its own (range(0) 0: each slice named after its set, 1: the
// slices named to sort first): each slice is read in its set's batch, the batches otherwise as
// without them.
void butterworth_slice_beside_each_large_set(benchmark::State& state)
{
    filter_large_sets(state, 100, state.range(0) == 0 ? slices::one_after_each : slices::one_of_each_first);
}

BENCHMARK(butterworth_look_alike_sets)
    ->Arg(1'000)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(butterworth_reference_among_large_sets)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(butterworth_slice_beside_each_large_set)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(8.0);

} // namespace
