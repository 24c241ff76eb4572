// Filtering set records batch by batch, over a data set table that keeps float32 sets in memory
// and logs the plug-in's reads and writes: small batch spans show the offsets of later batches,
// and that no set is written before every set has been filtered.
#include "element_types.h"
#include "set_filtering.h"

#include <ostrana/signal/design_cache.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <map>
#include <string>

namespace {

using namespace ostrana::signal;
using strings = std::vector<std::string>;

// The sets of the fake table, by handle, and what was done to them: float32 sets, and sets of
// other types as their element type code and bytes.
struct memory_sets
{
    std::map<const void*, std::vector<float>> values;
    std::map<const void*, std::pair<std::uint8_t, std::vector<std::byte>>> typed;
    std::map<const void*, std::string> names;
    strings operations;
    // The name of a set whose reads fail.
    std::string unreadable;
    // Sets that read and write the values of another: a set of references to the whole of it, or
    // another name of it that the engine did not tell apart.
    std::map<const void*, const void*> shares;

    const void* storage(const void* set) const { return shares.contains(set) ? shares.at(set) : set; }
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
    const void* stored = current->storage(set);
    if (current->typed.contains(stored))
    {
        const auto& [code, bytes] = current->typed.at(stored);
        EXPECT_EQ(type, code);
        std::copy(bytes.begin(), bytes.end(), static_cast<std::byte*>(buffer));
        current->operations.push_back("read " + current->names.at(set));
        return true;
    }
    const std::vector<float>& values = current->values.at(stored);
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
    const void* stored = current->storage(set);
    if (current->typed.contains(stored))
    {
        auto& [code, bytes] = current->typed.at(stored);
        EXPECT_EQ(type, code);
        const auto* first = static_cast<const std::byte*>(data);
        std::copy(first, first + bytes.size(), bytes.begin());
        current->operations.push_back("write " + current->names.at(set));
        return true;
    }
    std::vector<float>& values = current->values.at(stored);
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
        record.type = OSTRANA_ELEMENT_FLOAT32;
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

    // A record of a set of one signal of T, kept in the store under its name.
    template <typename T>
    void add_typed(const std::string& name, const std::vector<T>& values)
    {
        add(name, {1, static_cast<std::int64_t>(values.size())}, 100.0f);
        const void* handle = records.back().set;
        store.values.erase(handle);
        records.back().type = ostrana::signal::element_code<T>();
        const auto* bytes = reinterpret_cast<const std::byte*>(values.data());
        store.typed[handle] = {records.back().type, std::vector<std::byte>(bytes, bytes + values.size() * sizeof(T))};
    }

