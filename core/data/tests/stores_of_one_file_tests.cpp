// Several stores of one file in one process: each stays usable until its own close whatever the
// others do (history storages and text attributes among them), each keeps its own mode (a
// read-only store refuses every write, whatever else of the process holds the file), a writing
// store's close leaves its writes on disk while the others stay open, and an open that the file's
// other stores rule out says why. Each arrangement that could crash runs in a child of its own, so
// that it fails alone; the files are read back with h5py.
#include "child_store_support.h"
#include "data_test_support.h"
#include "history_test_support.h"

#include <ostrana/data_store.h>
#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <ostrana_testing/bounded_child.h>

#include <hdf5.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ostrana;
using mode = data_store::openmode;
using data_testing::failed;
using data_testing::filled_values;

namespace {

const char* name_of(mode m)
{
    return m == mode::read_only ? "read-only" : "read-write";
}

// The modes of two stores of one file, in the order they are opened. A read-write store cannot
// follow a read-only one (AnOpenThatTheOtherStoresRuleOutSaysWhy).
const std::vector<std::pair<mode, mode>> mode_pairs = {
    {mode::read_write, mode::read_write}, {mode::read_write, mode::read_only}, {mode::read_only, mode::read_only}};

class StoresOfOneFile : public data_testing::store_test
{
protected:
    // Runs body in a child of its own, which must return 0 within two minutes.
    template <typename Body>
    void expect_sound(const std::string& what, Body body)
    {
        const auto outcome = ostrana_testing::run_in_child(120, body);
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << what << ": " << outcome.describe();
    }

    std::string refused_write(const std::string& file) const
    {
        return "Impossible to write into the file \"" + file + "\": the store was opened read-only.";
    }
};

template <typename Storage>
class HistoryOfOneFile : public StoresOfOneFile
{
protected:
    static const char* set_path()
    {
        return std::is_same_v<Storage, history_storage_json> ? "/History/OperationsJson" : "/History/Operations";
    }

    // The storage gives back operations 0 .. count - 1, in order.
    static bool gives_back(Storage& storage, std::uint64_t count)
    {
        const auto back = storage.retrieve_history();
        if (!back || back->size() != count)
            return false;
        for (std::uint64_t i = 0; i < count; ++i)
        {
            const auto expected = history_testing::numbered_operation(i);
            if ((*back)[i].name() != expected.name() || (*back)[i].options() != expected.options())
                return false;
        }
        return true;
    }
};

using storage_kinds = ::testing::Types<history_storage_json, history_storage_hdf5>;
TYPED_TEST_SUITE(HistoryOfOneFile, storage_kinds);

} // namespace

