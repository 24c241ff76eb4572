// Callables that list many groups, through the host on in-memory stores of 20,000 groups holding
// no link that leads nowhere: the signal plug-in's recursive scan of a source group (rectify) and
// its maximum extrema over the 20,000 sets of one group, the data modifier's set gather over the
// trials' reductions and the classical mechanics plug-in's inertial parameters over the segments
// and ground reaction wrenches over the force platforms. Each is timed beside the store's own
// listing of the same groups. Run beside an earlier build of a plug-in with OSTRANA_BENCH_SIGNAL_PLUGIN,
// OSTRANA_BENCH_DATA_MODIFIER_PLUGIN or OSTRANA_BENCH_CLASSICAL_MECHANICS_PLUGIN.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string numbered(const char* prefix, std::int64_t k)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%05lld", prefix, static_cast<long long>(k));
    return name;
}

ostrana::data_set write_set(ostrana::data_group group, const std::string& name, const ostrana::data_shape& shape,
                            const std::vector<float>& values)
{
    ostrana::data_set set = group.create_set(name, shape, ostrana::dt_float32);
    set.select(shape, false).write(values.data());
    return set;
}

// The names of every group below the group and of the sets in each, through the store: what
// listing the tree costs without a callable.
std::size_t list_tree(const ostrana::data_group& group, int levels)
{
    std::size_t names = group.list_set_children_name().size();
    for (const std::string& name : group.list_group_children_name())
        names += levels > 1 ? list_tree(group.retrieve_group(name), levels - 1) : 1;
    return names;
}

template <typename Run>
void run_beside_listing(benchmark::State& state, Run&& run, const ostrana::data_group& listed, int levels)
{
    bool succeeded = run();
    std::size_t names = 0;
    bench::run_paired(
        state, [&] { return bench::seconds_of([&] { succeeded = run() && succeeded; }); },
        [&] { return bench::seconds_of([&] { names += list_tree(listed, levels); }); });
    benchmark::DoNotOptimize(names);
    if (!succeeded)
        state.SkipWithError("a run failed");
}

// range(0) groups below "Trial/Data", each holding one set [1, 4] at 100 Hz, rectified with
// ScanRecursive.
void signal_recursive_scan(benchmark::State& state)
{
    if (!bench::load_plugin_once(bench::signal_plugin()))
    {
        state.SkipWithError("the signal plug-in did not load");
        return;
    }
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
    ostrana::data_group data = trial.create_group("Data");
    for (std::int64_t k = 0; k < state.range(0); ++k)
    {
        ostrana::data_set set =
            write_set(data.create_group(numbered("G", k)), "s", ostrana::data_shape{1, 4}, {-1.0f, 2.0f, -3.0f, 4.0f});
        set.create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32).write(100.0f);
    }
    const nlohmann::json request{{"callable_unit", "zandok.signal.apply-set-rectify"},
                                 {"SourceGroup", "Data"},
                                 {"ScanRecursive", true}};
    run_beside_listing(
        state, [&] { return static_cast<bool>(ostrana::callable_builder().evaluate(trial, request)); }, data, 2);
}

// range(0) sets [1, 1, 4] in "Trial/Sources", their maxima written into "Features" (a re-run
// replaces them).
void maximum_extrema_sets(benchmark::State& state)
{
    if (!bench::load_plugin_once(bench::signal_plugin()))
    {
        state.SkipWithError("the signal plug-in did not load");
        return;
    }
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
    ostrana::data_group sources = trial.create_group("Sources");
    for (std::int64_t k = 0; k < state.range(0); ++k)
        write_set(sources, numbered("s", k), ostrana::data_shape{1, 1, 4}, {-1.0f, 2.0f, -3.0f, 4.0f});
    const nlohmann::json request{{"callable_unit", "zandok.signal.extract-set-maximum-extrema"},
                                 {"SourceGroup", "Sources"},
                                 {"DestinationGroup", "Features"}};
    run_beside_listing(
        state, [&] { return static_cast<bool>(ostrana::callable_builder().evaluate(trial, request)); }, sources, 1);
}

