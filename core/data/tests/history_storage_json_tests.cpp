// The JSON history: the texts it writes, incremental retrieval, copies, and failures that neither lose operations nor leave unreadable elements.
#include "data_test_support.h"
#include "history_test_support.h"

#include <ostrana/data_group.h>
#include <ostrana/data_selection.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>
#include <ostrana/history_storage_json.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::store_test;
using history_testing::counting_id;
using history_testing::emplace_numbered;
using history_testing::expect_numbered_history;
using history_testing::expect_single_operation;
using history_testing::numbered_operation;
using history_testing::sample_operation;
using history_testing::sample_text;
using history_testing::set_length;
using history_testing::write_numbered;
using texts = std::vector<std::string>;

using HistoryJson = store_test;

namespace {

const char* const set_path = "/History/OperationsJson";

data_set history_set(data_store& store)
{
    return store.root().retrieve_set(set_path);
}

std::int64_t length(data_store& store)
{
    return set_length(store, set_path);
}

// Every element of the set, read through the store.
texts elements(data_store& store)
{
    data_set set = history_set(store);
    texts out;
    set.select(set.shape(false), false).read_values(out);
    return out;
}

// Overwrites element index of the set.
void overwrite(data_store& store, std::uint64_t index, const std::string& text)
{
    data_set set = history_set(store);
    const std::uint64_t region[2] = {index, 1};
    const char* characters = text.c_str();
    ASSERT_TRUE(set.select(region, 2, false).write(&characters));
}

} // namespace

TEST_F(HistoryJson, HistoryIsASetOfStrings)
{
    data_store store;
    history_storage_json storage(store);
    ASSERT_TRUE(store.root().exists_set(set_path));
    EXPECT_EQ(history_set(store).type(), dt_string);
    EXPECT_EQ(history_set(store).shape(false), data_shape{0});
}

TEST_F(HistoryJson, FlushWritesCompactTextsInKeyOrder)
{
    data_store store;
    history_storage_json storage(store);
    ASSERT_TRUE(storage.emplace_operation(sample_operation()));
    ASSERT_TRUE(emplace_numbered(storage, 1));
    ASSERT_TRUE(emplace_numbered(storage, 2));
    EXPECT_EQ(length(store), 0);
    ASSERT_TRUE(storage.flush_history());
    EXPECT_EQ(length(store), 3);
    const auto written = elements(store);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], sample_text);
    EXPECT_EQ(written[2], nlohmann::json(numbered_operation(2)).dump());

    // Nothing pending: nothing written.
    EXPECT_TRUE(storage.flush_history());
    EXPECT_EQ(length(store), 3);
    EXPECT_TRUE(errors().empty());
}

TEST_F(HistoryJson, NonAsciiTextsAreWrittenAsUtf8)
{
    data_store store;
    history_storage_json storage(store);
    const history_operation operation(counting_id(9), "Größe ☃", 1, counting_id(3), 2, 3, "{}", "", "日本語");
    ASSERT_TRUE(storage.emplace_operation(operation));
    ASSERT_TRUE(storage.flush_history());
    const auto written = elements(store);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("\"Name\":\"Größe ☃\""), std::string::npos) << written[0];
    expect_single_operation(storage.retrieve_history(), operation);
}

TEST_F(HistoryJson, RetrievalReadsOnlyNewElements)
{
    data_store store;
    write_numbered<history_storage_json>(store, 0, 5);
    history_storage_json storage(store);
    expect_numbered_history(storage.retrieve_history(), 5);

    // Elements already read are not read again: spoiling one changes nothing.
    overwrite(store, 0, "not JSON");
    for (std::uint64_t n = 5; n < 7; ++n)
        ASSERT_TRUE(emplace_numbered(storage, n));
    ASSERT_TRUE(storage.flush_history());
    expect_numbered_history(storage.retrieve_history(), 7);
}

