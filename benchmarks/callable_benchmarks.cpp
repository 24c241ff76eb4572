// Callable and pipeline figures beside the same work done directly: evaluating a unit that writes
// one attribute against writing that attribute through the store, loading a YAML pipeline of 50
// callable steps against reading its YAML text, running it against 50 direct evaluations, and
// running pipelines of callable or sub-pipeline steps with a large context against a small one.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/callable_pipeline.h>
#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/callable_pipeline_loader.h>
#include <ostrana/data_attribute.h>
#include <ostrana/data_group.h>
#include <ostrana/data_store.h>
#include <ostrana/history_observer.h>
#include <ostrana/history_storage_buffer.h>
#include <ostrana/plugin_manager.h>

#include <pembrix/yaml.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr const char* unit_name = "bench.store.write-attribute";
constexpr int pipeline_steps = 50;

void check(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// The benchmark plug-in, loaded once for the process (a second load would duplicate its unit).
void load_bench_units()
{
    static ostrana::plugin_manager manager;
    static const bool loaded = [] {
        ostrana::plugin_handle handle;
        return manager.load(&handle, BENCH_UNITS_PLUGIN);
    }();
    check(loaded, "the benchmark plug-in did not load");
}

// Recording into an in-memory buffer for the scope's life, when asked to.
class history_recording
{
public:
    explicit history_recording(bool on) : on_(on)
    {
        if (!on_)
            return;
        ostrana::history_observer& observer = ostrana::history_observer::instance();
        observer.set_storage(std::make_unique<ostrana::history_storage_buffer>());
        observer.activate();
    }
    history_recording(const history_recording&) = delete;
    history_recording& operator=(const history_recording&) = delete;
    ~history_recording()
    {
        if (on_)
            ostrana::history_observer::instance().deactivate();
    }

private:
    bool on_;
};

json unit_configuration(const std::string& name, double value)
{
    return {{"callable_unit", unit_name}, {"Name", name}, {"Value", value}};
}

// One evaluation of a unit that writes one float64 attribute, against the same attribute
// written through the store; argument: history recording off (0) or on (1).
void callable_evaluate(benchmark::State& state)
{
    load_bench_units();
    const history_recording recording(state.range(0) != 0);
    ostrana::data_store store;
    ostrana::data_group group = store.root().create_group("Trial");
    const json configuration = unit_configuration("Result", 2.5);
    const ostrana::callable_builder builder;
    bench::run_paired(
        state,
        [&] {
            return bench::seconds_of([&] { check(builder.evaluate(group, configuration).value() == 0, "evaluate"); });
        },
        [&] {
            return bench::seconds_of([&] {
                check(group.create_attribute("Result", ostrana::data_shape(), ostrana::dt_float64).write(2.5),
                      "direct write");
            });
        });
}
BENCHMARK(callable_evaluate)->ArgName("history")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::string pipeline_text()
{
    std::string text = "details: {publisher: bench, extension: store, id: attributes, version: 1.0.0, "
                       "name: Fifty attributes}\n"
                       "parameters:\n"
                       "  - {name: Value, type: number, default: 2.5}\n"
                       "steps:\n";
    for (int i = 0; i < pipeline_steps; ++i)
        text += fmt::format("  - task: {}\n"
                            "    displayName: Step {}\n"
                            "    inputs:\n"
                            "      Name: Step{:02d}\n"
                            "      Value: \"${{{{ parameters.Value }}}}\"\n",
                            unit_name, i, i);
    return text;
}

// Loading the pipeline of 50 callable steps, against reading its YAML text alone; counter:
// microseconds per step.
void pipeline_load(benchmark::State& state)
{
    load_bench_units();
    const std::string text = pipeline_text();
    double project_total = 0.0;
    bench::run_paired(
        state,
        [&] {
            ostrana::callable_pipeline pipeline;
            const double seconds = bench::seconds_of([&] {
                check(ostrana::callable_pipeline_loader().load(text.c_str(), pipeline).value() == 0, "load");
            });
            project_total += seconds;
            return seconds;
        },
        [&] {
            return bench::seconds_of([&] {
                std::vector<std::string> errors;
                check(pembrix::yaml::read_yaml(text, errors).is_valid(), "yaml");
            });
        });
    state.counters["per_step_us"] =
        project_total / static_cast<double>(state.iterations()) / pipeline_steps * 1e6;
}
BENCHMARK(pipeline_load)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Running the loaded pipeline on a group, against 50 direct evaluations of the same configurations.
void pipeline_execute(benchmark::State& state)
{
    load_bench_units();
    ostrana::callable_pipeline pipeline;
    check(ostrana::callable_pipeline_loader().load(pipeline_text().c_str(), pipeline).value() == 0, "load");
    std::vector<json> configurations;
    for (int i = 0; i < pipeline_steps; ++i)
        configurations.push_back(unit_configuration(fmt::format("Step{:02d}", i), 2.5));
    ostrana::data_store store;
    ostrana::data_group group = store.root().create_group("Trial");
    const json context = json::object();
    const ostrana::callable_builder builder;
    bench::run_paired(
        state,
        [&] { return bench::seconds_of([&] { check(pipeline.execute(group, context).value() == 0, "execute"); }); },
        [&] {
            return bench::seconds_of([&] {
                for (const json& configuration : configurations)
                    check(builder.evaluate(group, configuration).value() == 0, "evaluate");
            });
        });
}
BENCHMARK(pipeline_execute)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int context_steps = 100;

// A context whose member "data" is about `megabytes` of JSON text: many small objects (shape 0)
// or numbers (shape 1); with no data, only the parameters.
json context_of(int megabytes, int shape)
{
    json context = {{"parameters", {{"Value", 2.5}}}};
    const std::size_t bytes = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    if (shape == 0)
    {
        json& data = context["data"] = json::object();
        for (std::size_t i = 0; i * 32 < bytes; ++i)
            data[fmt::format("m{}", i)] = {{"a", static_cast<double>(i)}, {"b", "x"}};
    }
    else
    {
        json& data = context["data"] = json::array();
        for (std::size_t i = 0; i * 20 < bytes; ++i)
            data.push_back(static_cast<double>(i) * 1.000000123);
    }
    return context;
}

// bench.store.steps: 100 steps, each writing one attribute (kind 0), or each running the
// registered one-step pipeline bench.store.inner (kind 1).
std::string steps_pipeline_text(int kind)
{
    std::string text = fmt::format("details: {{publisher: bench, extension: store, id: steps{}, version: 1.0.0, "
                                   "name: Steps}}\nparameters:\n  - {{name: Value, type: number, default: 2.5}}\n"
                                   "steps:\n",
                                   kind);
    for (int i = 0; i < context_steps; ++i)
        text += kind == 0 ? fmt::format("  - task: {}\n    inputs: {{Name: Step{:03d}, Value: \"${{{{ parameters.Value }}}}\"}}\n",
                                        unit_name, i)
                          : fmt::format("  - task: bench.store.inner\n    inputs: {{Value: \"${{{{ parameters.Value }}}}\"}}\n");
    return text;
}

void register_inner_pipeline()
{
    static const bool registered = [] {
        auto inner = std::make_unique<ostrana::callable_pipeline>();
        const std::string text = fmt::format(
            "details: {{publisher: bench, extension: store, id: inner, version: 1.0.0, name: Inner}}\n"
            "parameters:\n  - {{name: Value, type: number, default: 1}}\n"
            "steps:\n  - task: {}\n    inputs: {{Name: Inner, Value: \"${{{{ parameters.Value }}}}\"}}\n",
            unit_name);
        return ostrana::callable_pipeline_loader().load(text.c_str(), *inner).value() == 0 &&
               ostrana::get_callable_pipeline_factory().register_pipeline(std::move(inner)).value() == 0;
    }();
    check(registered, "the inner pipeline did not register");
}

// A pipeline of 100 steps run with a context of about 1 or 10 MB (arguments: step kind 0 callable
// or 1 sub-pipeline, megabytes, shape 0 small objects or 1 numbers), against the same pipeline
// run with a context of its parameters alone. A run copies and measures its context once; the
// steps neither copy nor measure it again, so the ratio stays near 1 whatever the context's
// size. Counter: microseconds per step beyond the small context's.
void pipeline_large_context(benchmark::State& state)
{
    load_bench_units();
    register_inner_pipeline();
    const int kind = static_cast<int>(state.range(0));
    ostrana::callable_pipeline pipeline;
    check(ostrana::callable_pipeline_loader().load(steps_pipeline_text(kind).c_str(), pipeline).value() == 0, "load");
    const json large = context_of(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    const json small = context_of(0, 0);
    ostrana::data_store store;
    ostrana::data_group group = store.root().create_group("Trial");
    double project_total = 0.0;
    double baseline_total = 0.0;
    bench::run_paired(
        state,
        [&] {
            const double seconds =
                bench::seconds_of([&] { check(pipeline.execute(group, large).value() == 0, "execute"); });
            project_total += seconds;
            return seconds;
        },
        [&] {
            const double seconds =
                bench::seconds_of([&] { check(pipeline.execute(group, small).value() == 0, "execute"); });
            baseline_total += seconds;
            return seconds;
        });
    state.counters["extra_per_step_us"] =
        (project_total - baseline_total) / static_cast<double>(state.iterations()) / context_steps * 1e6;
}
BENCHMARK(pipeline_large_context)
    ->ArgNames({"sub_pipeline", "megabytes", "numbers"})
    ->Args({0, 10, 1})
    ->Args({1, 1, 0})
    ->Args({1, 10, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
