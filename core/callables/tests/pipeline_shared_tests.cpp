// Sub-pipelines that many steps share: a chain of pipeline files, each calling the next twice,
// reaches 2^(n-1) copies of its last pipeline. Its checks look at each pipeline once, and its DOT
// graph, which draws every copy, is refused past the size a graph may hold instead of filling
// memory.
#include "pipeline_test_support.h"

#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/data_store.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/log_capture.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace pipeline_testing;
using ostrana::callable_pipeline;

namespace {

ostrana::callable_pipeline_factory& factory()
{
    return ostrana::get_callable_pipeline_factory();
}

std::string link_name(std::size_t k)
{
    return fmt::format("chain.link.p{}", k);
}

// Link k of n: two steps running link k + 1, each under a condition on the variable
// subject.mass<k>; the last link detects with the test plug-in's callable.
std::string chain_link(std::size_t k, std::size_t n)
{
    std::string text = fmt::format("details: {{publisher: chain, extension: link, id: p{}, version: 1.0.0, name: "
                                   "Link {}}}\nparameters:\n  - {{name: Level, type: number, default: 1.5}}\nsteps:\n",
                                   k, k);
    if (k + 1 == n)
        return text + "  - task: test.threshold.detect\n    inputs: {FzThreshold: \"${{ parameters.Level }}\", "
                      "ResultName: Last}\n";
    for (int copy = 0; copy < 2; ++copy)
        text += fmt::format("  - task: {}\n    condition: \"${{{{ subject.mass{} > 0 }}}}\"\n"
                            "    inputs: {{Level: \"${{{{ parameters.Level * 2 }}}}\"}}\n",
                            link_name(k + 1), k);
    return text;
}

// Loads and registers the links of a chain of n files, the last first.
void register_chain(std::size_t n)
{
    for (std::size_t k = n; k-- > 0;)
        ASSERT_TRUE(factory().register_pipeline(load_yaml(chain_link(k, n))));
}

const callable_pipeline& chain_top()
{
    const callable_pipeline* found = nullptr;
    EXPECT_TRUE(factory().lookup_pipeline(&found, link_name(0)));
    return *found;
}

// The variables of the first n - 1 links, which every check must find.
std::set<std::string> chain_variables(std::size_t n)
{
    std::set<std::string> variables;
    for (std::size_t k = 0; k + 1 < n; ++k)
        variables.insert(fmt::format("subject.mass{}", k));
    return variables;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Each check of a chain of 40 links took days: a time limit tells.
void expect_child_exits_with(int expected, const std::function<int()>& body)
{
    const auto outcome = ostrana_testing::run_in_child(120, std::size_t{1} << 30, body);
    EXPECT_TRUE(outcome.exited && outcome.exit_code == expected)
        << outcome.describe() << ", expected an exit with " << expected;
}

class SharedSubPipelines : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(manager.load(&handle, TEST_PLUGIN_THRESHOLD)); }
    void TearDown() override { factory().unregister_all(); }

    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
};

} // namespace

TEST_F(SharedSubPipelines, ASmallChainRunsAndDrawsEveryCopy)
{
    register_chain(4);
    EXPECT_TRUE(chain_top().validate_dependencies());
    EXPECT_EQ(chain_top().requested_variables(), chain_variables(4));

    ostrana::data_store store;
    ostrana::data_group group = store.root();
    json context = {{"subject", {{"mass0", 1}, {"mass1", 1}, {"mass2", 1}}}};
    EXPECT_TRUE(chain_top().validate_variables_and_parameters(context));
    const pembrix::status ran = chain_top().execute(group, context);
    ASSERT_TRUE(ran) << ran.message("\n");
    EXPECT_EQ(group.retrieve_attribute("Last").read<double>(), 12.0);

    std::ostringstream dot;
    chain_top().dump(dot, dot_export_mode::compound);
    EXPECT_TRUE(dot.good());
    EXPECT_EQ(occurrences(dot.str(), "test.threshold.detect@1.2.0"), 8u);
    EXPECT_EQ(occurrences(dot.str(), "<chain.link.p3@1.0.0>"), 8u);
    expect_drawable(dot.str());
}

TEST_F(SharedSubPipelines, ChecksOfALongChainLookAtEachPipelineOnce)
{
    constexpr std::size_t links = 40;
    register_chain(links);
    expect_child_exits_with(0, [] { return chain_top().validate_dependencies().value(); });
    expect_child_exits_with(0, [] { return chain_top().requested_variables() == chain_variables(links) ? 0 : 2; });
    expect_child_exits_with(0, [] {
        json context = {{"subject", json::object()}};
        for (const std::string& variable : chain_variables(links))
            context["subject"][variable.substr(8)] = 1;
        if (!chain_top().validate_variables_and_parameters(context))
            return 2;
        const pembrix::status missing = chain_top().validate_variables_and_parameters(json::object());
        return missing.contextual_messages().size() == links - 1 ? 0 : 3;
    });
}

// Each thread keeps the pipelines its own check has seen: checks on several threads at once
// neither see nor clear one another's.
TEST_F(SharedSubPipelines, ChecksOnSeveralThreadsAtOnce)
{
    constexpr std::size_t links = 30;
    register_chain(links);
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                if (chain_top().validate_dependencies() && chain_top().requested_variables() == chain_variables(links))
                    ++passed;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(passed.load(), 8 * 20);
}

