// What the two storages that write into a data store share: a fresh store, texts and numbers
// that come back unchanged, a reopened store whose history grows, several storages on one set,
// muting, and a forked child that writes nothing of its parent's.
#include "data_test_support.h"
#include "history_test_support.h"

#include <ostrana/data_store.h>
#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

using namespace ostrana;
using history_testing::counting_id;
using history_testing::emplace_numbered;
using history_testing::expect_numbered_history;
using history_testing::expect_same_operation;
using history_testing::sample_operation;
using history_testing::set_length;
using history_testing::write_numbered;

namespace {

template <typename Storage>
const char* history_path();

template <>
const char* history_path<history_storage_json>()
{
    return "/History/OperationsJson";
}

template <>
const char* history_path<history_storage_hdf5>()
{
    return "/History/Operations";
}

template <typename Storage>
class StoreHistory : public data_testing::store_test
{
protected:
    std::int64_t length(data_store& store) const { return set_length(store, history_path<Storage>()); }
};

using storage_kinds = ::testing::Types<history_storage_json, history_storage_hdf5>;
TYPED_TEST_SUITE(StoreHistory, storage_kinds);

} // namespace

TYPED_TEST(StoreHistory, NewStoreGetsAnEmptySetWithoutALogLine)
{
    data_store store;
    TypeParam storage(store);
    EXPECT_EQ(this->length(store), 0);
    expect_numbered_history(storage.retrieve_history(), 0);
    EXPECT_FALSE(storage.muted());
    // Not even the library's report of the missing set, which would be logged at trace level.
    EXPECT_TRUE(this->messages().empty()) << this->messages().front();
}

TYPED_TEST(StoreHistory, TextsAndLargeNumbersComeBackUnchanged)
{
    data_store store;
    TypeParam storage(store);
    const history_operation operations[] = {
        sample_operation(),
        history_operation(counting_id(9), "Gelenkmoment \xc3\xa9\xe2\x98\x83", 1, counting_id(3), 2, 3,
                          R"({"Name":"Größe"})", R"({"Value":4})", "日本語 environment"),
    };
    for (const auto& operation : operations)
        ASSERT_TRUE(storage.emplace_operation(operation));
    ASSERT_TRUE(storage.flush_history());
    const auto back = storage.retrieve_history();
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    expect_same_operation((*back)[0], operations[0]);
    expect_same_operation((*back)[1], operations[1]);
}

TYPED_TEST(StoreHistory, ReopenedStoreGivesBackItsHistoryAndGrowsIt)
{
    const auto file = this->path("history.h5");
    {
        data_store store(file, data_store::openmode::create);
        write_numbered<TypeParam>(store, 0, 5);
    }
    data_store store(file, data_store::openmode::read_write);
    TypeParam storage(store);
    expect_numbered_history(storage.retrieve_history(), 5);
    for (std::uint64_t n = 5; n < 7; ++n)
        ASSERT_TRUE(emplace_numbered(storage, n));
    ASSERT_TRUE(storage.flush_history());
    expect_numbered_history(storage.retrieve_history(), 7);
    // Twice with nothing written in between: the same operations.
    expect_numbered_history(storage.retrieve_history(), 7);
    EXPECT_EQ(this->length(store), 7);
    EXPECT_TRUE(this->errors().empty());
}

TYPED_TEST(StoreHistory, MutedStorageRefusesAndUnmuteRestores)
{
    data_store store;
    TypeParam storage(store);
    ASSERT_TRUE(emplace_numbered(storage, 0));
    storage.mute();
    EXPECT_TRUE(storage.muted());
    EXPECT_FALSE(emplace_numbered(storage, 1));
    EXPECT_FALSE(storage.flush_history());
    EXPECT_FALSE(storage.retrieve_history().has_value());
    EXPECT_EQ(this->length(store), 0);
    storage.unmute();
    EXPECT_FALSE(storage.muted());
    // What was taken before muting is written normally.
    ASSERT_TRUE(emplace_numbered(storage, 1));
    ASSERT_TRUE(storage.flush_history());
    expect_numbered_history(storage.retrieve_history(), 2);
}

TYPED_TEST(StoreHistory, StoragesOnOneSetAppendAfterEachOther)
{
    // How the second storage reaches the set of the first.
    const char* const ways[] = {"same store", "copy of the first", "another store of the file"};
    for (int way = 0; way < 3; ++way)
    {
        SCOPED_TRACE(ways[way]);
        const auto file = this->path("shared" + std::to_string(way) + ".h5");
        data_store store(file, data_store::openmode::create);
        TypeParam first(store);
        std::optional<data_store> other;
        std::unique_ptr<TypeParam> second;
        if (way == 0)
            second = std::make_unique<TypeParam>(store);
        else if (way == 1)
            second = std::make_unique<TypeParam>(first);
        else
            second = std::make_unique<TypeParam>(other.emplace(file, data_store::openmode::read_write));
        for (std::uint64_t n = 0; n < 10; ++n)
            ASSERT_TRUE(emplace_numbered(first, n));
        for (std::uint64_t n = 10; n < 12; ++n)
            ASSERT_TRUE(emplace_numbered(*second, n));
        ASSERT_TRUE(first.flush_history());
        ASSERT_TRUE(second->flush_history());

        TypeParam fresh(store);
        expect_numbered_history(fresh.retrieve_history(), 12);
        // Each storage reads back what the set holds, whichever storage wrote it.
        expect_numbered_history(first.retrieve_history(), 12);
        expect_numbered_history(second->retrieve_history(), 12);
        EXPECT_TRUE(this->errors().empty()) << this->errors().front();
    }
}

TYPED_TEST(StoreHistory, AForkedChildWritesNothingIntoItsParentsFile)
{
    const auto file = this->path("parent.h5");
    data_store store(file, data_store::openmode::create);
    TypeParam storage(store);
    for (std::uint64_t n = 0; n < 3; ++n)
        ASSERT_TRUE(emplace_numbered(storage, n));
    ASSERT_TRUE(storage.flush_history());
    const std::string before = data_testing::file_text(file);
    // The child holds a copy of what HDF5 held of the file at the fork: what it wrote would land
    // under the parent's feet.
    const auto child = ostrana_testing::run_in_child(60, [&] {
        TypeParam copy(storage);
        const bool refused = emplace_numbered(storage, 100) && !storage.flush_history() &&
                             emplace_numbered(copy, 101) && !copy.flush_history();
        return refused ? 0 : 1;
    });
    ASSERT_TRUE(child.exited && child.exit_code == 0) << child.describe();
    EXPECT_EQ(data_testing::file_text(file), before);
    for (std::uint64_t n = 3; n < 5; ++n)
        ASSERT_TRUE(emplace_numbered(storage, n));
    ASSERT_TRUE(storage.flush_history());
    TypeParam fresh(store);
    expect_numbered_history(fresh.retrieve_history(), 5);

    // An in-memory store inherited by the child is the child's own: its history is written there.
    data_store memory;
    TypeParam kept(memory);
    ASSERT_TRUE(emplace_numbered(kept, 0) && kept.flush_history());
    const auto own = ostrana_testing::run_in_child(60, [&] {
        if (!emplace_numbered(kept, 1) || !kept.flush_history())
            return 1;
        TypeParam again(memory);
        const auto back = again.retrieve_history();
        return back && back->size() == 2 ? 0 : 2;
    });
    EXPECT_TRUE(own.exited && own.exit_code == 0) << own.describe();
}
