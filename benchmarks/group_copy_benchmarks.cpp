// The data modifier's recursive group copy on trees of groups, each holding one 2 x 3 set: a
// small flat tree of 20 groups, flat trees of 1,000 to 20,000 groups, a tree of 5,000 groups
// branching 8 ways and a chain of 5,000 groups. Beside it, the same copy made directly through
// the store (groups made, each set read as float32 and written into a new float32 set), in the
// same run: the ratio stays flat as the tree grows when the plug-in's walk is linear. Every copy
// is checked (each group copied once, with its set's values) before the next.
//
// OSTRANA_BENCH_DATA_MODIFIER_PLUGIN, when set, names another build of the plug-in to time (an
// earlier version, for instance) in place of the one built with the benchmarks.
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class tree_shape
{
    flat,       // every group a child of the source
    branching,  // group i a child of group (i - 1) / 8
    chain,      // each group a child of the one before
};

std::string group_name(std::size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "G%05zu", i);
    return name;
}

std::vector<float> values_of(std::size_t i)
{
    std::vector<float> values(6);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = static_cast<float>(10 * i + k);
    return values;
}

// A store whose group "Source" holds count groups of the shape, group i holding the set "v" of
// values_of(i) (the source itself holds values_of(count)).
class group_tree_store
{
public:
    group_tree_store(tree_shape shape, std::size_t count)
    {
        ostrana::data_group source = store_.root().create_group("Source");
        add_values(source, count);
        std::vector<ostrana::data_group> groups;
        groups.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            ostrana::data_group parent = source;
            if (shape == tree_shape::branching && i > 0)
                parent = groups[(i - 1) / 8];
            else if (shape == tree_shape::chain && i > 0)
                parent = groups[i - 1];
            groups.push_back(parent.create_group(group_name(i)));
            add_values(groups.back(), i);
        }
    }

    ostrana::data_group root() { return store_.root(); }

private:
    static void add_values(ostrana::data_group group, std::size_t i)
    {
        ostrana::data_set set = group.create_set("v", ostrana::data_shape{2, 3}, ostrana::dt_float32);
        set.select(ostrana::data_shape{2, 3}, false).write(values_of(i).data());
    }

    ostrana::data_store store_;
};

// Copies the source's groups and sets into the destination through the store, as the callable
// copies them: groups in walk order, set values as float32.
void copy_directly(ostrana::data_group source, ostrana::data_group destination)
{
    std::vector<std::pair<ostrana::data_group, ostrana::data_group>> open{{source, destination}};
    std::vector<float> values(6);
    while (!open.empty())
    {
        auto [from, to] = std::move(open.back());
        open.pop_back();
        for (const std::string& name : from.list_set_children_name())
        {
            ostrana::data_set set = from.retrieve_set(name);
            set.select(ostrana::data_shape{2, 3}, false).read(values.data());
            to.create_set(name, ostrana::data_shape{2, 3}, ostrana::dt_float32)
                .select(ostrana::data_shape{2, 3}, false)
                .write(values.data());
        }
        for (const std::string& name : from.list_group_children_name())
            open.emplace_back(from.retrieve_group(name), to.create_group(name));
    }
}

// Whether the copy has the source's groups, each with its set of the source's values; the
// message says where it differs.
bool same_tree(ostrana::data_group source, ostrana::data_group copy, std::string& difference)
{
    std::vector<std::pair<ostrana::data_group, ostrana::data_group>> open{{source, copy}};
    std::size_t groups = 0;
    while (!open.empty())
    {
        auto [from, to] = std::move(open.back());
        open.pop_back();
        ++groups;
        std::vector<float> expected;
        std::vector<float> copied;
        from.retrieve_set("v").read_values(expected);
        if (to.list_set_children_name() != std::vector<std::string>{"v"} || !to.retrieve_set("v").read_values(copied) ||
            copied != expected)
        {
            difference = "the set of " + to.name() + " differs from the source's";
            return false;
        }
        const std::vector<std::string> names = from.list_group_children_name();
        if (to.list_group_children_name() != names)
        {
            difference = "the groups of " + to.name() + " differ from the source's";
            return false;
        }
        for (const std::string& name : names)
            open.emplace_back(from.retrieve_group(name), to.retrieve_group(name));
    }
    difference = std::to_string(groups) + " groups";
    return true;
}

void group_copy(benchmark::State& state, tree_shape shape)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    if (!bench::load_plugin_once(bench::data_modifier_plugin()))
    {
        state.SkipWithError("the data modifier plug-in did not load");
        return;
    }
    group_tree_store trees(shape, count);
    ostrana::data_group root = trees.root();
    const nlohmann::json request = {{"callable_unit", "data-modifier.group-copy"},
                                    {"SourceGroup", "Source"},
                                    {"DestinationGroup", "Copy"},
                                    {"ScanRecursive", true}};
    std::string failure;
    // The copy's processor time, steadier than its wall time on a loaded machine.
    double copy_cpu = 0.0;
    const auto project = [&] {
        pembrix::status status;
        const double cpu_start = bench::thread_cpu_seconds();
        const double seconds = bench::seconds_of([&] { status = ostrana::callable_builder().evaluate(root, request); });
        copy_cpu += bench::thread_cpu_seconds() - cpu_start;
        std::string difference;
        if (!status)
            failure = status.message("; ");
        else if (!same_tree(root.retrieve_group("Source"), root.retrieve_group("Copy"), difference))
            failure = "the copy is not the source's: " + difference;
        root.delete_group("Copy");
        return seconds;
    };
    const auto baseline = [&] {
        const double seconds = bench::seconds_of(
            [&] { copy_directly(root.retrieve_group("Source"), root.create_group("Direct")); });
        root.delete_group("Direct");
        return seconds;
    };
    bench::run_paired(state, project, baseline);
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    state.counters["groups"] = static_cast<double>(count);
    state.counters["copy_cpu_ms"] = copy_cpu / static_cast<double>(state.iterations()) * 1e3;
}

} // namespace

BENCHMARK_CAPTURE(group_copy, flat, tree_shape::flat)
    ->Arg(20)
    ->Arg(1'000)
    ->Arg(2'000)
    ->Arg(4'000)
    ->Arg(20'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(group_copy, branching_8, tree_shape::branching)
    ->Arg(5'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(group_copy, chain, tree_shape::chain)->Arg(5'000)->UseManualTime()->Unit(benchmark::kMillisecond);