// Two stores of one file, a history storage on each; each writable one flushes an operation; one
// store goes with its storage; the other's storage reads everything back, flushes again when it
// may, and a storage made anew on it reads the same.
TYPED_TEST(HistoryOfOneFile, EachStoreKeepsItsHistoryUntilItsOwnClose)
{
    using Storage = TypeParam;
    int arrangement = 0;
    for (const auto& [first_mode, second_mode] : mode_pairs)
        for (const bool first_closes : {true, false})
        {
            const std::string what = std::string(name_of(first_mode)) + " then " + name_of(second_mode) + ", the " +
                                     (first_closes ? "first" : "second") + " closed first";
            SCOPED_TRACE(what);
            const std::string file = this->path("history" + std::to_string(arrangement++) + ".h5");
            {
                data_store made(file, mode::create);
                history_testing::write_numbered<Storage>(made, 0, 2);
            }
            const mode surviving_mode = first_closes ? second_mode : first_mode;
            const std::uint64_t written = 2 + (first_mode == mode::read_write ? 1 : 0) +
                                          (second_mode == mode::read_write ? 1 : 0) +
                                          (surviving_mode == mode::read_write ? 1 : 0);
            this->expect_sound(what, [&] {
                auto first = std::make_unique<data_store>(file, first_mode);
                auto second = std::make_unique<data_store>(file, second_mode);
                if (!*first || !*second)
                    return failed("a store did not open");
                auto first_storage = std::make_unique<Storage>(*first);
                auto second_storage = std::make_unique<Storage>(*second);
                std::uint64_t next = 2;
                if (!this->gives_back(*first_storage, next))
                    return failed("the first storage did not read the history");
                for (auto* storage : {first_storage.get(), second_storage.get()})
                {
                    const mode own = storage == first_storage.get() ? first_mode : second_mode;
                    const bool writable = own == mode::read_write;
                    if (writable && (!history_testing::emplace_numbered(*storage, next++) || !storage->flush_history()))
                        return failed("a flush before the close failed");
                }
                if (first_closes)
                {
                    first_storage.reset();
                    first.reset();
                }
                else
                {
                    second_storage.reset();
                    second.reset();
                }
                auto& store = first_closes ? *second : *first;
                auto& storage = first_closes ? *second_storage : *first_storage;
                if (!this->gives_back(storage, next))
                    return failed("the surviving storage did not read the history back");
                if (surviving_mode == mode::read_write &&
                    (!history_testing::emplace_numbered(storage, next++) || !storage.flush_history()))
                    return failed("the flush after the close failed");
                Storage made_after(store);
                if (!this->gives_back(made_after, next) || !this->gives_back(storage, next))
                    return failed("the history read after the close is not the one written");
                return next == written ? 0 : failed("unexpected count");
            });
            EXPECT_EQ(data_testing::h5py_print(file, std::string("print(len(f[\"") + this->set_path() + "\"]))"),
                      std::to_string(written));
        }
}

// Store B holds a text attribute (of the root or of a set); store A of the same file, opened after
// B, reads it or only dumps the store, and goes; then B writes the attribute: the write succeeds
// when B may write, and is refused when B is read-only.
TEST_F(StoresOfOneFile, ATextAttributeIsWrittenAfterTheOtherStoreClosed)
{
    int arrangement = 0;
    for (const char* holder : {"/", "/s"})
        for (const auto& [b_mode, a_mode] : mode_pairs)
            for (const bool a_dumps : {false, true})
            {
                const std::string what = std::string("attribute of ") + holder + ", " + name_of(b_mode) + " then " +
                                         name_of(a_mode) + (a_dumps ? ", the other dumps" : ", the other reads");
                SCOPED_TRACE(what);
                const std::string file = path("text" + std::to_string(arrangement) + ".h5");
                const std::string dump = path("dump" + std::to_string(arrangement++) + ".h5");
                {
                    data_store made(file, mode::create);
                    data_group root = made.root();
                    data_set set = root.create_set("s", data_shape{3}, dt_float64);
                    EXPECT_TRUE(root.create_attribute("t", data_shape(false), dt_string).write("first"));
                    EXPECT_TRUE(set.create_attribute("t", data_shape(false), dt_string).write("first"));
                }
                const bool writable = b_mode == mode::read_write;
                expect_sound(what, [&] {
                    data_store b(file, b_mode);
                    const auto attribute_of = [&](data_store& store) {
                        return std::string(holder) == "/" ? store.root().retrieve_attribute("t")
                                                          : store.root().retrieve_set("s").retrieve_attribute("t");
                    };
                    data_attribute attribute = attribute_of(b);
                    {
                        data_store a(file, a_mode);
                        if (!a)
                            return failed("the second store did not open");
                        if (a_dumps && !a.dump(dump))
                            return failed("the dump failed");
                        if (!a_dumps && attribute_of(a).read<std::string>() != "first")
                            return failed("the second store read another text");
                    }
                    if (attribute.write("again") != writable)
                        return failed(writable ? "the write failed" : "the write was not refused");
                    return attribute.read<std::string>() == (writable ? "again" : "first") ? 0
                                                                                          : failed("another text read");
                });
                const std::string read = "print(f[\"" + std::string(holder) + "\"].attrs[\"t\"])";
                EXPECT_EQ(data_testing::h5py_print(file, read), writable ? "again" : "first");
                if (a_dumps)
                {
                    EXPECT_EQ(data_testing::h5py_print(dump, read), "first");
                }
            }
}

