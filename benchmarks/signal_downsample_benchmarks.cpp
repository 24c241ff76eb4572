// The signal plug-in's downsample callable through the host on an in-memory store: ten float32
// sets of three signals of a million samples at 1000 Hz kept at every second sample, each set read,
// rewritten and shrunk (the engine first asked whether it can shrink). Each iteration works on fresh
// sets, made outside the timing.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/plugin_manager.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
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

void downsample_callable(benchmark::State& state)
{
    // Loaded for this benchmark only, as the filter benchmarks load it: a copy kept loaded would
    // make theirs a second one.
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    if (!manager.load(&handle, bench::signal_plugin()))
    {
        state.SkipWithError("the signal plug-in did not load");
        return;
    }
    const nlohmann::json configuration{{"callable_unit", "zandok.signal.apply-set-downsample"},
                                       {"SourceGroup", "Analogs"},
                                       {"HintGroup", "Hint"}};
    for (auto _ : state)
    {
        ostrana::data_store store;
        ostrana::data_group trial = store.root().create_group("Trial");
        trial.create_group("Hint")
            .create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32)
            .write(500.0f);
        for (std::size_t s = 0; s < set_count; ++s)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Analogs/Channel%02zu", s);
            ostrana::data_set set = trial.create_set(name, ostrana::data_shape{3, 1, samples}, ostrana::dt_float32);
            set.select(set.shape(false), false).write(downsample_samples().data());
            set.create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32).write(1000.0f);
        }
        bool failed = false;
        state.SetIterationTime(
            bench::seconds_of([&] { failed = !ostrana::callable_builder().evaluate(trial, configuration); }));
        if (failed)
        {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set_count * 3 * samples));
}

BENCHMARK(downsample_callable)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
