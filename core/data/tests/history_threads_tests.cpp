// History storages of several threads appending to one set, each through its own handle of the
// store: every flush succeeds and every record is read back once, unchanged, in its thread's
// order. Run in a child with a time limit, so that a crash or a stall fails the case alone.
#include "data_test_support.h"
#include "history_threads_support.h"

#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace ostrana;
using history_threads::sharing;

namespace {

template <typename Storage>
class HistoryThreads : public data_testing::store_test
{
protected:
    void expect_sound(sharing way)
    {
        // The set made by a storage before the threads start, or by the threads' storages at once.
        for (const bool set_first : {true, false})
        {
            const unsigned threads = set_first ? 4 : 2;
            SCOPED_TRACE(std::string(history_threads::describe(way)) + ", " + std::to_string(threads) + " threads, " +
                         (set_first ? "set made before" : "set made by the threads"));
            const std::string file =
                this->path(std::to_string(static_cast<int>(way)) + std::to_string(set_first) + ".h5");
            const auto outcome = ostrana_testing::run_in_child(300, [&] {
                const auto result = history_threads::append_from_threads<Storage>(file, way, threads, set_first);
                if (!result.sound())
                    std::fprintf(stderr, "%s\n", result.text().c_str());
                return result.sound() ? 0 : 1;
            });
            EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        }
    }
};

using storage_kinds = ::testing::Types<history_storage_json, history_storage_hdf5>;
TYPED_TEST_SUITE(HistoryThreads, storage_kinds);

} // namespace

TYPED_TEST(HistoryThreads, CopiesOfOneStoreKeepEveryRecord)
{
    this->expect_sound(sharing::store_copies);
}

TYPED_TEST(HistoryThreads, StoresOfOneFileKeepEveryRecord)
{
    this->expect_sound(sharing::stores_of_one_file);
}

TYPED_TEST(HistoryThreads, StoresOpenedAndClosedByTheThreadsKeepEveryRecord)
{
    this->expect_sound(sharing::stores_opened_in_threads);
}