// A read-only store refuses every write, and alike whether or not a store of the process holds
// the file for writing; the file stays as it was.
TEST_F(StoresOfOneFile, AReadOnlyStoreRefusesEveryWriteWhateverElseHoldsTheFile)
{
    std::optional<std::vector<std::string>> first_refusals;
    for (const bool writer_open : {false, true})
    {
        SCOPED_TRACE(writer_open ? "a read-write store open" : "alone");
        const std::string file = path(writer_open ? "shared.h5" : "alone.h5");
        {
            data_store made(file, mode::create);
            data_group root = made.root();
            data_set values = root.create_set("v", data_shape{3}, dt_float64);
            EXPECT_TRUE(values.select(data_shape{3}, false).write_values(std::vector<double>{1.0, 2.0, 3.0}));
            const std::vector<std::int32_t> five{5};
            EXPECT_TRUE(values.create_attribute("u", data_shape{1}, dt_int32).write_values(five));
            EXPECT_TRUE(root.create_attribute("t", data_shape(false), dt_string).write("kept"));
            EXPECT_TRUE(root.create_group("g"));
            history_testing::write_numbered<history_storage_hdf5>(made, 0, 1);
            history_testing::write_numbered<history_storage_json>(made, 0, 1);
        }
        std::optional<data_store> writer;
        if (writer_open)
            writer.emplace(file, mode::read_write);
        const std::size_t before = errors().size();
        {
            data_store reader(file, mode::read_only);
            ASSERT_TRUE(reader);
            data_group root = reader.root();
            data_set values = root.retrieve_set("v");
            EXPECT_FALSE(values.select(data_shape{3}, false).write_values(std::vector<double>{7.0, 8.0, 9.0}));
            EXPECT_FALSE(root.retrieve_attribute("t").write("changed"));
            EXPECT_FALSE(values.retrieve_attribute("u").write_values(std::vector<std::int32_t>{6}));
            EXPECT_FALSE(root.create_set("s", data_shape{3}, dt_float64));
            const std::uint64_t region[] = {0, 2};
            EXPECT_FALSE(root.create_set("refs", values.select(region, 2, false)));
            EXPECT_FALSE(root.create_group("h"));
            EXPECT_FALSE(root.create_group(""));
            EXPECT_TRUE(root.create_group("g")) << "an existing group is only opened";
            EXPECT_FALSE(root.create_attribute("a", data_shape(false), dt_string));
            EXPECT_FALSE(root.create_hard_link("link", values));
            root.copy_attribute(values.retrieve_attribute("u"));
            root.delete_attribute("t");
            values.delete_attribute("u");
            root.delete_set("v");
            root.delete_group("g");
            const std::uint64_t grown[] = {5};
            values.resize(grown, 1);
            history_storage_hdf5 records(reader);
            history_storage_json texts(reader);
            history_testing::expect_numbered_history(records.retrieve_history(), 1);
            history_testing::expect_numbered_history(texts.retrieve_history(), 1);
            EXPECT_TRUE(history_testing::emplace_numbered(records, 1));
            EXPECT_TRUE(history_testing::emplace_numbered(texts, 1));
            EXPECT_FALSE(records.flush_history());
            EXPECT_FALSE(texts.flush_history());
            EXPECT_TRUE(reader.flush());
            EXPECT_EQ(root.retrieve_set("v").shape(false), data_shape{3});
        }
        std::vector<std::string> refusals = errors_since(before);
        EXPECT_TRUE(std::find(refusals.begin(), refusals.end(), refused_write(file)) != refusals.end())
            << testing::PrintToString(refusals);
        // The messages name the file: compared without it.
        for (auto& line : refusals)
            if (const auto at = line.find(file); at != std::string::npos)
                line.replace(at, file.size(), "<file>");
        if (!first_refusals)
            first_refusals = refusals;
        else
            EXPECT_EQ(refusals, *first_refusals);
        writer.reset();
        EXPECT_EQ(data_testing::h5py_print(file, "print(sorted(f.keys()), list(f[\"v\"][()]), f.attrs[\"t\"], "
                                                 "dict(f[\"v\"].attrs), sorted(f.attrs.keys()), "
                                                 "f.id.get_comment(b\"v\"), "
                                                 "len(f[\"History/Operations\"]), len(f[\"History/OperationsJson\"]))"),
                  "['History', 'g', 'v'] [1.0, 2.0, 3.0] kept {'u': array([5], dtype=int32)} ['api', 't'] b'' 1 1");
    }
}

