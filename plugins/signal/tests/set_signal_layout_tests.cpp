// Sets seen as bundles of signals along an axis: counts, lengths, strides and the region of each
// signal, for the layouts the callables meet.
#include <ostrana/signal/set_signal_layout.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ostrana::signal;
using counts = std::vector<std::uint64_t>;
using extents = std::vector<std::int64_t>;

// Describes a set's shape and axis as a bundle of one-dimensional signals, then moves the
// resulting region from signal to signal. A region holds one offset per dimension followed by one
// count per dimension, with the whole length on the axis and 1 elsewhere. It starts at the first
// signal, and positioning rewrites only the offsets of the other dimensions, derived from the
// signal number and the strides.
TEST(SetSignalLayout, RankOne)
{
    const set_signal_layout layout = describe_set_signals(extents{250}, 0);
    EXPECT_EQ(layout.signal_count, 1u);
    EXPECT_EQ(layout.signal_length, 250u);
    EXPECT_EQ(layout.region, (counts{0, 250}));
    EXPECT_TRUE(layout.offset_slots.empty());
    EXPECT_TRUE(layout.other_extents.empty());
    EXPECT_EQ(layout.strides, (counts{1}));
}

TEST(SetSignalLayout, RowsAlongTheLastAxis)
{
    set_signal_layout layout = describe_set_signals(extents{3, 100}, 1);
    EXPECT_EQ(layout.signal_count, 3u);
    EXPECT_EQ(layout.signal_length, 100u);
    EXPECT_EQ(layout.region, (counts{0, 0, 1, 100}));
    EXPECT_EQ(layout.other_extents, (counts{3}));
    // Strides have one entry more than the other extents: the running products 1 and 3, the last
    // being the signal count.
    EXPECT_EQ(layout.strides, (counts{1, 3}));
    position_on_signal(layout, 2);
    EXPECT_EQ(layout.region, (counts{2, 0, 1, 100}));
}

TEST(SetSignalLayout, ColumnsAlongTheFirstAxis)
{
    set_signal_layout layout = describe_set_signals(extents{3, 100}, 0);
    EXPECT_EQ(layout.signal_count, 100u);
    EXPECT_EQ(layout.signal_length, 3u);
    EXPECT_EQ(layout.region, (counts{0, 0, 3, 1}));
    EXPECT_EQ(layout.strides, (counts{1, 100}));
    position_on_signal(layout, 7);
    EXPECT_EQ(layout.region, (counts{0, 7, 3, 1}));
}

TEST(SetSignalLayout, TheFirstOtherDimensionVariesFastest)
{
    set_signal_layout layout = describe_set_signals(extents{2, 4, 50}, 2);
    EXPECT_EQ(layout.strides, (counts{1, 2, 8}));
    EXPECT_EQ(layout.signal_count, 8u);
    position_on_signal(layout, 5);
    // Signal 5 over the other extents 2 and 4: 5 mod 2 = 1 and 5 / 2 mod 4 = 2.
    EXPECT_EQ(layout.region, (counts{1, 2, 0, 1, 1, 50}));
    // Every signal once, (k mod 2, k / 2 mod 4).
    for (std::uint64_t k = 0; k < layout.signal_count; ++k)
    {
        position_on_signal(layout, k);
        EXPECT_EQ(layout.region, (counts{k % 2, (k / 2) % 4, 0, 1, 1, 50})) << k;
    }
}

TEST(SetSignalLayout, MiddleAxis)
{
    set_signal_layout layout = describe_set_signals(extents{4, 13, 3}, 1);
    EXPECT_EQ(layout.signal_count, 12u);
    EXPECT_EQ(layout.signal_length, 13u);
    EXPECT_EQ(layout.region, (counts{0, 0, 0, 1, 13, 1}));
    position_on_signal(layout, 11);
    // The axis sits between the dimensions that vary, so its slot stays 0: 11 mod 4 = 3 goes
    // before it and 11 / 4 = 2 after it.
    EXPECT_EQ(layout.region, (counts{3, 0, 2, 1, 13, 1}));
}

TEST(SetSignalLayout, AnEmptyOtherDimensionLeavesNoSignal)
{
    EXPECT_EQ(describe_set_signals(extents{0, 100}, 1).signal_count, 0u);
    const set_signal_layout empty_axis = describe_set_signals(extents{3, 0}, 1);
    // An empty axis still counts its three signals, each of length 0, so a signal count above zero
    // does not mean that there are values.
    EXPECT_EQ(empty_axis.signal_count, 3u);
    EXPECT_EQ(empty_axis.signal_length, 0u);
}

TEST(SetSignalLayout, SignalNumbersBeyondDoublePrecision)
{
    // 2^53 + 1 is not a double: a quotient in double would put this signal at the wrong offset.
    const std::int64_t large = (std::int64_t{1} << 53) + 2;
    set_signal_layout layout = describe_set_signals(extents{large, 2, 1}, 2);
    // The number is one whole run of the first dimension, 2^53 + 2, plus 2^53 + 1: quotient 1,
    // remainder 2^53 + 1.
    position_on_signal(layout, static_cast<std::uint64_t>(large) + (std::uint64_t{1} << 53) + 1);
    EXPECT_EQ(layout.region, (counts{(std::uint64_t{1} << 53) + 1, 1, 0, 1, 1, 1}));
}

} // namespace
