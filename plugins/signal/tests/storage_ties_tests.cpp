// Which selected sets share stored values, from the blocks the engine names for each: a set of
// references is tied only to the sets whose values it holds, and, where its blocks are not known,
// to every set of its type.
#include "storage_ties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace ostrana::signal;
using blocks = std::vector<storage_block>;

set_record record_of(std::uint8_t type)
{
    set_record record;
    record.type = type;
    record.shape = {1, 10};
    return record;
}

constexpr std::uint8_t floats = OSTRANA_ELEMENT_FLOAT32;
constexpr std::uint8_t float_references = OSTRANA_ELEMENT_FLOAT32 + references_type_offset;
constexpr std::uint8_t bytes = OSTRANA_ELEMENT_INT8;
constexpr std::uint8_t byte_references = OSTRANA_ELEMENT_INT8 + references_type_offset;

// A block of the stored set numbered key.
storage_block block(std::uint64_t key, std::vector<std::uint64_t> offsets, std::vector<std::uint64_t> counts)
{
    storage_block made;
    made.key[0] = 1;
    made.key[1] = key;
    made.offsets = std::move(offsets);
    made.counts = std::move(counts);
    return made;
}

// Whether the records fall into the parts given as one letter per record (equal letters: one part).
void expect_parts(const std::vector<set_record>& records, const std::vector<const blocks*>& known,
                  const std::string& expected)
{
    const std::vector<std::size_t> parts = storage_parts(records, known);
    ASSERT_EQ(parts.size(), expected.size());
    for (std::size_t a = 0; a < parts.size(); ++a)
        for (std::size_t b = 0; b < parts.size(); ++b)
            EXPECT_EQ(parts[a] == parts[b], expected[a] == expected[b]) << expected << ": " << a << ", " << b;
}

TEST(StorageTies, ASetOfReferencesIsTiedOnlyToTheSetsWhoseValuesItHolds)
{
    // Sets 10, 11 and 12 whole; references to 100 values of 10; to two blocks of 11 and 12; to
    // the unselected set 20, twice apart and once over the first.
    const blocks first{block(10, {0, 0}, {1, 1000})};
    const blocks second{block(11, {0, 0}, {1, 1000})};
    const blocks third{block(12, {0, 0}, {1, 1000})};
    const blocks head_of_first{block(10, {0, 0}, {1, 100})};
    const blocks second_and_third{block(11, {0, 5}, {1, 3}), block(12, {0, 0}, {1, 1})};
    const blocks low{block(20, {0, 0}, {2, 50})};
    const blocks high{block(20, {2, 0}, {2, 50})};
    const blocks across{block(20, {1, 10}, {2, 5})};
    const blocks nothing{block(10, {0, 0}, {1, 0})};
    const std::vector<set_record> records{record_of(floats),           record_of(floats),           record_of(floats),
                                          record_of(float_references), record_of(float_references),
                                          record_of(float_references), record_of(float_references),
                                          record_of(float_references), record_of(float_references)};
    expect_parts(records, {&first, &second, &third, &head_of_first, &second_and_third, &low, &high, &across, &nothing},
                 "abbabcccd");
    // Without the reference across them, the two halves of set 20 share nothing.
    expect_parts(records, {&first, &second, &third, &head_of_first, &second_and_third, &low, &high, &nothing, &nothing},
                 "abbabcdef");
}

TEST(StorageTies, BlocksAreComparedInEveryDimension)
{
    // Slices of a set [3, 2, 60] as the data modifier makes them: one per marker and column.
    std::vector<blocks> slices;
    for (std::uint64_t marker = 0; marker < 3; ++marker)
        for (std::uint64_t column = 0; column < 2; ++column)
            slices.push_back({block(30, {marker, column, 0}, {1, 1, 60})});
    const blocks marker_one{block(30, {1, 0, 0}, {1, 2, 60})};
    const blocks late_samples{block(30, {0, 1, 50}, {3, 1, 10})};
    std::vector<set_record> records(6, record_of(float_references));
    std::vector<const blocks*> known;
    for (const blocks& slice : slices)
        known.push_back(&slice);
    expect_parts(records, known, "abcdef");
    records.push_back(record_of(float_references));
    known.push_back(&marker_one);
    expect_parts(records, known, "abccefc");
    records.push_back(record_of(float_references));
    known.push_back(&late_samples);
    expect_parts(records, known, "accceccc");
}