// An open that the file's other stores in this process rule out is refused, naming them: writing
// while a read-only store holds the file (HDF5 holds it open for reading only), and creating a
// file a store has open; so is one that other code of the process rules out by holding the file
// in HDF5. Once they are gone the file opens again.
TEST_F(StoresOfOneFile, AnOpenThatTheOtherStoresRuleOutSaysWhy)
{
    const std::string file = path("held.h5");
    {
        data_store made(file, mode::create);
        made.root().create_group("kept");
    }
    {
        data_store reader(file, mode::read_only);
        ASSERT_TRUE(reader);
        EXPECT_FALSE(data_store(file, mode::read_write));
        EXPECT_TRUE(logged_error("Impossible to read the file \"" + file +
                                 "\": a store of this process has it open read-only."))
            << testing::PrintToString(errors());
        EXPECT_FALSE(data_store(file, mode::create));
        EXPECT_TRUE(
            logged_error("Impossible to create the file \"" + file + "\": a store of this process has it open."))
            << testing::PrintToString(errors());
        EXPECT_TRUE(data_store(file, mode::read_only).root().exists_group("kept"));
        EXPECT_TRUE(reader.root().exists_group("kept"));
    }
    {
        // Other code of the process holding the file open for reading in HDF5 itself.
        const hid_t raw = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_GE(raw, 0);
        EXPECT_FALSE(data_store(file, mode::read_write));
        EXPECT_TRUE(logged_error("Impossible to read the file \"" + file +
                                 "\": this process has it open otherwise than through a store."))
            << testing::PrintToString(errors());
        H5Fclose(raw);
    }
    data_store writer(file, mode::read_write);
    EXPECT_TRUE(writer);
    EXPECT_TRUE(writer.root().exists_group("kept"));
}

// Each store keeps the name it was opened by, a second path to the same file included, and both
// see one content.
TEST_F(StoresOfOneFile, EachStoreKeepsItsOwnName)
{
    const std::string file = path("named.h5");
    const std::string link = path("link.h5");
    {
        data_store made(file, mode::create);
    }
    std::filesystem::create_symlink(file, link);
    data_store first(file, mode::read_write);
    data_store second(link, mode::read_write);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.name(), file);
    EXPECT_EQ(second.name(), link);
    first.root().create_group("made");
    EXPECT_TRUE(second.root().exists_group("made"));
}

