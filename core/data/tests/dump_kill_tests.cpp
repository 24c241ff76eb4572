// Dumps killed part-way over an existing file that the dump cannot give its owner or permission
// bits to: whatever step the writer is killed at, the path holds the whole older file or the whole
// new one (but for the times HDF5 keeps in it), never a file whose sets hold some old values and
// some new.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <ostrana_testing/replaced_files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ostrana;

namespace {

// 256 KiB of values: the bytes of a dump span several steps of any copy.
constexpr std::uint64_t value_count = 32768;

class DumpKills : public data_testing::store_test,
                  public ::testing::WithParamInterface<ostrana_testing::replaced_file_case>
{
protected:
    DumpKills() { memory.root().create_set("values", data_shape{value_count}, dt_float64); }

    // Fills the store's set with the value and dumps it to the path; the file's bytes.
    std::string dump_of(double value, const std::filesystem::path& path)
    {
        const std::vector<double> values(value_count, value);
        EXPECT_TRUE(memory.root().retrieve_set("values").select(data_shape{value_count}, false).write(values.data()));
        EXPECT_TRUE(memory.dump(path.string()));
        return ostrana_testing::whole_file(path);
    }

    // Where a dump of the store differs from the earlier one, its bytes, when made a second later:
    // the times HDF5 keeps of the objects it makes, and the checksums over them. Only a few bytes.
    // Each is widened to the four-byte words it may belong to: a later dump differs also in the
    // higher bytes of a time (every 256 s) and in checksum bytes that matched here by chance.
    std::vector<std::size_t> times_of_dumps(const std::filesystem::path& path, const std::string& earlier)
    {
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(memory.dump(path.string()));
        const std::string later = ostrana_testing::whole_file(path);
        std::vector<std::size_t> varying;
        EXPECT_EQ(later.size(), earlier.size());
        for (std::size_t at = 0; at < std::min(later.size(), earlier.size()); ++at)
            if (later[at] != earlier[at])
                varying.push_back(at);
        EXPECT_LT(varying.size(), 64U);
        std::vector<std::size_t> words;
        for (const std::size_t at : varying)
            for (std::size_t near = at >= 3 ? at - 3 : 0; near <= at + 3 && near < earlier.size(); ++near)
                if (words.empty() || words.back() < near)
                    words.push_back(near);
        return words;
    }

    // The one value the set of the file at the path holds everywhere; none when the file does not
    // open, or its values differ.
    static std::optional<double> uniform_value(const std::filesystem::path& path)
    {
        data_store disk(path.string(), data_store::openmode::read_only);
        const data_set set = disk.root().retrieve_set("values");
        std::vector<double> values(value_count);
        if (!disk || !set || !set.select(data_shape{value_count}, false).read(values.data()))
            return std::nullopt;
        if (std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) != values.end())
            return std::nullopt;
        return values.front();
    }

    data_store memory;
};

TEST_P(DumpKills, AKilledDumpLeavesTheWholeOlderFileOrTheWholeNewOne)
{
    const auto folder = dir / "folder";
    const ostrana_testing::replaced_file_folder place(GetParam().kind, folder);
    if (!place.unavailable().empty())
        GTEST_SKIP() << place.unavailable();
    ostrana_testing::replaced_contents contents;
    std::filesystem::create_directory(dir / "reference");
    contents.old_bytes = dump_of(1.0, dir / "reference" / "old.h5");
    contents.new_bytes = dump_of(2.0, dir / "reference" / "new.h5");
    contents.varying = times_of_dumps(dir / "reference" / "later.h5", contents.new_bytes);
    const auto target = folder / "store.h5";
    ostrana_testing::expect_whole_after_every_kill(
        GetParam().kind, target, contents, [&] { return memory.dump(target.string()); },
        [&](bool now_new) { EXPECT_EQ(uniform_value(target), now_new ? 2.0 : 1.0); });
    EXPECT_EQ(ostrana_testing::folder_entries(folder), std::vector<std::string>{"store.h5"});
}

INSTANTIATE_TEST_SUITE_P(ReplacedFiles, DumpKills, ::testing::ValuesIn(ostrana_testing::replaced_file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
