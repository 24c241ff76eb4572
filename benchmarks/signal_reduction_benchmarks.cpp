// The signal plug-in's average set callable over three signals of ten million samples, run through
// the host on an in-memory store (reads and the writes of the means included), for a float32 and
// a float64 source; and the float32 mean kernel alone on the same samples.
#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/signal/reductions.h>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t component_count = 3;
constexpr std::size_t sample_count = 10'000'000;

// A slow sine around a large offset, so that a float32 sum would drift: the values a long
// marker trajectory holds.
template <typename T>
const std::vector<T>& reduction_samples()
{
    static const std::vector<T> values = [] {
        std::vector<T> all(component_count * sample_count);
        for (std::size_t c = 0; c < component_count; ++c)
            for (std::size_t i = 0; i < sample_count; ++i)
                all[c * sample_count + i] =
                    static_cast<T>(1000.0 * static_cast<double>(c + 1) + std::sin(static_cast<double>(i) * 1e-3));
        return all;
    }();
    return values;
}

void float32_mean_kernel(benchmark::State& state)
{
    const std::vector<float>& values = reduction_samples<float>();
    for (auto _ : state)
        for (std::size_t c = 0; c < component_count; ++c)
            benchmark::DoNotOptimize(ostrana::signal::packet_mean(values.data() + c * sample_count, sample_count));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * component_count * sample_count));
}

// Every iteration writes its means into a destination group of its own: the callable refuses to
// overwrite a destination set.
template <typename T>
void average_set_callable(benchmark::State& state)
{
    if (!bench::load_plugin_once(bench::signal_plugin()))
    {
        state.SkipWithError("the signal plug-in did not load");
        return;
    }
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
    const ostrana::data_shape shape{static_cast<std::int64_t>(component_count), 1,
                                    static_cast<std::int64_t>(sample_count)};
    ostrana::data_set source = trial.create_set("Sources/Marker", shape, ostrana::data_type_of<T>());
    source.select(source.shape(false), false).write(reduction_samples<T>().data());
    int run = 0;
    const auto average = [&] {
        const nlohmann::json configuration{{"callable_unit", "zandok.signal.average-set"},
                                           {"SourceGroup", "Sources"},
                                           {"DestinationGroup", "Means" + std::to_string(run++)}};
        return ostrana::callable_builder().evaluate(trial, configuration);
    };
    // The first read of a freshly written set costs more: left out of the timing.
    if (!average())
    {
        state.SkipWithError("the warm-up run failed");
        return;
    }
    for (auto _ : state)
    {
        const pembrix::status status = average();
        if (!status)
        {
            state.SkipWithError(status.message("; ").c_str());
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * component_count * sample_count));
}

BENCHMARK(float32_mean_kernel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(average_set_callable, float)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(average_set_callable, double)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