TEST_F(HistoryJson, PendingOperationsAreNotRetrieved)
{
    data_store store;
    history_storage_json storage(store);
    ASSERT_TRUE(emplace_numbered(storage, 0));
    ASSERT_TRUE(emplace_numbered(storage, 1));
    expect_numbered_history(storage.retrieve_history(), 0);
    ASSERT_TRUE(storage.flush_history());
    expect_numbered_history(storage.retrieve_history(), 2);
}

TEST_F(HistoryJson, CopiesShareTheSetAndKeepTheirOwnState)
{
    data_store store;
    history_storage_json original(store);
    ASSERT_TRUE(emplace_numbered(original, 0));
    history_storage_json copy(original);
    // The copy writes the pending text it took over into the same set.
    ASSERT_TRUE(copy.flush_history());
    EXPECT_EQ(length(store), 1);
    expect_numbered_history(copy.retrieve_history(), 1);
    // The original reads what the set holds, which the copy wrote.
    expect_numbered_history(original.retrieve_history(), 1);

    history_storage_json assigned(store);
    assigned = copy;
    expect_numbered_history(assigned.retrieve_history(), 1);
    history_storage_json moved(std::move(assigned));
    ASSERT_TRUE(emplace_numbered(moved, 1));
    ASSERT_TRUE(moved.flush_history());
    expect_numbered_history(moved.retrieve_history(), 2);
}

TEST_F(HistoryJson, InvalidUtf8IsWrittenWithReplacementCharacters)
{
    data_store store;
    history_storage_json storage(store);
    const history_operation operation(counting_id(0), "bad \xff", 0, counting_id(1), 0, 0, "{\"k\":\"\xc3\"}",
                                      "\xe2\x82", "\xf0\x9f\x98\x80 ok \x80");
    history_operation moved = operation;
    EXPECT_NO_THROW(EXPECT_TRUE(storage.emplace_operation(operation)));
    EXPECT_NO_THROW(EXPECT_TRUE(storage.emplace_operation(std::move(moved))));
    EXPECT_NO_THROW(EXPECT_TRUE(storage.emplace_operation(counting_id(2), "bad \xff", 0, counting_id(1), 0, 0, "", "",
                                                          "")));
    ASSERT_TRUE(storage.flush_history());
    EXPECT_EQ(length(store), 3);
    const auto back = storage.retrieve_history();
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 3u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const history_operation& read = (*back)[i];
        EXPECT_EQ(read.name(), "bad \xEF\xBF\xBD");
        EXPECT_EQ(read.options(), "{\"k\":\"\xEF\xBF\xBD\"}");
        EXPECT_EQ(read.status(), "\xEF\xBF\xBD");
        EXPECT_EQ(read.environment(), "\xf0\x9f\x98\x80 ok \xEF\xBF\xBD");
        EXPECT_EQ(read.id(), counting_id(0));
    }
    EXPECT_EQ((*back)[2].name(), "bad \xEF\xBF\xBD");
}

