// Batches of consecutive sets bounded by their value offsets.
#include <ostrana/signal/batch_plan.h>

#include <gtest/gtest.h>

namespace {

using namespace ostrana::signal;

TEST(BatchPlan, SetsStartingWithinTheSpanShareABatch)
{
    const std::vector<std::uint64_t> counts{4, 3, 3, 5, 1};
    // Offsets 0, 4, 7, 10, 15.
    EXPECT_EQ(plan_batches(counts, 10), (std::vector<set_batch>{{0, 4, 0, 15}, {4, 5, 15, 16}}));
    EXPECT_EQ(plan_batches(counts, 6), (std::vector<set_batch>{{0, 2, 0, 7}, {2, 4, 7, 15}, {4, 5, 15, 16}}));
    EXPECT_EQ(plan_batches(counts, 0).size(), 5u);
    EXPECT_EQ(largest_batch(plan_batches(counts, 10)), 15u);
}

TEST(BatchPlan, EverySetInOneBatchTakesTheTotal)
{
    const std::vector<std::uint64_t> counts{600, 0, 300};
    const std::vector<set_batch> batches = plan_batches(counts);
    EXPECT_EQ(batches, (std::vector<set_batch>{{0, 3, 0, 900}}));
    EXPECT_EQ(largest_batch(batches), 900u);
}

TEST(BatchPlan, NoSetNoBatch)
{
    EXPECT_TRUE(plan_batches({}).empty());
    EXPECT_EQ(largest_batch({}), 0u);
}

TEST(BatchPlan, ALongSetOpensItsOwnBatch)
{
    const std::vector<std::uint64_t> counts{default_batch_span + 1, 5, 7};
    EXPECT_EQ(plan_batches(counts), (std::vector<set_batch>{{0, 1, 0, default_batch_span + 1},
                                                             {1, 3, default_batch_span + 1, default_batch_span + 13}}));
}

} // namespace
