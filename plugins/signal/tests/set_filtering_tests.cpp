// Filtering set records batch by batch, over a data set table that keeps sets in memory and logs
// the plug-in's reads and writes: small batch spans show the offsets of later batches.
#include "set_filtering.h"

#include <ostrana/signal/design_cache.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using namespace ostrana::signal;
using strings = std::vector<std::string>;

// The sets of the fake table, by handle, and what was done to them.
struct memory_sets
{
    std::map<const void*, std::vector<float>> values;
    std::map<const void*, std::string> names;
    strings operations;
    // The name of a set whose reads fail.
    std::string unreadable;
};
memory_sets* current = nullptr;

std::uint64_t region_count(const std::uint64_t* region, std::uint64_t size)
{
    std::uint64_t count = 1;
    for (std::uint64_t i = size / 2; i < size; ++i)
        count *= region[i];
    return count;
}

bool read_region(std::uint8_t type, ostrana::data_set_contextualized* set, void* buffer, const std::uint64_t* region,
                 std::uint64_t size)
{
    const std::vector<float>& values = current->values.at(set);
    EXPECT_EQ(type, OSTRANA_ELEMENT_FLOAT32);
    EXPECT_EQ(region_count(region, size), values.size());
    if (current->names.at(set) == current->unreadable)
        return false;
    std::copy(values.begin(), values.end(), static_cast<float*>(buffer));
    current->operations.push_back("read " + current->names.at(set));
    return true;
}

bool write_region(std::uint8_t type, ostrana::data_set_contextualized* set, const void* data,
                  const std::uint64_t* region, std::uint64_t size)
{
    std::vector<float>& values = current->values.at(set);
    EXPECT_EQ(type, OSTRANA_ELEMENT_FLOAT32);
    EXPECT_EQ(region_count(region, size), values.size());
    const auto* floats = static_cast<const float*>(data);
    std::copy(floats, floats + values.size(), values.begin());
    current->operations.push_back("write " + current->names.at(set));
    return true;
}

class SetFiltering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        current = &store;
        table.read_set_region_v2 = &read_region;
        table.write_set_region_v2 = &write_region;
    }
    void TearDown() override { current = nullptr; }

    // A record of a set whose values are a noisy sine, kept in the store under its name.
    void add(const std::string& name, std::vector<std::int64_t> shape, float rate, std::int64_t axis = -1)
    {
        handles.push_back(std::make_unique<char>());
        const void* handle = handles.back().get();
        set_record record;
        record.set = static_cast<ostrana::data_set_contextualized*>(const_cast<void*>(handle));
        record.path = name;
        record.shape = shape;
        record.sample_rate = rate;
        record.axis = axis < 0 ? std::ssize(shape) - 1 : axis;
        record.region.assign(shape.size(), 0);
        for (std::int64_t extent : shape)
            record.region.push_back(static_cast<std::uint64_t>(extent));
        std::vector<float> values(record.value_count());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) + 0.2 * static_cast<double>(i % 5));
        store.values[handle] = values;
        store.names[handle] = name;
        records.push_back(std::move(record));
    }

    // The values of a record filtered on their own, signal by signal, with the kernel.
    std::vector<float> filtered_alone(const set_record& record) const
    {
        std::vector<float> values(record.value_count());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) + 0.2 * static_cast<double>(i % 5));
        const zero_lag_filter filter = make_filter(parameters, record.sample_rate);
        const auto axis = static_cast<std::size_t>(record.axis);
        std::int64_t inner = 1;
        for (std::size_t d = axis + 1; d < record.shape.size(); ++d)
            inner *= record.shape[d];
        const std::int64_t length = record.shape[axis];
        filter_workspace workspace;
        for (std::int64_t start = 0; start < std::ssize(values); ++start)
            if ((start / inner) % length == 0)
                filter.filter_signal(values.data() + start, static_cast<std::size_t>(length), workspace, inner);
        return values;
    }

    batch_outcome filter(std::uint64_t span = default_batch_span)
    {
        std::vector<float> rates;
        for (const set_record& record : records)
            rates.push_back(record.sample_rate);
        return filter_set_batches(records, build_design_cache(rates, parameters), table, span);
    }

    memory_sets store;
    ostrana::data_set_api_v3 table{};
    std::vector<std::unique_ptr<char>> handles;
    std::vector<set_record> records;
    filter_parameters parameters{6.0, 4, 0.0, bandform::low_pass};
};

TEST_F(SetFiltering, LaterBatchesFindTheirSetsAtTheirOffsets)
{
    add("A", {2, 30}, 100.0f);
    add("B", {1, 1, 25}, 200.0f);
    add("Empty", {0, 5}, 100.0f);
    add("D", {40, 1}, 100.0f, 0);
    // Value offsets 0, 60, 85, 85: A alone, then B, Empty and D.
    EXPECT_TRUE(filter(50));
    EXPECT_EQ(store.operations, (strings{"read A", "write A", "read B", "read D", "write B", "write D"}));
    for (const set_record& record : records)
        EXPECT_EQ(store.values.at(record.set), filtered_alone(record)) << record.path;
}

TEST_F(SetFiltering, OneBatchReadsEverySetBeforeWritingAny)
{
    add("A", {3, 1, 20}, 100.0f);
    add("B", {20}, 150.0f);
    EXPECT_TRUE(filter());
    EXPECT_EQ(store.operations, (strings{"read A", "read B", "write A", "write B"}));
    for (const set_record& record : records)
        EXPECT_EQ(store.values.at(record.set), filtered_alone(record)) << record.path;
}

TEST_F(SetFiltering, AReadThatFailsStopsBeforeTheBatchWritesAnything)
{
    add("A", {2, 30}, 100.0f);
    add("B", {1, 1, 25}, 200.0f);
    add("C", {20}, 100.0f);
    store.unreadable = "C";
    const std::vector<float> before = store.values.at(records[0].set);
    // A alone, then B and C: A is written, B is read, C fails, B stays as it was.
    const batch_outcome outcome = filter(50);
    EXPECT_EQ(outcome.failed, batch_outcome::step::read);
    EXPECT_EQ(outcome.record, 2u);
    EXPECT_EQ(store.operations, (strings{"read A", "write A", "read B"}));
    EXPECT_NE(store.values.at(records[0].set), before);
}

TEST_F(SetFiltering, FiniteValuesThatWouldComeOutInfiniteAreNotWritten)
{
    add("Large", {1, 40}, 100.0f);
    add("Small", {1, 40}, 100.0f);
    // A step from the largest float32 to its opposite overshoots past it.
    std::vector<float>& large = store.values.at(records[0].set);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = i < 20 ? 3.4e38f : -3.4e38f;
    const std::vector<float> before = large;
    const batch_outcome outcome = filter();
    EXPECT_EQ(outcome.failed, batch_outcome::step::transform);
    EXPECT_EQ(outcome.record, 0u);
    EXPECT_EQ(store.operations, (strings{"read Large", "read Small"}));
    EXPECT_EQ(store.values.at(records[0].set), before);
}

} // namespace
