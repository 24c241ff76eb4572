// The entry point answered directly (the library opened without the host): the detail record,
// the eight callable records in their published order, and null for the kinds it does not offer.
#include <ostrana/plugin_api.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Opens the plugin library for each test and calls its exported entry point through a plain
// function pointer. SetUp fills the handle and the pointer, the tests ask through that pointer
// either directly or by units(), and TearDown closes the handle. The functions that the returned
// records point to live in the library, so they are called only while it is open.
class DataModifierEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
        // with the loader's message and not at a later call.
        library = dlopen(DATA_MODIFIER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        entry = reinterpret_cast<ostrana::plugin_api_function>(dlsym(library, "ostrana_plugin_api"));
        ASSERT_NE(entry, nullptr);
    }

    void TearDown() override
    {
        // Runs even when an assertion in SetUp failed, in which case the handle may still be null.
        if (library)
            dlclose(library);
    }

    const ostrana::callable_unit_api* units(std::int32_t& count) const
    {
        // Cleared first, so a count left by an earlier call cannot pass for this answer.
        count = 0;
        return static_cast<const ostrana::callable_unit_api*>(entry(&count, ostrana::plugin_api_id::callable_unit));
    }

    void* library = nullptr;
    ostrana::plugin_api_function entry = nullptr;
};

TEST_F(DataModifierEntry, TheDetailRecordDescribesThePlugin)
{
    std::int32_t count = 0;
    const auto* detail = static_cast<const ostrana::plugin_detail_api*>(entry(&count, ostrana::plugin_api_id::detail));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(detail->name(), "wqr-ostrana.data-modifier");
    EXPECT_STREQ(detail->author(), "Zandok Solution inc.");
    EXPECT_STREQ(detail->version(), "0.8.1");
    EXPECT_STREQ(detail->description(), "Callable units to modify the structure of the data");
    // A search from position 0 can match only at the start, so a result of 0 means the prefix is
    // there.
    EXPECT_EQ(std::string(detail->url()).rfind("https://", 0), 0u) << detail->url();
}

TEST_F(DataModifierEntry, EightCallableRecordsInTheirPublishedOrder)
{
    std::int32_t count = 0;
    const ostrana::callable_unit_api* records = units(count);
    ASSERT_NE(records, nullptr);
    // Fatal on purpose: the loop indexes identifiers by count, and records 5 and 6 are read after
    // it.
    ASSERT_EQ(count, 8);
    const std::vector<std::string> identifiers = {
        "data-modifier.set-split",        "data-modifier.group-copy",
        "data-modifier.set-gather",       "data-modifier.nan-generation",
        "data-modifier.attribute-copy",   "zandok.data-modifier.split-set",
        "zandok.data-modifier.slice-set", "zandok.data-modifier.generate-nan-metrics-if-missing"};
    for (std::int32_t i = 0; i < count; ++i)
    {
        const ostrana::callable_unit_api& record = records[i];
        EXPECT_EQ(record.identifier(), identifiers[i]);
        ASSERT_NE(record.author, nullptr);
        EXPECT_STREQ(record.author(), "");
        EXPECT_STREQ(record.category(), "Data Modifier");
        EXPECT_NE(record.declare_properties, nullptr);
        EXPECT_NE(record.evaluate, nullptr);
        EXPECT_EQ(record.version, nullptr) << "the core's default applies";
        EXPECT_EQ(record.deprecation_date, nullptr) << "the core's default applies";
        for (const ostrana::reserved_slot slot : record.reserved)
            EXPECT_EQ(slot, nullptr);
        // Index 6 is slice-set, the one record with a description; in the others the pointer is
        // null and must not be called.
        if (i == 6)
            EXPECT_STREQ(record.description(), "Splits a set by creating references to its contents");
        else
            EXPECT_EQ(record.description, nullptr) << identifiers[i];
    }
    EXPECT_EQ(records[5].declare_properties, records[6].declare_properties) << "split-set and slice-set share it";
    EXPECT_NE(records[5].evaluate, records[6].evaluate);
}

TEST_F(DataModifierEntry, AskingTwiceGivesTheSameRecords)
{
    std::int32_t count = 0;
    const ostrana::callable_unit_api* first = units(count);
    std::vector<unsigned char> contents(sizeof(ostrana::callable_unit_api) * 8);
    // A byte snapshot taken before the second call shows records rewritten in place, which equal
    // addresses alone would miss.
    std::memcpy(contents.data(), first, contents.size());
    const ostrana::callable_unit_api* second = units(count);
    EXPECT_EQ(first, second);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(std::memcmp(contents.data(), second, contents.size()), 0);

    std::int32_t detail_count = 0;
    const void* detail = entry(&detail_count, ostrana::plugin_api_id::detail);
    EXPECT_EQ(entry(&detail_count, ostrana::plugin_api_id::detail), detail);
}

TEST_F(DataModifierEntry, OtherKindsAreNotOffered)
{
    for (const std::int32_t kind : {1, 2, 4, -1})
    {
        // A nonzero start value reveals an entry that writes the count, even to 0, before
        // refusing.
        std::int32_t count = 17;
        EXPECT_EQ(entry(&count, static_cast<ostrana::plugin_api_id>(kind)), nullptr) << kind;
        EXPECT_EQ(count, 17) << kind;
    }
}

} // namespace
