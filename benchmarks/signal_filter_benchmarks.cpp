// Zero-lag Butterworth filtering of 100 signals of a million samples each: the signal plug-in's
// kernel alone, and its callable run through the host on an in-memory store (reads and writes
// included) on float32 sets, all 100 (ten batches) or the first nine (one batch); and float64
// beside float32, kernel and callable, where the counter ratio is the float64 time over the
// float32 time. Then the callable on many signals of ten samples each, and on many small sets.
// benchmarks/compare_filtfilt.py times SciPy's filtfilt on the same signals and prints both side
// by side.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/signal/design_cache.h>
#include <ostrana/signal/zero_lag_filter.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr std::size_t signal_count = 100;
constexpr std::size_t signal_length = 1'000'000;
constexpr float sample_rate = 1000.0f;

std::uint64_t splitmix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Sample i of signal s, computed the same way by compare_filtfilt.py: two sines (a slow one that
// differs per signal and mains at 50 Hz) and uniform noise from a hash of the sample's index.
float benchmark_sample(std::size_t s, std::size_t i)
{
    constexpr double two_pi = 6.283185307179586;
    const double t = static_cast<double>(i) / sample_rate;
    const double noise =
        static_cast<double>(splitmix64(s * signal_length + i) >> 11) * 0x1p-53 - 0.5;
    return static_cast<float>(std::sin(two_pi * static_cast<double>(1 + s % 7) * t) + 0.25 * std::sin(two_pi * 50.0 * t) +
                              0.1 * noise);
}

const std::vector<float>& benchmark_signals()
{
    static const std::vector<float> values = [] {
        std::vector<float> all(signal_count * signal_length);
        for (std::size_t s = 0; s < signal_count; ++s)
            for (std::size_t i = 0; i < signal_length; ++i)
                all[s * signal_length + i] = benchmark_sample(s, i);
        return all;
    }();
    return values;
}

// The requests compare_filtfilt.py designs with SciPy: Order 4 is design order 2.
struct filter_case
{
    const char* name;
    ostrana::signal::filter_parameters parameters;
    const char* bandform;
};
const filter_case cases[] = {
    {"low_pass", {10.0, 4, 0.0, ostrana::signal::bandform::low_pass}, "ZeroLagLowPass"},
    {"band_pass", {50.0, 4, 20.0, ostrana::signal::bandform::band_pass}, "ZeroLagBandPass"},
};

// Filters every signal in place once.
template <typename T>
void filter_all(const ostrana::signal::zero_lag_filter& filter, std::vector<T>& values,
                ostrana::signal::filter_workspace& workspace)
{
    for (std::size_t s = 0; s < signal_count; ++s)
        filter.filter_signal(values.data() + s * signal_length, signal_length, workspace);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
}

// Filters in place again on every iteration: the cost does not depend on the values.
void zero_lag_kernel(benchmark::State& state, const filter_case& request)
{
    std::vector<float> values = benchmark_signals();
    const ostrana::signal::zero_lag_filter filter = ostrana::signal::make_filter(request.parameters, sample_rate);
    ostrana::signal::filter_workspace workspace;
    for (auto _ : state)
        filter_all(filter, values, workspace);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * signal_count * signal_length));
}

// The same signals as float64 beside float32.
void zero_lag_kernel_float64(benchmark::State& state, const filter_case& request)
{
    std::vector<float> singles = benchmark_signals();
    std::vector<double> doubles(singles.begin(), singles.end());
    const ostrana::signal::zero_lag_filter filter = ostrana::signal::make_filter(request.parameters, sample_rate);
    ostrana::signal::filter_workspace workspace;
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { filter_all(filter, doubles, workspace); }); },
        [&] { return bench::seconds_of([&] { filter_all(filter, singles, workspace); }); });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * signal_count * signal_length));
}

// An in-memory store holding sets in "Trial/Analogs", and the request that filters them all.
class filtering_trial
{
public:
    // The first count of the benchmark's signals, one set of the type per signal.
    filtering_trial(ostrana::data_type type, const filter_case& request, std::size_t count = signal_count)
        : configuration_(request_of(request))
    {
        const std::vector<float>& values = benchmark_signals();
        for (std::size_t s = 0; s < count; ++s)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Analogs/Channel%03zu", s);
            add_set(name, ostrana::data_shape{1, 1, static_cast<std::int64_t>(signal_length)}, type,
                    values.data() + s * signal_length);
        }
    }

    // count float32 sets of the shape, set s holding the first samples of signal s (computed as
    // benchmark_sample computes them, for any s).
    filtering_trial(const filter_case& request, const ostrana::data_shape& shape, std::size_t count = 1)
        : configuration_(request_of(request))
    {
        std::vector<float> values(static_cast<std::size_t>(shape.num_elements()));
        for (std::size_t s = 0; s < count; ++s)
        {
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = benchmark_sample(s, i);
            char name[32];
            std::snprintf(name, sizeof name, "Analogs/Set%04zu", s);
            add_set(name, shape, ostrana::data_type::dt_float32, values.data());
        }
    }

    pembrix::status run() { return ostrana::callable_builder().evaluate(trial_, configuration_); }