TEST_F(HistoryJson, StoredTextsWithInvalidUtf8AreReadWithReplacementCharacters)
{
    // Bytes another writer left inside a name, and what Python's decode(errors="replace") makes
    // of them: each longest valid beginning of a sequence becomes one U+FFFD.
    const std::pair<std::string, std::string> cases[] = {
        {"\xff", "\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                          // overlong
        {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},          // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},          // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // past U+10FFFF
        {"\xf5\x80", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xe2\x82", "\xef\xbf\xbd"},
        {"\xe2\x82" "A", "\xef\xbf\xbd" "A"},
        {"\xf0\x9f\x98 ", "\xef\xbf\xbd "},
        {"a\x80\x80" "b", "a\xef\xbf\xbd\xef\xbf\xbd" "b"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    data_store store;
    write_numbered<history_storage_json>(store, 0, std::size(cases));
    const texts written = elements(store);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        std::string text = written[i];
        const std::size_t name = text.find("\"Name\":\"");
        ASSERT_NE(name, std::string::npos);
        text.insert(name + 8, cases[i].first);
        overwrite(store, i, text);
    }
    history_storage_json storage(store);
    std::optional<std::vector<history_operation>> back;
    EXPECT_NO_THROW(back = storage.retrieve_history());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ((*back)[i].name(), cases[i].second + numbered_operation(i).name()) << i;
        EXPECT_EQ((*back)[i].id(), numbered_operation(i).id()) << i;
    }
    const std::vector<std::string> warnings = logged("warning");
    EXPECT_EQ(warnings.size(), std::size(cases) - 2);
    EXPECT_EQ(warnings.front(), "Operation 0 of set '/History/OperationsJson' is not valid UTF-8: read with "
                                "replacement characters.");
}

TEST_F(HistoryJson, ElementsThatAreNotOperationsAreSkippedWithAWarning)
{
    nlohmann::json no_name = numbered_operation(1);
    no_name.erase("Name");
    nlohmann::json text_time = numbered_operation(1);
    text_time["Time"] = "soon";
    nlohmann::json no_time = numbered_operation(1);
    no_time.erase("Time");
    std::string huge_time = no_time.dump();
    huge_time.insert(huge_time.size() - 1, ",\"Time\":1e400");
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not JSON", "not JSON"},
        {"missing key", no_name.dump()},
        {"wrong type", text_time.dump()},
        {"out of range", huge_time},
        {"not an object", "[1,2,3]"},
    };
    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE(what);
        data_store store;
        write_numbered<history_storage_json>(store, 0, 3);
        overwrite(store, 1, text);
        history_storage_json storage(store);
        const std::size_t before = logged("warning").size();
        std::optional<std::vector<history_operation>> back;
        EXPECT_NO_THROW(back = storage.retrieve_history());
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->size(), 2u);
        history_testing::expect_same_operation((*back)[0], numbered_operation(0));
        history_testing::expect_same_operation((*back)[1], numbered_operation(2));
        const auto warnings = logged("warning");
        ASSERT_EQ(warnings.size(), before + 1);
        EXPECT_EQ(warnings.back().rfind("Operation 1 of set '/History/OperationsJson' is skipped: it is not the JSON "
                                        "form of an operation ([json.exception.",
                                        0),
                  0u)
            << warnings.back();
        // Skipped once: the next retrieval neither reads it again nor warns again.
        ASSERT_TRUE(emplace_numbered(storage, 3));
        ASSERT_TRUE(storage.flush_history());
        const auto later = storage.retrieve_history();
        ASSERT_TRUE(later.has_value());
        EXPECT_EQ(later->size(), 3u);
        EXPECT_EQ(logged("warning").size(), before + 1);
    }
}

TEST_F(HistoryJson, ReadOnlyStoreKeepsItsCountersAfterAFailedFlush)
{
    const auto file = path("history.h5");
    {
        data_store store(file, data_store::openmode::create);
        write_numbered<history_storage_json>(store, 0, 2);
    }
    data_store store(file, data_store::openmode::read_only);
    history_storage_json storage(store);
    expect_numbered_history(storage.retrieve_history(), 2);
    ASSERT_TRUE(emplace_numbered(storage, 2));
    EXPECT_FALSE(storage.flush_history());
    EXPECT_FALSE(storage.flush_history());
    EXPECT_EQ(length(store), 2);
    // Had the failed flushes counted their texts as written, this would read beyond the set.
    expect_numbered_history(storage.retrieve_history(), 2);
}

TEST_F(HistoryJson, FailedSetUpTakesOperationsButCannotFlushThem)
{
    const auto file = path("empty.h5");
    {
        data_store created(file, data_store::openmode::create);
    }
    data_store store(file, data_store::openmode::read_only);
    history_storage_json storage(store);
    EXPECT_TRUE(logged_error("Failed to initialize Json History storage."));
    EXPECT_TRUE(emplace_numbered(storage, 0));
    EXPECT_FALSE(storage.flush_history());
    expect_numbered_history(storage.retrieve_history(), 0);
}