// A writing store closes while another store of the file stays open (read-only or read-write,
// opened before or after it, flushed or not); the process is then killed. The file holds what the
// closed store wrote.
TEST_F(StoresOfOneFile, AClosedWritersDataIsOnDiskWhileAnotherStoreStaysOpen)
{
    const struct
    {
        mode other;
        bool other_first;
        bool other_flushes;
    } arrangements[] = {
        {mode::read_only, false, true},
        {mode::read_only, false, false},
        {mode::read_write, false, false},
        {mode::read_write, true, false},
    };
    int index = 0;
    for (const auto& a : arrangements)
    {
        const std::string what = std::string("the other ") + name_of(a.other) +
                                 (a.other_first ? ", opened first" : ", opened after") +
                                 (a.other_flushes ? ", flushed" : ", never flushed");
        SCOPED_TRACE(what);
        const std::string file = path("closed" + std::to_string(index++) + ".h5");
        {
            data_store made(file, mode::create);
            filled_values(made.root(), "kept");
        }
        const auto outcome = ostrana_testing::run_in_child(120, [&] {
            std::optional<data_store> other;
            if (a.other_first)
                other.emplace(file, a.other);
            {
                data_store writer(file, mode::read_write);
                if (!a.other_first)
                    other.emplace(file, a.other);
                if (!writer || !*other)
                    return failed("a store did not open");
                if (!filled_values(writer.root(), "added"))
                    return failed("the write failed");
            }
            if (a.other_flushes && !other->flush())
                return failed("the flush failed");
            ::kill(::getpid(), SIGKILL);
            return failed("not killed");
        });
        EXPECT_TRUE(!outcome.exited && outcome.signal == SIGKILL) << outcome.describe();
        EXPECT_EQ(data_testing::h5py_print(file, "print(sorted(f.keys()), list(f[\"added\"][()]))"),
                  "['added', 'kept'] [1.0, 2.0, 3.0]");
    }
}

// Threads open a file for writing while others open and close read-only stores of it. A writing
// open is made, or refused because a read-only store holds the file: one being closed by another
// thread is either still open or closed, never something else holding the file.
TEST_F(StoresOfOneFile, AnOpenThatMeetsAnotherThreadsCloseSaysWhy)
{
    const std::string file = path("closing.h5");
    {
        data_store made(file, mode::create);
        made.root().create_group("kept");
    }
    constexpr int threads = 16;
    constexpr int rounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            const mode m = t % 2 == 0 ? mode::read_only : mode::read_write;
            for (int round = 0; round < rounds; ++round)
            {
                data_store store(file, m);
                if (m == mode::read_only && (!store || !store.root().exists_group("kept")))
                    ++failures;
                if (store && !store.root().exists_group("kept"))
                    ++failures;
            }
        });
    for (auto& thread : running)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << testing::PrintToString(errors());
    const std::string refused =
        "Impossible to read the file \"" + file + "\": a store of this process has it open read-only.";
    for (const auto& line : errors())
        EXPECT_EQ(line, refused);
}

// A store made before fork() and closed in the child, while another store of the file stays open
// there, writes nothing into the file, which the parent goes on writing: what the child would
// write out is what the parent held at the fork, older than what the parent has written since.
TEST_F(StoresOfOneFile, AStoreClosedInAForkedChildLeavesTheFileToTheParent)
{
    const std::string file = path("forked.h5");
    {
        data_store made(file, mode::create);
        filled_values(made.root(), "kept");
    }
    std::optional<data_store> writer(std::in_place, file, mode::read_write);
    std::optional<data_store> reader(std::in_place, file, mode::read_only);
    ASSERT_TRUE(*writer && *reader);
    ASSERT_TRUE(filled_values(writer->root(), "before"));
    int go[2] = {-1, -1};
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        char byte = 0;
        const bool told = ::read(go[0], &byte, 1) == 1;
        writer.reset();
        std::_Exit(told ? 0 : 1);
    }
    // Written after the fork and written out before the child closes its copy of the store.
    EXPECT_TRUE(writer->flush());
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(filled_values(writer->root().create_group("after/g" + std::to_string(i)), "s"));
    writer->root().delete_set("before");
    EXPECT_TRUE(writer->flush());
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(go[0]);
    ::close(go[1]);
    writer.reset();
    reader.reset();
    EXPECT_EQ(data_testing::h5py_print(file, "print(sorted(f.keys()), len(f[\"after\"]))"), "['after', 'kept'] 20");
    EXPECT_EQ(data_testing::h5py_read_all({file}), "ok");
}