    bool written() const
    {
        return std::any_of(store.operations.begin(), store.operations.end(),
                           [](const std::string& operation) { return operation.starts_with("write"); });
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

    filtering_outcome filter(std::uint64_t span = default_batch_span)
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
    // Value offsets 0, 60, 85, 85: A alone, then B, Empty and D. The sets of the second batch are
    // checked before the first is written.
    EXPECT_TRUE(filter(50));
    EXPECT_EQ(store.operations,
              (strings{"read B", "read D", "read A", "write A", "read B", "read D", "write B", "write D"}));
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

// A read that failed in a later batch stopped the run after the earlier batches were written.
TEST_F(SetFiltering, AReadThatFailsStopsBeforeAnySetIsWritten)
{
    add("A", {2, 30}, 100.0f);
    add("B", {1, 1, 25}, 200.0f);
    add("C", {20}, 100.0f);
    store.unreadable = "C";
    const std::vector<float> before = store.values.at(records[0].set);
    // A alone, then B and C: B and C are checked before A is written, and C fails.
    const filtering_outcome outcome = filter(50);
    EXPECT_EQ(outcome.batches.failed, batch_outcome::step::read);
    EXPECT_EQ(outcome.batches.record, 2u);
    EXPECT_FALSE(outcome.batches.written);
    EXPECT_EQ(store.operations, (strings{"read B"}));
    EXPECT_EQ(store.values.at(records[0].set), before);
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
    const filtering_outcome outcome = filter();
    EXPECT_EQ(outcome.batches.failed, batch_outcome::step::transform);
    EXPECT_EQ(outcome.batches.record, 0u);
    EXPECT_EQ(store.operations, (strings{"read Large", "read Small"}));
    EXPECT_EQ(store.values.at(records[0].set), before);
}

// The refused set in a batch of its own after A's: A was written before B was read. Values this
// close to the largest float32 are not cleared by the filter's amplification: B is filtered to
// tell, from the same read.
TEST_F(SetFiltering, ASetRefusedInALaterBatchLeavesTheEarlierBatchesUnwritten)
{
    add("A", {2, 30}, 100.0f);
    add("B", {1, 40}, 100.0f);
    std::vector<float>& large = store.values.at(records[1].set);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = i < 20 ? -3.3e38f : 3.3e38f;
    const std::vector<float> before = store.values.at(records[0].set);
    const filtering_outcome outcome = filter(50);
    EXPECT_EQ(outcome.batches.failed, batch_outcome::step::transform);
    EXPECT_EQ(outcome.batches.record, 1u);
    EXPECT_FALSE(outcome.batches.written);
    EXPECT_EQ(store.operations, (strings{"read B"}));
    EXPECT_EQ(store.values.at(records[0].set), before);
}

// Large values the filter keeps finite are filtered to tell, and pass.
TEST_F(SetFiltering, LargeValuesOfALaterBatchThatStayFiniteAreFilteredOnceChecked)
{
    add("A", {2, 30}, 100.0f);
    add("B", {1, 40}, 100.0f);
    std::vector<float>& large = store.values.at(records[1].set);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = 3e38f + 1e36f * static_cast<float>(i % 2);
    EXPECT_TRUE(filter(50));
    EXPECT_EQ(store.operations, (strings{"read B", "read A", "write A", "read B", "write B"}));
    for (float value : store.values.at(records[1].set))
        EXPECT_TRUE(std::isfinite(value));
}

// A set none of whose signals is long enough to filter is not written back.
TEST_F(SetFiltering, SetsWithoutASignalLongEnoughAreNotWritten)
{
    add("Long", {1, 40}, 100.0f);
    add("Short", {40, 7}, 100.0f);
    const std::vector<float> before = store.values.at(records[1].set);
    EXPECT_TRUE(filter());
    EXPECT_EQ(store.operations, (strings{"read Long", "read Short", "write Long"}));
    EXPECT_EQ(store.values.at(records[1].set), before);
}

// Sets of other types in a later batch are checked as float32 ones are: by the filter's
// amplification where their values lie far inside their type, otherwise by filtering them.
TEST_F(SetFiltering, LaterSetsOfEveryTypeAreCheckedBeforeTheFirstBatchIsWritten)
{
    std::vector<std::int8_t> int8_step(40, std::int8_t{-128});
    std::fill(int8_step.begin() + 20, int8_step.end(), std::int8_t{127});
    std::vector<double> float64_step(40, -1.7e308);
    std::fill(float64_step.begin() + 20, float64_step.end(), 1.7e308);
    std::vector<std::int16_t> small(40);
    for (std::size_t i = 0; i < small.size(); ++i)
        small[i] = static_cast<std::int16_t>(100.0 * std::sin(0.3 * static_cast<double>(i)));
    const std::vector<std::uint8_t> narrow{100, 105, 110, 104, 101, 108, 103, 107, 102, 109};
    // An int16 step far from the limits but too wide for the amplification alone.
    std::vector<std::int16_t> wide_step(40, std::int16_t{-20000});
    std::fill(wide_step.begin() + 20, wide_step.end(), std::int16_t{20000});
    const auto run = [&](auto values, bool refused, const std::string& what) {
        store = {};
        current = &store;
        records.clear();
        add("A", {2, 30}, 100.0f);
        const std::vector<float> before = store.values.at(records[0].set);
        add_typed("Later", values);
        const filtering_outcome outcome = filter(50);
        EXPECT_EQ(static_cast<bool>(outcome), !refused) << what;
        if (refused)
        {
            EXPECT_EQ(outcome.batches.failed, batch_outcome::step::transform) << what;
            EXPECT_EQ(outcome.batches.record, 1u) << what;
            EXPECT_FALSE(written()) << what;
            EXPECT_EQ(store.values.at(records[0].set), before) << what;
        }
        else
        {
            EXPECT_EQ(store.operations.back(), "write Later") << what;
        }
        return outcome;
    };
    // The first value that int8 cannot hold, for the message: below -128 before the step.
    const filtering_outcome int8_outcome = run(int8_step, true, "int8 step");
    ASSERT_TRUE(int8_outcome.unfit);
    EXPECT_TRUE(*int8_outcome.unfit < -128);
    EXPECT_FALSE(run(float64_step, true, "float64 step").unfit);
    run(small, false, "small int16 values");
    run(narrow, false, "narrow uint8 values");
    run(wide_step, false, "int16 step");
}

// A set of references writes into the set it refers to. A alone, then B and the slice, wrote A
// filtered and then the slice's values, read from A once filtered, filtered a second time over it.
// Tied, the slice is read with A, before either is written, and B (checked beforehand, as a set of
// a later batch) keeps its own batch.
TEST_F(SetFiltering, ASetOfReferencesIsReadWithTheSetWhoseValuesItHoldsBeforeEitherIsWritten)
{
    add("A", {2, 30}, 100.0f);
    add("B", {1, 40}, 100.0f);
    add("Slice", {2, 30}, 100.0f);
    records[2].type = static_cast<std::uint8_t>(OSTRANA_ELEMENT_FLOAT32 + references_type_offset);
    store.values.erase(records[2].set);
    store.shares[records[2].set] = records[0].set;
    records[0].tie = records[2].tie = 7;
    EXPECT_TRUE(filter(50));
    EXPECT_EQ(store.operations,
              (strings{"read B", "read A", "read Slice", "write A", "write Slice", "read B", "write B"}));
    EXPECT_EQ(store.values.at(records[0].set), filtered_alone(records[0]));
}

// The sets of a tie are processed together in the batch of the first, the batches they span
// joined, the others keeping their order; a set that fails there is named by its own place in the
// list.
TEST_F(SetFiltering, TiedSetsAreProcessedInTheBatchOfTheFirst)
{
    add("A", {1, 40}, 100.0f);
    add("B", {1, 40}, 100.0f);
    add("C", {1, 40}, 100.0f);
    add("D", {1, 40}, 100.0f);
    records[0].tie = records[2].tie = 2;
    const batch_schedule schedule = schedule_batches(records, 30);
    EXPECT_EQ(schedule.order, (std::vector<std::size_t>{0, 2, 1, 3}));
    EXPECT_EQ(schedule.batches, (std::vector<set_batch>{{0, 2, 0, 80}, {2, 3, 80, 120}, {3, 4, 120, 160}}));
    EXPECT_EQ(later_batch_records(records, 30), (std::vector<std::size_t>{1, 3}));
    store.unreadable = "C";
    const filtering_outcome outcome = filter(30);
    EXPECT_EQ(outcome.batches.failed, batch_outcome::step::read);
    EXPECT_EQ(outcome.batches.record, 2u);
    EXPECT_EQ(store.operations, (strings{"read B", "read D", "read A"}));
}

// The names of the sets each batch of the schedule reads, batch after batch.
std::vector<strings> batch_names(const batch_schedule& schedule, const std::vector<set_record>& records)
{
    std::vector<strings> names;
    for (const set_batch& batch : schedule.batches)
    {
        names.emplace_back();
        for (std::size_t at = batch.first; at < batch.last; ++at)
            names.back().push_back(records[schedule.order[at]].path);
    }
    return names;
}

// Each set tied to a set of references to its head, listed right after it (the order a slice named
// after its set gets) or all the slices first: each slice is read in its set's batch, and every
// batch holds the sets it holds without the slices, with their slices. Batches planned after the
// tied sets were placed side by side put each slice just past a batch boundary, and joining each
// tie's batches chained them all into one.
TEST_F(SetFiltering, ASliceTiedToEachSetIsReadInItsSetsBatchAndTheOtherBatchesStay)
{
    // Sets L of 40 values and slices S of 10, a span of 100: three sets start within each batch's
    // span, with or without their slices.
    const auto batches_of = [](bool slices_first) {
        std::vector<strings> batches;
        for (int k = 0; k < 7; ++k)
        {
            if (k % 3 == 0)
                batches.emplace_back();
            const std::string set = "L" + std::to_string(k);
            const std::string slice = "S" + std::to_string(k);
            batches.back().push_back(slices_first ? slice : set);
            batches.back().push_back(slices_first ? set : slice);
        }
        return batches;
    };
    for (const bool slices_first : {false, true})
    {
        store = {};
        current = &store;
        records.clear();
        for (const strings& batch : batches_of(slices_first))
            for (const std::string& name : batch)
                add(name, {1, name.starts_with("L") ? 40 : 10}, 100.0f);
        // Listed in name order: all the slices first, or each after its set.
        if (slices_first)
            std::stable_partition(records.begin(), records.end(),
                                  [](const set_record& record) { return record.path.starts_with("S"); });
        for (set_record& record : records)
            record.tie = static_cast<std::uint32_t>(std::stoi(record.path.substr(1)) + 1);

        const batch_schedule schedule = schedule_batches(records, 100);
        EXPECT_EQ(batch_names(schedule, records), batches_of(slices_first)) << "slices first: " << slices_first;
        EXPECT_EQ(largest_batch(schedule.batches), 150u);
        std::vector<set_record> alone;
        std::copy_if(records.begin(), records.end(), std::back_inserter(alone),
                     [](const set_record& record) { return record.path.starts_with("L"); });
        for (set_record& record : alone)
            record.tie = 0;
        EXPECT_EQ(schedule_batches(alone, 100).batches.size(), schedule.batches.size());

        // The sets of the later batches are checked first, then each batch reads its sets, each
        // slice with its set, before writing them.
        ASSERT_TRUE(filter(100));
        const std::vector<strings> batches = batches_of(slices_first);
        strings operations;
        for (std::size_t b = 1; b < batches.size(); ++b)
            for (const std::string& name : batches[b])
                operations.push_back("read " + name);
        for (const strings& batch : batches)
        {
            for (const std::string& name : batch)
                operations.push_back("read " + name);
            for (const std::string& name : batch)
                operations.push_back("write " + name);
        }
        EXPECT_EQ(store.operations, operations) << "slices first: " << slices_first;
    }
}

// Two names of one set that the engine did not tell apart: the second, in a later batch, was
// checked with the values it held before the first batch was written, and is refused once it was:
// the outcome tells that a set was written.
TEST_F(SetFiltering, ARefusalAfterAWriteTellsSo)
{
    std::vector<std::int8_t> step(40, std::int8_t{-119});
    std::fill(step.begin() + 20, step.end(), std::int8_t{119});
    add_typed("Step", step);
    add("Filler", {1, 60}, 100.0f);
    add_typed("Again", step);
    store.typed.erase(records[2].set);
    store.shares[records[2].set] = records[0].set;
    const filtering_outcome outcome = filter(50);
    EXPECT_EQ(outcome.batches.failed, batch_outcome::step::transform);
    EXPECT_EQ(outcome.batches.record, 2u);
    EXPECT_TRUE(outcome.batches.written);
    ASSERT_TRUE(outcome.unfit);
    EXPECT_EQ(*outcome.unfit, -129);
}

} // namespace
