// History sets that other programs made: layouts a storage cannot write into are refused before
// anything is written, and texts stored as ASCII stay ASCII.
#include "data_test_support.h"
#include "history_layout_support.h"

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>
#include <ostrana/history_storage_hdf5.h>
#include <ostrana/history_storage_json.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace ostrana;
using namespace history_testing;
using data_testing::store_test;

namespace {

const char* const records_path = "/History/Operations";
const char* const texts_path = "/History/OperationsJson";

// The list holds bare HDF5 handles, so the type of the member taken out is closed here, before the
// entry that names it is gone. The loop stops at once because erase invalidates its iterator. A
// name that is not in the list leaves it unchanged.
std::vector<record_member> without(std::vector<record_member> members, const std::string& name)
{
    for (auto it = members.begin(); it != members.end(); ++it)
        if (it->name == name)
        {
            H5Tclose(it->type);
            members.erase(it);
            break;
        }
    return members;
}

// Puts the handle itself into the list, not a copy, after closing the one it replaces. Callers
// therefore pass a handle made for this call, such as H5Tcopy(H5T_NATIVE_UINT8), rather than the
// predefined type, which HDF5 does not let anyone close. The member keeps its name and its place
// in the order.
std::vector<record_member> replacing(std::vector<record_member> members, const std::string& name, hid_t type)
{
    for (auto& m : members)
        if (m.name == name)
        {
            H5Tclose(m.type);
            m.type = type;
        }
    return members;
}

hid_t fixed_text_type(std::size_t size)
{
    // H5T_C_S1 is predefined and cannot be changed, so the size is set on a copy. A size in bytes
    // makes the text fixed-length, where H5T_VARIABLE would make it variable-length.
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, size);
    return type;
}

// A new store file holding the history of operations 0 .. count - 1, written by Storage.
template <typename Storage> void make_store(const std::string& file, std::uint64_t count)
{
    data_store store(file, data_store::openmode::create);
    // A count of 0 leaves a store in which no storage was ever made. The store closes as the
    // function returns, before the callers remake a set in the file.
    if (count != 0)
        write_numbered<Storage>(store, 0, count);
}

// Opens a store of its own, so the shape is asked of the file and not of the storage under test.
data_shape stored_shape(const std::string& file, const char* path)
{
    data_store store(file, data_store::openmode::read_only);
    return store.root().retrieve_set(path).shape(false);
}

// One layout and the reason a storage must log for refusing it. The type is given as a function,
// so a case makes its HDF5 type only when its turn comes. The text in `what` also becomes the file
// name, so it must differ between the cases of one test.
struct refused_layout
{
    const char* what;
    hid_t (*type)();
    std::vector<hsize_t> dims;
    const char* message;
};

// The caller of expect_refused names both the storage and the path of its set, and the two must
// belong together: records_path for history_storage_hdf5, texts_path for history_storage_json.
// With the wrong path the storage would never meet the remade set.
class HistoryLayout : public store_test
{
protected:
    // A storage made on the set remade in that layout logs why it refuses it, then writes nothing.
    template <typename Storage>
    void expect_refused(const refused_layout& layout, const char* set_path, const char* failure)
    {
        SCOPED_TRACE(layout.what);
        const auto file = path(std::string(layout.what) + ".h5");
        make_store<Storage>(file, 0);
        ASSERT_TRUE(remake_set(file, set_path, layout.type(), layout.dims));
        data_store store(file, data_store::openmode::read_write);
        // Counted before the storage is made, since its constructor is what checks the layout and
        // logs.
        const std::size_t before = errors().size();
        Storage storage(store);
        // Exactly two errors in this order: first what is wrong with the layout, then that the
        // storage failed to initialize.
        EXPECT_EQ(errors_since(before), (std::vector<std::string>{layout.message, failure}));
        // A storage that refused its set still takes operations; only the flush reports that they
        // cannot be written.
        EXPECT_TRUE(emplace_numbered(storage, 0));
        EXPECT_FALSE(storage.flush_history());
        // An append would have made the set longer, so a layout of {3} must still be {3} after the
        // failed flush.
        EXPECT_EQ(stored_shape(file, set_path),
                  data_shape(std::vector<std::int64_t>(layout.dims.begin(), layout.dims.end())));
    }
};

} // namespace

