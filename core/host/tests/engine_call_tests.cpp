// Engine dispatch: which identifiers give a table, which give null, and that a table is one
// object at one address for the whole process.
#include <ostrana/engine_call.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using ostrana::engine_api_id;

namespace {

// Asks the engine for a table by plain number, so that the tests can also try numbers that have no
// table. The numbers run in blocks of 32 per version, with the table's place inside the block: 103
// is 3 * 32 + 7, the fourth version of table 7. The tests first establish which numbers answer and
// that a repeated call gives the same address. They then compare each later layout with its
// predecessor, and finally check which function pointers different tables share.
void* call(std::uint16_t id)
{
    return ostrana::engine_call(static_cast<engine_api_id>(id));
}

// Every identifier of both versions.
const std::uint16_t served[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};

TEST(EngineCall, ServedIdentifiersGiveOneStableTableEach)
{
    for (std::uint16_t id : served)
    {
        void* first = call(id);
        // A fatal check, so one missing number ends the loop; the stream output names it.
        ASSERT_NE(first, nullptr) << id;
        EXPECT_EQ(call(id), first) << id;
    }
}

TEST(EngineCall, EachVersionHasItsOwnTable)
{
    // Adding 32 moves to the same place in the second version's block, which must be a separate
    // object.
    for (std::uint16_t id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_NE(call(id), call(static_cast<std::uint16_t>(id + 32))) << id;
}

TEST(EngineCall, UnknownIdentifiersAnswerNull)
{
    // Mostly edges: 12 and 44 follow the last tables of the first two versions, 31 and 63 end
    // their blocks, 64 opens the third, and 65535 is the largest 16-bit number.
    for (std::uint16_t id : {12, 20, 31, 44, 63, 64, 100, 65535})
        EXPECT_EQ(call(id), nullptr) << id;
}

TEST(EngineCall, TheThirdVersionHoldsTheContextAndDataTablesOnly)
{
    for (std::uint16_t id : {70, 71, 72})
    {
        void* table = call(id);
        ASSERT_NE(table, nullptr) << id;
        EXPECT_EQ(call(id), table) << id;
        // Subtracting 32 gives 38, 39 and 40, the same places in the second version.
        EXPECT_NE(table, call(static_cast<std::uint16_t>(id - 32))) << id;
    }
    // Walks the whole block of the third version, 64 to 95, so a table added there fails this test
    // until it is listed.
    for (std::uint16_t id = 64; id < 96; ++id)
    {
        if (id >= 70 && id <= 72)
            continue;
        EXPECT_EQ(call(id), nullptr) << id;
    }
}

TEST(EngineCall, TheFourthToSeventhVersionsHoldTheirTablesOnly)
{
    // The fourth and fifth versions hold the data group and data set tables, the sixth and seventh
    // the data set table; each differs from the table of the version before.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> tables = {
        {103, 71}, {104, 72}, {135, 103}, {136, 104}, {168, 136}, {200, 168}};
    // Each pair is a table and its predecessor one block lower, for example 200 = 6 * 32 + 8 and
    // 168 = 5 * 32 + 8.
    for (const auto& [id, earlier] : tables)
    {
        void* table = call(id);
        ASSERT_NE(table, nullptr) << id;
        EXPECT_EQ(call(id), table) << id;
        EXPECT_NE(table, call(earlier)) << id;
    }
    // Covers the four blocks from 3 * 32 = 96 up to, but not including, 7 * 32 = 224. A new table
    // in this range must be added both to the pairs above and to this condition.
    for (std::uint16_t id = 96; id < 224; ++id)
    {
        if (id == 103 || id == 104 || id == 135 || id == 136 || id == 168 || id == 200)
            continue;
        EXPECT_EQ(call(id), nullptr) << id;
    }
}

TEST(EngineCall, TheFifthGroupTableHoldsTheFourthOnesSlots)
{
    const auto* v4 = static_cast<const ostrana::data_group_api_v4*>(call(103));
    const auto* v5 = static_cast<const ostrana::data_group_api_v5*>(call(135));
    // The size of the older struct limits the comparison, so new slots may only follow the old
    // ones. A slot inserted or reordered among the old ones would shift the pointers and fail
    // here.
    EXPECT_EQ(std::memcmp(v4, v5, sizeof(ostrana::data_group_api_v4)), 0);
    EXPECT_NE(v5->list_link_names, nullptr);
}

TEST(EngineCall, TheFifthSetTableHoldsTheFourthOnesSlots)
{
    const auto* v4 = static_cast<const ostrana::data_set_api_v4*>(call(104));
    const auto* v5 = static_cast<const ostrana::data_set_api_v5*>(call(136));
    EXPECT_EQ(std::memcmp(v4, v5, sizeof(ostrana::data_set_api_v4)), 0);
    // The comparison stops before the added slot, so that one is checked separately for being
    // filled.
    EXPECT_NE(v5->storage_layout, nullptr);
}

TEST(EngineCall, TheSixthSetTableHoldsTheFifthOnesSlots)
{
    const auto* v5 = static_cast<const ostrana::data_set_api_v5*>(call(136));
    const auto* v6 = static_cast<const ostrana::data_set_api_v6*>(call(168));
    EXPECT_EQ(std::memcmp(v5, v6, sizeof(ostrana::data_set_api_v5)), 0);
    EXPECT_NE(v6->storage_filters, nullptr);
}

TEST(EngineCall, TheSeventhSetTableHoldsTheSixthOnesSlots)
{
    const auto* v6 = static_cast<const ostrana::data_set_api_v6*>(call(168));
    const auto* v7 = static_cast<const ostrana::data_set_api_v7*>(call(200));
    // The whole sixth layout is compared, so this also covers the slots that the sixth version
    // took over from the fifth.
    EXPECT_EQ(std::memcmp(v6, v7, sizeof(ostrana::data_set_api_v6)), 0);
    EXPECT_NE(v7->retrieve_set_caching_chunks, nullptr);
}

TEST(EngineCall, TheFourthSetTableHoldsTheThirdOnesSlots)
{
    const auto* v3 = static_cast<const ostrana::data_set_api_v3*>(call(72));
    const auto* v4 = static_cast<const ostrana::data_set_api_v4*>(call(104));
    EXPECT_EQ(std::memcmp(v3, v4, sizeof(ostrana::data_set_api_v3)), 0);
    // Both slots lie beyond the third layout and would escape the comparison above.
    EXPECT_NE(v4->storage_blocks, nullptr);
    EXPECT_NE(v4->resize_refusal, nullptr);
}

TEST(EngineCall, TheFourthGroupTableHoldsTheThirdOnesSlots)
{
    const auto* v3 = static_cast<const ostrana::data_group_api_v3*>(call(71));
    const auto* v4 = static_cast<const ostrana::data_group_api_v4*>(call(103));
    EXPECT_EQ(std::memcmp(v3, v4, sizeof(ostrana::data_group_api_v3)), 0);
    EXPECT_NE(v4->remove_link, nullptr);
    EXPECT_NE(v4->remove_attribute, nullptr);
    EXPECT_NE(v4->object_key, nullptr);
}

TEST(EngineCall, TheThirdSetTableHoldsTheSecondOnesSlots)
{
    const auto* v2 = static_cast<const ostrana::data_set_api_v2*>(call(40));
    // The cast from void* checks nothing, so the number and the struct type must be changed
    // together.
    const auto* v3 = static_cast<const ostrana::data_set_api_v3*>(call(72));
    // Every slot of the second version, at once.
    EXPECT_EQ(std::memcmp(v2, v3, sizeof(ostrana::data_set_api_v2)), 0);
    EXPECT_NE(v3->set_type, nullptr);
}

TEST(EngineCall, TheThirdGroupTableHoldsTheSecondOnesSlots)
{
    const auto* v2 = static_cast<const ostrana::data_group_api_v2*>(call(39));
    const auto* v3 = static_cast<const ostrana::data_group_api_v3*>(call(71));
    EXPECT_EQ(std::memcmp(v2, v3, sizeof(ostrana::data_group_api_v2)), 0);
    EXPECT_NE(v3->same_object, nullptr);
}

TEST(EngineCall, VersionEntriesTakeTheLoweredIdentifier)
{
    // A version's own entry takes the number without the version offset: platform_v1 gives table 5
    // through the first entry and 5 + 32 = 37 through the second.
    EXPECT_EQ(ostrana::sdk_v1::engine_call_v1(engine_api_id::platform_v1), call(5));
    EXPECT_EQ(ostrana::sdk_v2::engine_call_v2(engine_api_id::platform_v1), call(37));
    EXPECT_EQ(ostrana::sdk_v1::engine_call_v1(engine_api_id::platform_v2), nullptr);
    // Even the second version's entry answers null to platform_v2, because the caller must lower
    // the identifier first.
    EXPECT_EQ(ostrana::sdk_v2::engine_call_v2(engine_api_id::platform_v2), nullptr);
}

TEST(EngineCall, SameSlotsInBothVersionsOfASharedLayout)
{
    const auto* v1 = static_cast<const ostrana::device_api*>(call(11));
    const auto* v2 = static_cast<const ostrana::device_api*>(call(43));
    // The two tables are separate objects, so it is the function pointers inside them that must
    // match.
    EXPECT_EQ(v1->name, v2->name);
    EXPECT_EQ(v1->data, v2->data);
    const auto* text_v1 = static_cast<const ostrana::device_text_api*>(call(10));
    const auto* text_v2 = static_cast<const ostrana::device_text_api*>(call(42));
    EXPECT_EQ(text_v1->read_line, text_v2->read_line);
    const auto* platform_v1 = static_cast<const ostrana::platform_api*>(call(5));
    const auto* platform_v2 = static_cast<const ostrana::platform_api*>(call(37));
    EXPECT_EQ(platform_v1->platform, platform_v2->platform);
}

TEST(EngineCall, DeviceBasicsAreOneFunctionPerSlotAcrossTables)
{
    const auto* text = static_cast<const ostrana::device_text_api*>(call(10));
    const auto* device = static_cast<const ostrana::device_api*>(call(11));
    // A device can be positioned, cleared or queried through either table with the same effect,
    // since both hold the same functions.
    EXPECT_EQ(text->name, device->name);
    EXPECT_EQ(text->at_end, device->at_end);
    EXPECT_EQ(text->set_exceptions, device->set_exceptions);
    EXPECT_EQ(text->seek_begin, device->seek_begin);
    EXPECT_EQ(text->seek_current, device->seek_current);
    EXPECT_EQ(text->seek_end, device->seek_end);
    EXPECT_EQ(text->clear, device->clear);
}

} // namespace
