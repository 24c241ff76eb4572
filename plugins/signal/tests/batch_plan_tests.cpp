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

// A run of tied sets is one piece: never split between batches, taken whole by the batch within
// whose span its first set starts.
TEST(BatchPlan, ARunOfTiedSetsIsOnePieceOfOneBatch)
{
    const std::vector<std::uint64_t> counts{4, 3, 3, 5, 1, 2};
    // Offsets 0, 4, 7, 10, 15, 16; without ties, batches {0, 1}, {2, 3}, {4, 5} with a span of 6.
    const struct
    {
        std::vector<std::uint32_t> ties;
        std::vector<set_batch> batches;
    } cases[] = {
        {{}, {{0, 2, 0, 7}, {2, 4, 7, 15}, {4, 6, 15, 18}}},
        {{0, 0, 0, 0, 0, 0}, {{0, 2, 0, 7}, {2, 4, 7, 15}, {4, 6, 15, 18}}},
        // The tie of sets 1 and 2 starts within the first batch's span and ends past it.
        {{0, 3, 3, 0, 0, 0}, {{0, 3, 0, 10}, {3, 6, 10, 18}}},
        // A tie that starts a batch is taken whole, however far it runs.
        {{0, 0, 4, 4, 4, 0}, {{0, 2, 0, 7}, {2, 5, 7, 16}, {5, 6, 16, 18}}},
        // Two ties side by side stay two pieces.
        {{5, 5, 6, 6, 0, 0}, {{0, 2, 0, 7}, {2, 4, 7, 15}, {4, 6, 15, 18}}},
        {{1, 1, 1, 1, 1, 1}, {{0, 6, 0, 18}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan_batches(counts, 6, c.ties), c.batches);
}

} // namespace