TEST_F(HistoryLayout, RecordSetOfMoreDimensionsIsRefusedBeforeAnythingIsWritten)
{
    // The store holds 5 operations before its set is remade. 5 x 1 has as many rows as that and 1
    // x 5 as many elements, so neither number alone tells these sets from a proper one; only the
    // count of dimensions does.
    const std::vector<std::vector<hsize_t>> shapes = {{2, 2}, {5, 1}, {1, 5}};
    for (std::size_t i = 0; i < shapes.size(); ++i)
    {
        SCOPED_TRACE(std::to_string(shapes[i][0]) + " x " + std::to_string(shapes[i][1]));
        const auto file = path("planar" + std::to_string(i) + ".h5");
        make_store<history_storage_hdf5>(file, 5);
        ASSERT_TRUE(remake_set(file, records_path, record_type(history_members()), shapes[i]));
        const std::size_t before = errors().size();
        // Text still waiting in the stream would be copied into the child and could come out
        // twice.
        capture.stream()->flush();
        // HDF5 reads a second dimension from past the one it is given, and may never return.
        const auto outcome = ostrana_testing::run_in_child(60, [&] {
            data_store store(file, data_store::openmode::read_write);
            history_storage_hdf5 storage(store);
            const bool taken = emplace_numbered(storage, 5) && emplace_numbered(storage, 6);
            const bool flushed = storage.flush_history();
            // The parent reads the log after the child has ended, so the child's messages have to
            // leave its buffer first.
            capture.stream()->flush();
            // Exit code 0 stands for the expected refusal: both operations taken and the flush
            // failed. A flush that succeeds gives 1.
            return taken && !flushed ? 0 : 1;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        const auto logged = errors_since(before);
        ASSERT_FALSE(logged.empty());
        // Only the first message is fixed in its place, as the reason comes before whatever else
        // the child logs.
        EXPECT_EQ(logged[0], "Set '/History/Operations' has 2 dimensions, where a history set has one.");
        EXPECT_TRUE(logged_error("Failed to initialize HDF5 history storage."));
        EXPECT_EQ(stored_shape(file, records_path),
                  data_shape({static_cast<std::int64_t>(shapes[i][0]), static_cast<std::int64_t>(shapes[i][1])}));
    }
}

TEST_F(HistoryLayout, RecordLayoutsThatDifferAreRefusedBeforeAnythingIsWritten)
{
    // Each case has one dimension of 3 elements, so the shape is right and only the type can be
    // refused. All but the last start from history_members() and change one thing. A record that
    // lacks a member has 8 of them, yet the message names the missing one rather than the count.
    const refused_layout cases[] = {
        {"no Status",
         [] { return record_type(without(history_members(), "Status")); },
         {3},
         "The records of set '/History/Operations' have no member 'Status'."},
        {"no Id",
         [] { return record_type(without(history_members(), "Id")); },
         {3},
         "The records of set '/History/Operations' have no member 'Id'."},
        {"one-byte Time",
         [] { return record_type(replacing(history_members(), "Time", H5Tcopy(H5T_NATIVE_UINT8))); },
         {3},
         "Member 'Time' of the records of set '/History/Operations' is not a 64-bit integer."},
        {"short Id",
         [] { return record_type(replacing(history_members(), "Id", byte_array_type(8))); },
         {3},
         "Member 'Id' of the records of set '/History/Operations' is not an array of 16 bytes."},
        {"fixed-length Name",
         [] { return record_type(replacing(history_members(), "Name", fixed_text_type(32))); },
         {3},
         "Member 'Name' of the records of set '/History/Operations' is not a variable-length text."},
        {"a tenth member",
         [] {
             // The nine expected members stay as they are, so the count of 10 is the only thing
             // left to refuse.
             auto members = history_members();
             members.push_back({"Host", text_type(H5T_CSET_UTF8)});
             return record_type(members);
         },
         {3},
         "The records of set '/History/Operations' have 10 members, where a history record has 9."},
        {"integers",
         [] { return H5Tcopy(H5T_NATIVE_INT32); },
         {3},
         "Set '/History/Operations' does not hold compound history records."},
    };
    for (const auto& c : cases)
        expect_refused<history_storage_hdf5>(c, records_path, "Failed to initialize HDF5 history storage.");
}

TEST_F(HistoryLayout, TextSetsThatDifferAreRefusedBeforeAnythingIsWritten)
{
    // The planar set holds the right type in a wrong shape, and the other two a wrong type in the
    // right shape, so each case can fail one check only. Fixed-length texts are strings too, but
    // not of the variable-length kind the storage writes.
    const refused_layout cases[] = {
        {"planar",
         [] { return text_type(H5T_CSET_UTF8); },
         {2, 2},
         "Set '/History/OperationsJson' has 2 dimensions, where a history set has one."},
        {"integers",
         [] { return H5Tcopy(H5T_NATIVE_INT32); },
         {3},
         "Set '/History/OperationsJson' does not hold variable-length texts."},
        {"fixed-length texts",
         [] { return fixed_text_type(300); },
         {3},
         "Set '/History/OperationsJson' does not hold variable-length texts."},
    };
    for (const auto& c : cases)
        expect_refused<history_storage_json>(c, texts_path, "Failed to initialize Json History storage.");
}

TEST_F(HistoryLayout, RecordsOfAnotherMemberOrderAndSignednessAreWrittenByName)
{
    const auto file = path("reordered.h5");
    make_store<history_storage_hdf5>(file, 0);
    // An unsigned Time is still a 64-bit integer, so it passes the check that refuses the one-byte
    // Time.
    auto members = replacing(history_members(), "Time", H5Tcopy(H5T_NATIVE_UINT64));
    // Reversing moves every member but the middle one of the nine to another place. Values matched
    // by position would land in the wrong members, so only matching by name gives the history
    // back.
    std::reverse(members.begin(), members.end());
    ASSERT_TRUE(remake_set(file, records_path, record_type(members), {0}));
    {
        data_store store(file, data_store::openmode::read_write);
        write_numbered<history_storage_hdf5>(store, 0, 3);
    }
    // Read through a new store after the writing one has closed, so the operations come from the
    // file.
    data_store store(file, data_store::openmode::read_only);
    history_storage_hdf5 storage(store);
    expect_numbered_history(storage.retrieve_history(), 3);
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(HistoryLayout, AsciiRecordSetTakesAsciiOperationsAndRefusesOthers)
{
    const auto file = path("ascii.h5");
    make_store<history_storage_hdf5>(file, 0);
    ASSERT_TRUE(remake_set(file, records_path, record_type(history_members(H5T_CSET_ASCII)), {0}));
    {
        data_store store(file, data_store::openmode::read_write);
        history_storage_hdf5 storage(store);
        EXPECT_TRUE(errors().empty());
        for (std::uint64_t n = 0; n < 3; ++n)
            ASSERT_TRUE(emplace_numbered(storage, n));
        // The literal is split before its last letter because a hex escape takes in every hex
        // digit that follows: "\x9fe" would be read as one escape too large for a char.
        const history_operation accented(counting_id(7),
                                         "Gr\xc3\xb6\xc3\x9f"
                                         "e",
                                         1, counting_id(8), 2, 3, "{}", "", "");
        // The operation is refused when it is offered, not at the flush, so it cannot hold up the
        // three taken before it: the flush below succeeds and the history stays at 3.
        EXPECT_FALSE(storage.emplace_operation(accented));
        EXPECT_EQ(errors(), std::vector<std::string>{"Operation not taken: its Name holds bytes that are not ASCII, "
                                                     "which the texts of set '/History/Operations' cannot keep."});
        EXPECT_TRUE(storage.flush_history());
        expect_numbered_history(storage.retrieve_history(), 3);
    }
    data_store store(file, data_store::openmode::read_only);
    history_storage_hdf5 storage(store);
    expect_numbered_history(storage.retrieve_history(), 3);
    // Writing into the set must not change the character set its texts declare.
    EXPECT_EQ(stored_text_cset(file, records_path, "Options"), H5T_CSET_ASCII);
}

TEST_F(HistoryLayout, AsciiTextSetIsReadAndWrittenInAscii)
{
    const auto file = path("ascii.h5");
    make_store<history_storage_json>(file, 0);
    // The pointers collected below point into these strings, so `texts` has to stay alive and
    // unchanged until the child has written the set.
    const auto texts = numbered_texts(0, 7);
    std::vector<const char*> characters;
    for (const auto& text : texts)
        characters.push_back(text.c_str());
    // Written by another process, as h5py would do it: a process that once converted ASCII texts
    // finds that conversion again for UTF-8 ones, which would hide the difference here.
    const auto written = ostrana_testing::run_in_child(
        60, [&] { return remake_set(file, texts_path, text_type(H5T_CSET_ASCII), {7}, characters.data()) ? 0 : 1; });
    ASSERT_TRUE(written.exited && written.exit_code == 0) << written.describe();
    // Written escaped, so that the stored text is ASCII; read back as it was.
    const history_operation accented(counting_id(7),
                                     "Gr\xc3\xb6\xc3\x9f"
                                     "e \xe2\x98\x83",
                                     1, counting_id(8), 2, 3, "{}", "", "");
    {
        data_store store(file, data_store::openmode::read_write);
        history_storage_json storage(store);
        // The 7 texts are read before anything is appended, so both directions run in one process
        // on the same ASCII set.
        expect_numbered_history(storage.retrieve_history(), 7);
        ASSERT_TRUE(emplace_numbered(storage, 7));
        ASSERT_TRUE(storage.emplace_operation(accented));
        EXPECT_TRUE(storage.flush_history());
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
    data_store store(file, data_store::openmode::read_only);
    history_storage_json storage(store);
    const auto back = storage.retrieve_history();
    ASSERT_TRUE(back.has_value());
    // 7 texts from the other process, then the numbered operation and the accented one, which land
    // at indices 7 and 8 in the order they were taken.
    ASSERT_EQ(back->size(), 9u);
    expect_same_operation((*back)[7], numbered_operation(7));
    expect_same_operation((*back)[8], accented);
    EXPECT_EQ(stored_text_cset(file, texts_path), H5T_CSET_ASCII);
    // What other readers decode as ASCII holds only ASCII.
    const auto stored = stored_texts(file, texts_path, H5T_CSET_ASCII);
    ASSERT_EQ(stored.size(), 9u);
    // The cast matters where char is signed: a byte such as 0xc3 would be negative there, count as
    // less than 0x80 and pass.
    for (const auto& text : stored)
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << text;
}

TEST_F(HistoryLayout, RecordTextsWithANulAreRefusedWhole)
{
    // The length is given because a string built from the literal alone would end at the NUL and
    // hold just "ab". A variable-length HDF5 text ends at its first NUL too, so "cd" would be lost
    // without notice.
    const std::string nul("ab\0cd", 5);
    // In the same order as `texts` below, so that index i names the member that gets the NUL.
    const char* const members[] = {"Name", "Options", "Status", "Environment"};
    data_store store;
    history_storage_hdf5 storage(store);
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(members[i]);
        // The other three texts are valid in each round, so the error can only be about member i.
        std::string texts[4] = {"name", "{}", "", ""};
        texts[i] = nul;
        const std::size_t before = errors().size();
        EXPECT_FALSE(
            storage.emplace_operation(counting_id(1), texts[0], 1, counting_id(2), 3, 4, texts[1], texts[2], texts[3]));
        EXPECT_EQ(
            errors_since(before),
            std::vector<std::string>{std::string("Operation not taken: its ") + members[i] +
                                     " holds a NUL byte, which the texts of set '/History/Operations' cannot keep."});
    }
    // With all four operations refused there is nothing to write: the flush still succeeds, and
    // the set has length 0, with no record that is partly filled.
    EXPECT_TRUE(storage.flush_history());
    EXPECT_EQ(set_length(store, records_path), 0);
}

TEST_F(HistoryLayout, UnsignedNumbersKeepTheir64BitsBothWays)
{
    const auto file = path("unsigned.h5");
    make_store<history_storage_hdf5>(file, 0);
    auto members = history_members();
    // The three members that carry plain numbers become unsigned one after another, the list being
    // handed through replacing each time.
    for (const char* number : {"Time", "Source", "Destination"})
        members = replacing(std::move(members), number, H5Tcopy(H5T_NATIVE_UINT64));
    ASSERT_TRUE(remake_set(file, records_path, record_type(members), {0}));
    // The first operation holds numbers from 2^63 up, which a signed 64-bit integer would show as
    // negative; the second holds small ones, which read the same either way.
    const history_operation operations[] = {
        history_operation(counting_id(1), "high", 0x9000'0000'0000'0000ull, counting_id(2), two_to_63, max_u64, "{}",
                          "", ""),
        history_operation(counting_id(3), "small", 1, counting_id(4), 2, 0, "{}", "", ""),
    };
    {
        data_store store(file, data_store::openmode::read_write);
        history_storage_hdf5 storage(store);
        for (const auto& operation : operations)
            ASSERT_TRUE(storage.emplace_operation(operation));
        ASSERT_TRUE(storage.flush_history());
    }
    // Another reader sees the numbers that were written, and appends a record of its own.
    EXPECT_EQ(data_testing::h5py_print(file, "print([(int(r['Time']), int(r['Source']), int(r['Destination']))\n"
                                             "       for r in f['/History/Operations'][()]])"),
              "[(10376293541461622784, 9223372036854775808, 18446744073709551615), (1, 2, 0)]");
    // The set holds 2 records, so it is resized before index 2 is written. The new record is a
    // copy of the first with only Source changed, to 2^63 + 5 = 9223372036854775813, again beyond
    // the signed range.
    EXPECT_EQ(h5py_change(file, "d = f['/History/Operations']\n"
                                "d.resize((3,))\n"
                                "r = d[0]\n"
                                "r['Source'] = 2**63 + 5\n"
                                "d[2] = r\n"
                                "print(int(d[2]['Source']))"),
              "9223372036854775813");
    data_store store(file, data_store::openmode::read_only);
    history_storage_hdf5 storage(store);
    const auto back = storage.retrieve_history();
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 3u);
    expect_same_operation((*back)[0], operations[0]);
    expect_same_operation((*back)[1], operations[1]);
    EXPECT_EQ((*back)[2].source(), two_to_63 + 5);
    // Time and Destination were copied from the first record, so they must equal its values.
    EXPECT_EQ((*back)[2].time(), operations[0].time());
    EXPECT_EQ((*back)[2].destination(), max_u64);
    EXPECT_TRUE(errors().empty()) << errors().front();
}