TEST(StorageTies, WhereBlocksAreNotKnownEverySetOfTheTypeIsTied)
{
    const blocks first{block(10, {0}, {10})};
    const blocks second{block(11, {0}, {10})};
    const blocks third{block(40, {0}, {10})};
    const blocks fourth{block(41, {0}, {10})};
    const std::vector<set_record> records{record_of(floats), record_of(floats), record_of(float_references),
                                          record_of(bytes), record_of(bytes)};
    // A set of references not known: tied to every float32 set, not to the int8 sets.
    expect_parts(records, {&first, &second, nullptr, &third, &fourth}, "aaabc");
    // An earlier host names no blocks: the sets of a type a set of references holds are tied, the
    // others stay apart.
    expect_parts(records, {nullptr, nullptr, nullptr, nullptr, nullptr}, "aaabc");
    const std::vector<set_record> int8_too{record_of(floats), record_of(bytes), record_of(byte_references),
                                           record_of(bytes)};
    expect_parts(int8_too, {nullptr, nullptr, nullptr, nullptr}, "abbb");
}

// Thousands of slices of one set, and the set itself: each slice is compared with the few that
// start where it lies, and the set, which holds them all, ties them all.
TEST(StorageTies, ManySlicesOfOneSet)
{
    constexpr std::uint64_t count = 5000;
    std::vector<blocks> slices;
    for (std::uint64_t i = 0; i < count; ++i)
        slices.push_back({block(50, {i, 0, 0}, {1, 3, 100})});
    std::vector<set_record> records(count, record_of(float_references));
    std::vector<const blocks*> known;
    for (const blocks& slice : slices)
        known.push_back(&slice);
    std::vector<std::size_t> parts = storage_parts(records, known);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(parts[i], i);
    const blocks whole{block(50, {0, 0, 0}, {count, 3, 100})};
    records.push_back(record_of(floats));
    known.push_back(&whole);
    parts = storage_parts(records, known);
    for (std::size_t part : parts)
        EXPECT_EQ(part, parts.front());
}

TEST(StorageTies, TheEnginesListReadsBlockAfterBlock)
{
    std::vector<storage_block> read;
    const std::vector<std::uint64_t> two{1, 10, 2, 0, 5, 1, 100, 1, 11, 1, 7, 3};
    ASSERT_TRUE(parse_storage_blocks(two, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].key[1], 10u);
    EXPECT_EQ(read[0].offsets, (std::vector<std::uint64_t>{0, 5}));
    EXPECT_EQ(read[0].counts, (std::vector<std::uint64_t>{1, 100}));
    EXPECT_EQ(read[1].key[1], 11u);
    EXPECT_EQ(read[1].offsets, (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(read[1].counts, (std::vector<std::uint64_t>{3}));
    EXPECT_TRUE(parse_storage_blocks({}, read));
    EXPECT_TRUE(read.empty());
    const std::vector<std::uint64_t> scalar{1, 12, 0};
    ASSERT_TRUE(parse_storage_blocks(scalar, read));
    EXPECT_TRUE(read.at(0).offsets.empty());
    const std::vector<std::vector<std::uint64_t>> cuts{{1, 10}, {1, 10, 2, 0, 5, 1}, {1, 10, std::uint64_t(-1), 0}};
    for (const std::vector<std::uint64_t>& cut : cuts)
        EXPECT_FALSE(parse_storage_blocks(cut, read));
}

} // namespace
