// History storages of several threads appending to one set, each through its own handle of the
// store, checked by ThreadSanitizer on the store's sources compiled into the test: no race, and
// every record read back once, unchanged, in its thread's order.
#include "history_threads_support.h"

#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <string>

using history_threads::sharing;

namespace {

template <typename Storage>
class HistoryThreadsRace : public ::testing::Test
{
protected:
    void expect_sound(sharing way)
    {
        // The set made by a storage before the threads start, or by the threads' storages at once.
        for (const bool set_first : {true, false})
        {
            SCOPED_TRACE(std::string(history_threads::describe(way)) +
                         (set_first ? ", set made before" : ", set made by the threads"));
            const std::string file = (dir / (std::to_string(set_first) + ".h5")).string();
            const auto result = history_threads::append_from_threads<Storage>(file, way, 4, set_first);
            EXPECT_TRUE(result.sound()) << result.text();
        }
    }

    ostrana_testing::temp_dir dir;
};

using storage_kinds = ::testing::Types<ostrana::history_storage_json, ostrana::history_storage_hdf5>;
TYPED_TEST_SUITE(HistoryThreadsRace, storage_kinds);

} // namespace

TYPED_TEST(HistoryThreadsRace, CopiesOfOneStore)
{
    this->expect_sound(sharing::store_copies);
}

TYPED_TEST(HistoryThreadsRace, StoresOfOneFile)
{
    this->expect_sound(sharing::stores_of_one_file);
}

TYPED_TEST(HistoryThreadsRace, StoresOpenedAndClosedByTheThreads)
{
    this->expect_sound(sharing::stores_opened_in_threads);
}