// Past the nesting limit every way down the chain is cut: the variables of the links within it
// are listed, the check names the limit, and the graph is refused, each at once.
TEST_F(SharedSubPipelines, ChainsPastTheNestingLimitAreCutAtOnce)
{
    constexpr std::size_t links = 70;
    register_chain(links);
    expect_child_exits_with(0, [] {
        // Links 0 to 63 are within the limit of 64 pipelines.
        return chain_top().requested_variables() == chain_variables(ostrana::max_pipeline_nesting + 1) ? 0 : 2;
    });
    expect_child_exits_with(4, [] { return chain_top().validate_dependencies().value(); });
    expect_child_exits_with(0, [] {
        std::ostringstream refused;
        chain_top().dump(refused, dot_export_mode::compound);
        return refused.fail() && refused.str().empty() ? 0 : 2;
    });
}

// A step missing a parameter deep in the chain is still found, by every way that reaches it.
TEST_F(SharedSubPipelines, ACheckedPipelineFailsAgainWhereverItIsReached)
{
    constexpr std::size_t links = 30;
    for (std::size_t k = links; k-- > 0;)
    {
        std::string text = chain_link(k, links);
        if (k == links - 2)
            text.replace(text.find("inputs: {Level"), text.find('\n', text.find("inputs: {Level")) -
                                                          text.find("inputs: {Level"),
                         "inputs: {}");
        ASSERT_TRUE(factory().register_pipeline(load_yaml(text)));
    }
    // The last link's Level has a default: nothing is missing.
    expect_child_exits_with(0, [] { return chain_top().validate_dependencies().value(); });
    factory().unregister_all();

    // Without the default, the first step that reaches the last link is refused.
    for (std::size_t k = links; k-- > 0;)
    {
        std::string text = chain_link(k, links);
        if (k == links - 1)
            text.replace(text.find(", default: 1.5"), 14, "");
        if (k == links - 2)
        {
            const std::size_t second = text.rfind("inputs: {Level");
            text.replace(second, text.find('\n', second) - second, "inputs: {}");
        }
        ASSERT_TRUE(factory().register_pipeline(load_yaml(text)));
    }
    expect_child_exits_with(4, [] {
        const pembrix::status result = chain_top().validate_dependencies();
        const std::string text = result.message("\n");
        return text.find("Parameter 'Level' in pipeline task 'chain.link.p29' does not have a default value") !=
                       std::string::npos
                   ? result.value()
                   : 2;
    });
}

TEST_F(SharedSubPipelines, GraphsPastTheBoundAreRefusedWhole)
{
    EXPECT_EQ(ostrana::max_dot_graph_steps, 4'000'000u);
    // 2^21 callable steps and 2^22 - 2 sub-pipeline steps: past the bound.
    register_chain(22);
    ostrana_testing::log_capture core_log{"ostrana"};
    const auto previous_logger = get_ostrana_logger();
    set_ostrana_logger(core_log.stream());
    std::ostringstream dot;
    chain_top().dump(dot, dot_export_mode::compound);
    set_ostrana_logger(previous_logger);
    EXPECT_TRUE(dot.fail());
    EXPECT_TRUE(dot.str().empty());
    ASSERT_FALSE(core_log.messages().empty());
    EXPECT_EQ(core_log.messages().back(),
              "error: Pipeline chain.link.p0@1.0.0 is not drawn: its graph would hold more than 4000000 steps "
              "(each step of a sub-pipeline counts wherever it is drawn), the most a graph may hold");

    // 2^15 callable steps and 2^16 - 2 sub-pipeline steps, 98,302 in all: drawn.
    factory().unregister_all();
    register_chain(16);
    std::ostringstream drawn;
    chain_top().dump(drawn, dot_export_mode::compound);
    EXPECT_TRUE(drawn.good());
    EXPECT_EQ(occurrences(drawn.str(), "test.threshold.detect@1.2.0"), 1u << 15);

    // Far past the bound, the refusal comes as fast.
    factory().unregister_all();
    register_chain(60);
    expect_child_exits_with(0, [] {
        std::ostringstream refused;
        chain_top().dump(refused, dot_export_mode::simple);
        return refused.fail() && refused.str().empty() ? 0 : 2;
    });
}

namespace {

// A pipeline whose steps each run the inner pipeline.
std::string outer_pipeline(std::size_t steps)
{
    std::string outer = "details: {publisher: bound, extension: test, id: outer, version: 1.0.0, name: Outer}\nsteps:\n";
    for (std::size_t i = 0; i < steps; ++i)
        outer += "  - task: bound.test.inner\n";
    return outer;
}

} // namespace

// The bound counts every step drawn: callable steps and sub-pipeline steps alike. A wide flat
// graph of a hundred thousand steps and more is drawn whole.
TEST_F(SharedSubPipelines, TheBoundIsExact)
{
    constexpr std::size_t inner_steps = 999;
    std::string inner = "details: {publisher: bound, extension: test, id: inner, version: 1.0.0, name: Inner}\nsteps:\n";
    for (std::size_t i = 0; i < inner_steps; ++i)
        inner += fmt::format("  - task: test.threshold.detect\n    inputs: {{ResultName: R{}}}\n", i);
    ASSERT_TRUE(factory().register_pipeline(load_yaml(inner)));
    // 111 sub-pipeline steps of 999 callable steps each: 111,000 steps in all.
    const auto wide = load_yaml(outer_pipeline(111));
    std::ostringstream drawn;
    wide->dump(drawn, dot_export_mode::simple);
    EXPECT_TRUE(drawn.good());
    EXPECT_EQ(occurrences(drawn.str(), "test.threshold.detect@1.2.0"), 110'889u);

    // 4,000 sub-pipeline steps of 999 callable steps each are the bound; one more step is past it.
    const auto past_bound =
        load_yaml(outer_pipeline(4'000) + "  - task: test.threshold.detect\n    inputs: {ResultName: One}\n");
    std::ostringstream refused;
    past_bound->dump(refused, dot_export_mode::simple);
    EXPECT_TRUE(refused.fail());
    EXPECT_TRUE(refused.str().empty());
}