// range(0) trials, each "Reductions/R/Parameters/P1" with "Experiments" [1, 2] and "Selected" [2]
// (five groups a trial), gathered into a new destination each time.
void set_gather_trials(benchmark::State& state)
{
    if (!bench::load_plugin_once(bench::data_modifier_plugin()))
    {
        state.SkipWithError("the data modifier plug-in did not load");
        return;
    }
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    ostrana::data_group trials = root.create_group("Trials");
    for (std::int64_t k = 0; k < state.range(0); ++k)
    {
        ostrana::data_group parameter = trials.create_group(numbered("T", k) + "/Reductions/R/Parameters/P1");
        write_set(parameter, "Experiments", ostrana::data_shape{1, 2}, {1.0f, 2.0f});
        write_set(parameter, "Selected", ostrana::data_shape{2}, {1.0f, 0.0f});
    }
    std::int64_t run = 0;
    run_beside_listing(
        state,
        [&] {
            return static_cast<bool>(ostrana::callable_builder().evaluate(
                root, {{"callable_unit", "data-modifier.set-gather"},
                       {"SourceGroups", nlohmann::json::array()},
                       {"DestinationGroup", numbered("Out", run++)},
                       {"ParametersList", nlohmann::json::array()}}));
        },
        trials, 5);
}

// range(0) segments of one pose each below "Trial/In/Segments", their inertial parameters written
// into "Out" (a re-run takes the results over).
void inertial_parameters_segments(benchmark::State& state)
{
    if (!bench::load_plugin_once(bench::classical_mechanics_plugin()))
    {
        state.SkipWithError("the classical mechanics plug-in did not load");
        return;
    }
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
    ostrana::data_group segments = trial.create_group("In/Segments");
    for (std::int64_t k = 0; k < state.range(0); ++k)
    {
        ostrana::data_group segment = segments.create_group(numbered("S", k));
        std::vector<float> pose(16, 0.0f);
        for (int d = 0; d < 4; ++d)
            pose[static_cast<std::size_t>(5 * d)] = 1.0f;
        write_set(segment, "T_SCS", ostrana::data_shape{4, 4, 1}, pose)
            .create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32)
            .write(100.0f);
        segment.create_attribute("p_COM^SCS", ostrana::data_shape{3}, ostrana::dt_float32)
            .write_values(std::vector<float>{1.0f, 2.0f, 3.0f});
        segment.create_attribute("I_COM^SCS", ostrana::data_shape{9}, ostrana::dt_float32)
            .write_values(std::vector<float>{4, 1, 0, 1, 5, 0, 0, 0, 6});
    }
    const nlohmann::json request{{"callable_unit", "classical-mechanics.inertial-parameters"},
                                 {"SourceGroup", "In"},
                                 {"DestinationGroup", "Out"}};
    run_beside_listing(
        state, [&] { return static_cast<bool>(ostrana::callable_builder().evaluate(trial, request)); }, segments, 1);
}

// range(0) force platforms of one sample below "Trial/Devices/ForcePlate", their wrench at the
// hardware origin written into a new destination each time.
void ground_reaction_wrenches_platforms(benchmark::State& state)
{
    if (!bench::load_plugin_once(bench::classical_mechanics_plugin()))
    {
        state.SkipWithError("the classical mechanics plug-in did not load");
        return;
    }
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
    ostrana::data_group platforms = trial.create_group("Devices/ForcePlate");
    for (std::int64_t k = 0; k < state.range(0); ++k)
    {
        ostrana::data_group platform = platforms.create_group(numbered("FP", k));
        write_set(platform, "F_HO^LCS", ostrana::data_shape{3, 1, 1}, {1.0f, 2.0f, 100.0f});
        write_set(platform, "M_HO^LCS", ostrana::data_shape{3, 1, 1}, {5.0f, -10.0f, 2.0f});
        platform.create_attribute("p_SO^LCS", ostrana::data_shape{3}, ostrana::dt_float32)
            .write_values(std::vector<float>{0.0f, 0.0f, -0.04f});
        platform.create_attribute("T_LCS", ostrana::data_shape{16}, ostrana::dt_float32)
            .write_values(std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    }
    std::int64_t run = 0;
    run_beside_listing(
        state,
        [&] {
            return static_cast<bool>(ostrana::callable_builder().evaluate(
                trial, {{"callable_unit", "classical-mechanics.compute-ground-reaction-wrenches"},
                        {"SourceGroup", "Devices/ForcePlate"},
                        {"DestinationGroup", numbered("Wrenches", run++)},
                        {"Locations", {"HO"}}}));
        },
        platforms, 1);
}

BENCHMARK(signal_recursive_scan)->Arg(20'000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(set_gather_trials)->Arg(4'000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(inertial_parameters_segments)->Arg(20'000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(maximum_extrema_sets)->Arg(20'000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ground_reaction_wrenches_platforms)
    ->Arg(20'000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