private:
    static nlohmann::json request_of(const filter_case& request)
    {
        return {{"callable_unit", "zandok.signal.apply-set-butterworth"},
                {"SourceGroup", "Analogs"},
                {"CutoffFrequency", request.parameters.cutoff_frequency},
                {"Order", request.parameters.order},
                {"Bandform", request.bandform},
                {"BandWidth", request.parameters.band_width}};
    }

    void add_set(const std::string& name, const ostrana::data_shape& shape, ostrana::data_type type,
                 const float* values)
    {
        ostrana::data_set set = trial_.create_set(name, shape, type);
        set.select(set.shape(false), false).write(values);
        set.create_attribute("SampleRate", ostrana::data_shape(), ostrana::data_type::dt_float32).write(sample_rate);
    }

    ostrana::data_store store_;
    ostrana::data_group trial_ = store_.root().create_group("Trial");
    nlohmann::json configuration_;
};

// The first pass over freshly written sets grows the store's in-memory file (a plain read and
// write of every set costs as much then): it is left out of the timing. False after skipping the
// benchmark when the plug-in does not load or the run fails.
bool warm_up(benchmark::State& state, bool loaded, std::initializer_list<filtering_trial*> trials)
{
    if (!loaded)
    {
        state.SkipWithError("the signal plug-in did not load");
        return false;
    }
    for (filtering_trial* trial : trials)
        if (!trial->run())
        {
            state.SkipWithError("the warm-up run failed");
            return false;
        }
    return true;
}

// Runs the trial's request on every iteration, after a warm-up run.
void run_trial(benchmark::State& state, bool loaded, filtering_trial& trial, std::int64_t values)
{
    if (!warm_up(state, loaded, {&trial}))
        return;
    for (auto _ : state)
    {
        const pembrix::status status = trial.run();
        if (!status)
        {
            state.SkipWithError(status.message("; ").c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * values);
}

// The whole callable: argument checks, selection, per-rate design, reads and writes; on the 100
// signals, ten batches of ten million values, or on the first nine, which make one batch.
void run_callable(benchmark::State& state, const filter_case& request, std::size_t count)
{
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    const bool loaded = manager.load(&handle, bench::signal_plugin());
    filtering_trial singles(ostrana::data_type::dt_float32, request, count);
    run_trial(state, loaded, singles, static_cast<std::int64_t>(count * signal_length));
}

void butterworth_callable(benchmark::State& state, const filter_case& request)
{
    run_callable(state, request, signal_count);
}

void butterworth_callable_one_batch(benchmark::State& state, const filter_case& request)
{
    run_callable(state, request, 9);
}

// The callable on float64 sets beside float32 sets of the same values.
void butterworth_callable_float64(benchmark::State& state, const filter_case& request)
{
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    const bool loaded = manager.load(&handle, bench::signal_plugin());
    filtering_trial doubles(ostrana::data_type::dt_float64, request);
    filtering_trial singles(ostrana::data_type::dt_float32, request);
    if (!warm_up(state, loaded, {&doubles, &singles}))
        return;
    bool failed = false;
    const auto timed_run = [&](filtering_trial& trial) {
        return bench::seconds_of([&] { failed = !trial.run() || failed; });
    };
    bench::run_paired(state, [&] { return timed_run(doubles); }, [&] { return timed_run(singles); });
    if (failed)
        state.SkipWithError("a run failed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * signal_count * signal_length));
}

// Many signals of ten samples: one float32 set of shape [range(0), range(1), 10] filtered along
// its last axis. The low pass filters every signal; for the band pass (which needs 14 samples)
// every signal is too short, and the set is only looked through.
void butterworth_short_signals(benchmark::State& state, const filter_case& request)
{
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    const bool loaded = manager.load(&handle, bench::signal_plugin());
    filtering_trial trial(request, ostrana::data_shape{state.range(0), state.range(1), 10});
    run_trial(state, loaded, trial, state.range(0) * state.range(1) * 10);
}

// Many small sets, as the markers of a trial: range(0) float32 sets of [1, 3, 200] in one group,
// so that choosing them (each set compared with those chosen before it) weighs beside their
// filtering.
void butterworth_many_sets(benchmark::State& state, const filter_case& request)
{
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    const bool loaded = manager.load(&handle, bench::signal_plugin());
    filtering_trial trial(request, ostrana::data_shape{1, 3, 200}, static_cast<std::size_t>(state.range(0)));
    run_trial(state, loaded, trial, state.range(0) * 600);
}

BENCHMARK_CAPTURE(zero_lag_kernel, low_pass, cases[0])->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(zero_lag_kernel, band_pass, cases[1])->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(butterworth_callable, low_pass, cases[0])->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(butterworth_callable, band_pass, cases[1])->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(butterworth_callable_one_batch, low_pass, cases[0])->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(butterworth_callable_one_batch, band_pass, cases[1])->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(zero_lag_kernel_float64, low_pass, cases[0])->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK_CAPTURE(zero_lag_kernel_float64, band_pass, cases[1])->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK_CAPTURE(butterworth_callable_float64, low_pass, cases[0])->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK_CAPTURE(butterworth_callable_float64, band_pass, cases[1])->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

BENCHMARK_CAPTURE(butterworth_short_signals, low_pass, cases[0])
    ->Args({300'000, 1})
    ->Args({30'000, 3})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(butterworth_short_signals, band_pass, cases[1])
    ->Args({300'000, 1})
    ->Args({30'000, 3})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(butterworth_many_sets, low_pass, cases[0])
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace
