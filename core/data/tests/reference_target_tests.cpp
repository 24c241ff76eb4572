// Sets of region references over their targets' lives: empty blocks keep their extents through
// reads, dumps and reopening, and a reference whose set was deleted (its place or its name taken
// by another set) fails, naming the reference set, rather than reach the other set or damage the
// store by looking at what is left of the deleted one.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::store_test;

namespace {

class ReferenceTargets : public store_test
{
protected:
    static data_selection rows(const data_set& set, std::uint64_t first, std::uint64_t count)
    {
        const std::uint64_t region[] = {first, 0, count, 3};
        return set.select(region, 4, false);
    }

    static data_set filled(data_group group, const std::string& name, double value)
    {
        data_set set = group.create_set(name, data_shape{10, 3}, dt_float64);
        const std::vector<double> values(30, value);
        EXPECT_TRUE(set.select(data_shape{10, 3}, false).write(values.data()));
        return set;
    }

    // The values of a [10, 3] set, or of a set of one reference to such a set.
    static std::vector<double> values_of(const data_set& set)
    {
        std::vector<double> values;
        EXPECT_TRUE(set.select(data_shape{10, 3}, true).read_values(values));
        return values;
    }

    // The whole set of references is read and written through, and both fail.
    void expect_refused(const data_set& refs, const std::string& path)
    {
        const std::string refused =
            "The set of references '" + path + "' refers to '/d', which is no longer the set it was made on";
        const std::vector<double> written(30, 5.0);
        data_selection all = refs.select(data_shape{10, 3}, true);
        EXPECT_FALSE(all.write(written.data()));
        std::vector<double> read;
        EXPECT_FALSE(all.read_values(read));
        EXPECT_TRUE(logged_error(refused)) << testing::PrintToString(errors());
    }
};

} // namespace

TEST_F(ReferenceTargets, EmptyBlocksKeepTheirExtentsThroughADumpAndReopening)
{
    data_store memory;
    data_group root = memory.root();
    const data_set a = filled(root, "a", 1.0);
    const data_set b = filled(root, "b", 2.0);
    root.create_set("one", rows(a, 4, 0));
    root.create_set("two", {rows(a, 0, 0), rows(b, 10, 0)});
    const std::uint64_t no_columns[] = {2, 0, 5, 0};
    root.create_set("columns", a.select(no_columns, 4, false));

    const struct
    {
        const char* name;
        data_shape full;
        data_shape squeezed;
    } cases[] = {
        {"one", data_shape{1, 0, 3}, data_shape{0, 3}},
        {"two", data_shape{2, 0, 3}, data_shape{2, 0, 3}},
        {"columns", data_shape{1, 5, 0}, data_shape{5, 0}},
    };
    const auto check = [&](const data_group& group) {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const data_set set = group.retrieve_set(c.name);
            EXPECT_EQ(set.type(), dt_float64_ref);
            EXPECT_EQ(set.shape(false), c.full);
            EXPECT_EQ(set.shape(true), c.squeezed);
            std::vector<double> values;
            EXPECT_TRUE(set.select(c.full, false).read_values(values));
            EXPECT_TRUE(values.empty());
            std::vector<data_selection> blocks;
            ASSERT_TRUE(set.select(c.full, false).read(blocks));
            ASSERT_FALSE(blocks.empty());
            ASSERT_TRUE(blocks.back());
            EXPECT_EQ(blocks.back().shape(), data_shape(std::vector<std::int64_t>(
                                                 c.full.dimensions().begin() + 1, c.full.dimensions().end())));
        }
    };
    check(root);

    const std::string file = path("empty.h5");
    ASSERT_TRUE(memory.dump(file)) << testing::PrintToString(errors());
    data_store disk(file, data_store::openmode::read_only);
    check(disk.root());
    EXPECT_TRUE(errors().empty()) << testing::PrintToString(errors());
}

TEST_F(ReferenceTargets, AReferenceToADeletedSetNeverReachesTheSetInItsPlace)
{
    data_store memory;
    data_group root = memory.root();
    data_set refs;
    {
        const data_set d = filled(root, "d", 1.0);
        refs = root.create_set("refs", rows(d, 0, 10));
    }
    // The handle has worked out its shape before the deletion: only the check of the target stops it.
    ASSERT_EQ(refs.shape(true), (data_shape{10, 3}));
    root.delete_set("d");
    const data_set e = filled(root, "e", 7.0);

    expect_refused(refs, "/refs");
    EXPECT_EQ(values_of(e), std::vector<double>(30, 7.0));
    // Read back as selections, the reference gives no selection of the other set.
    std::vector<data_selection> blocks;
    ASSERT_TRUE(refs.select(data_shape{1, 10, 3}, false).read(blocks));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(blocks[0]);
    // The dump refuses what it cannot make designate the same set.
    EXPECT_FALSE(memory.dump(path("dump.h5")));
    EXPECT_TRUE(logged_error("Error when extracting referenced dataset_id for reference dataset '/refs' (0)."));
    EXPECT_EQ(values_of(e), std::vector<double>(30, 7.0));
}

TEST_F(ReferenceTargets, AReferenceToADeletedSetFailsAfterReopeningTheFile)
{
    const std::string file = path("refs.h5");
    {
        data_store disk(file, data_store::openmode::create);
        data_group root = disk.root();
        filled(root, "before", 3.0);
        {
            const data_set d = filled(root, "d", 1.0);
            root.create_set("refs", rows(d, 0, 10));
        }
        root.delete_set("d");
        filled(root, "e", 7.0);
        filled(root, "after", 9.0);
    }
    data_store disk(file, data_store::openmode::read_write);
    data_group root = disk.root();
    expect_refused(root.retrieve_set("refs"), "/refs");
    EXPECT_EQ(values_of(root.retrieve_set("before")), std::vector<double>(30, 3.0));
    EXPECT_EQ(values_of(root.retrieve_set("e")), std::vector<double>(30, 7.0));
    EXPECT_EQ(values_of(root.retrieve_set("after")), std::vector<double>(30, 9.0));
}

TEST_F(ReferenceTargets, AReferenceFollowsItsSetUnderASecondNameAndAfterOtherDeletions)
{
    data_store memory;
    data_group root = memory.root();
    const data_set d = filled(root, "d", 1.0);
    filled(root, "other", 2.0);
    root.create_hard_link("alias", d);
    const data_set refs = root.create_set("refs", rows(root.retrieve_set("alias"), 0, 10));
    root.delete_set("other");
    const std::vector<double> written(30, 5.0);
    EXPECT_TRUE(refs.select(data_shape{10, 3}, true).write(written.data()));
    EXPECT_EQ(values_of(d), written);
}

namespace {

// A look through a reference set: each meets the deleted target and fails. Each is given the
// reference set opened after the deletion, and a selection of all of it made before.
struct look
{
    const char* name;
    void (*run)(const data_store& store, const data_set& refs, const data_selection& whole,
                const std::string& dump_path);
};

const look looks[] = {
    {"type",
     [](const data_store&, const data_set& refs, const data_selection&, const std::string&) {
         EXPECT_EQ(refs.type(), dt_invalid);
     }},
    {"shape",
     [](const data_store&, const data_set& refs, const data_selection&, const std::string&) {
         EXPECT_NE(refs.shape(false), (data_shape{1, 10, 3}));
     }},
    {"read",
     [](const data_store&, const data_set&, const data_selection& whole, const std::string&) {
         std::vector<double> values;
         EXPECT_FALSE(whole.read_values(values));
     }},
    {"write",
     [](const data_store&, const data_set&, const data_selection& whole, const std::string&) {
         data_selection target = whole;
         EXPECT_FALSE(target.write_values(std::vector<double>(30, 8.0)));
     }},
    {"selections",
     [](const data_store&, const data_set&, const data_selection& whole, const std::string&) {
         std::vector<data_selection> blocks;
         EXPECT_TRUE(whole.read(blocks));
         ASSERT_EQ(blocks.size(), 1u);
         EXPECT_FALSE(blocks[0]);
     }},
    {"dump",
     [](const data_store& store, const data_set&, const data_selection&, const std::string& dump_path) {
         EXPECT_FALSE(store.dump(dump_path));
     }},
};

enum class store_kind
{
    memory,
    file,
};

} // namespace

// Once the store's bookkeeping has been written out, a deleted set's header stays in the file's
// free space: a look through a reference to it must not take that header for a live set, or the
// next object given the same place collides with it.
TEST_F(ReferenceTargets, ALookThroughAReferenceToADeletedSetLeavesTheStoreSound)
{
    std::vector<std::string> all_files;
    for (const store_kind kind : {store_kind::memory, store_kind::file})
        for (const look& l : looks)
        {
            const std::string label = std::string(kind == store_kind::memory ? "memory-" : "file-") + l.name;
            SCOPED_TRACE(label);
            const std::string file = path(label + ".h5");
            data_store store = kind == store_kind::memory ? data_store()
                                                          : data_store(file, data_store::openmode::create);
            data_group root = store.root();
            data_set healthy = filled(root, "healthy", 2.0);
            data_selection whole;
            {
                const data_set d = filled(root, "d", 1.0);
                whole = root.create_set("refs", rows(d, 0, 10)).select(data_shape{1, 10, 3}, false);
            }
            ASSERT_TRUE(whole);
            ASSERT_TRUE(store.flush());
            root.delete_set("d");
            l.run(store, root.retrieve_set("refs"), whole, path(label + "-refused.h5"));
            EXPECT_FALSE(std::filesystem::exists(path(label + "-refused.h5")));
            whole = data_selection();

            // A second name (in a new group) raises the link count: the set outlives its first name.
            const std::size_t before = errors().size();
            EXPECT_TRUE(root.create_hard_link("links/alias", healthy));
            // A new set of the deleted one's size takes its place.
            EXPECT_TRUE(filled(root, "taken", 4.0));
            EXPECT_EQ(values_of(root.retrieve_set("taken")), std::vector<double>(30, 4.0));
            const std::vector<double> written(30, 6.0);
            EXPECT_TRUE(healthy.select(data_shape{10, 3}, false).write(written.data()));
            healthy = data_set();
            root.delete_set("healthy");
            EXPECT_EQ(values_of(root.retrieve_set("links/alias")), written);
            root.delete_set("refs");
            EXPECT_EQ(values_of(root.create_set("fresh", rows(root.retrieve_set("taken"), 0, 10))),
                      std::vector<double>(30, 4.0));
            EXPECT_TRUE(store.flush());
            const std::string dumped = path(label + "-dump.h5");
            EXPECT_TRUE(store.dump(dumped));
            EXPECT_TRUE(errors_since(before).empty()) << testing::PrintToString(errors_since(before));

            std::vector<std::string> files{dumped};
            if (kind == store_kind::file)
            {
                store = data_store();
                root = data_group();
                files.push_back(file);
            }
            all_files.insert(all_files.end(), files.begin(), files.end());
            for (const auto& written_file : files)
            {
                SCOPED_TRACE(written_file);
                const std::string header = data_testing::h5dump("-H", written_file);
                EXPECT_EQ(header.find("error"), std::string::npos) << header;
                data_store reopened(written_file, data_store::openmode::read_only);
                EXPECT_EQ(values_of(reopened.root().retrieve_set("links/alias")), written);
                EXPECT_EQ(values_of(reopened.root().retrieve_set("taken")), std::vector<double>(30, 4.0));
                EXPECT_EQ(values_of(reopened.root().retrieve_set("fresh")), std::vector<double>(30, 4.0));
                EXPECT_FALSE(reopened.root().exists_set("healthy"));
            }
        }
    // h5py looks through the references of every file written.
    EXPECT_EQ(data_testing::h5py_read_all(all_files), "ok");
}

// The library gives a new set the place of a deleted one: under the same name, it matches the
// deleted set's path and place, and a reference to the deleted set must still not reach it.
TEST_F(ReferenceTargets, AReferenceToADeletedSetNeverReachesANewSetOfTheSameName)
{
    data_store memory;
    data_group root = memory.root();
    data_set refs;
    {
        const data_set d = filled(root, "d", 1.0);
        refs = root.create_set("refs", rows(d, 0, 10));
    }
    ASSERT_EQ(refs.shape(true), (data_shape{10, 3}));
    root.delete_set("d");
    const data_set again = filled(root, "d", 7.0);

    expect_refused(refs, "/refs");
    EXPECT_EQ(values_of(again), std::vector<double>(30, 7.0));
    std::vector<data_selection> blocks;
    ASSERT_TRUE(refs.select(data_shape{1, 10, 3}, false).read(blocks));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(blocks[0]);
    EXPECT_FALSE(memory.dump(path("dump.h5")));
    EXPECT_TRUE(logged_error("Error when extracting referenced dataset_id for reference dataset '/refs' (0)."));

    // A reference made to the new set reaches it, in the store and in its dump.
    refs = data_set();
    root.delete_set("refs");
    const data_set fresh = root.create_set("fresh", rows(again, 0, 10));
    EXPECT_EQ(values_of(fresh), std::vector<double>(30, 7.0));
    ASSERT_TRUE(memory.dump(path("dump.h5")));
    EXPECT_EQ(data_testing::h5py_read_all({path("dump.h5")}), "ok");
    data_store disk(path("dump.h5"), data_store::openmode::read_only);
    EXPECT_EQ(values_of(disk.root().retrieve_set("fresh")), std::vector<double>(30, 7.0));
}

TEST_F(ReferenceTargets, AReferenceToADeletedSetNeverReachesANewSetOfTheSameNameAcrossReopening)
{
    const std::string file = path("refs.h5");
    {
        data_store disk(file, data_store::openmode::create);
        data_group root = disk.root();
        const data_set d = filled(root, "d", 1.0);
        root.create_set("refs", rows(d, 0, 10));
    }
    {
        // Deleted and made again in a later session.
        data_store disk(file, data_store::openmode::read_write);
        data_group root = disk.root();
        root.delete_set("d");
        filled(root, "d", 7.0);
    }
    data_store disk(file, data_store::openmode::read_write);
    data_group root = disk.root();
    expect_refused(root.retrieve_set("refs"), "/refs");
    EXPECT_EQ(values_of(root.retrieve_set("d")), std::vector<double>(30, 7.0));
}

// Two levels: the outer set refers to a one-reference set, which refers to the values.
TEST_F(ReferenceTargets, ANestedReferenceNeverReachesNewSetsOfTheSameNames)
{
    const struct
    {
        const char* name;
        bool inner_made_again;
    } cases[] = {{"values made again", false}, {"values and inner set made again", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        data_store memory;
        data_group root = memory.root();
        {
            const data_set d = filled(root, "d", 1.0);
            const data_set inner = root.create_set("inner", rows(d, 0, 10));
            const std::uint64_t whole[] = {0, 0, 0, 1, 10, 3};
            root.create_set("outer", inner.select(whole, 6, false));
        }
        EXPECT_EQ(root.retrieve_set("outer").shape(true), (data_shape{10, 3}));
        root.delete_set("d");
        const data_set again = filled(root, "d", 7.0);
        if (c.inner_made_again)
        {
            root.delete_set("inner");
            root.create_set("inner", rows(again, 0, 10));
        }
        const std::size_t before = errors().size();
        std::vector<double> values;
        const std::vector<double> written(30, 5.0);
        data_selection all = root.retrieve_set("outer").select(data_shape{10, 3}, true);
        EXPECT_FALSE(all.read_values(values));
        EXPECT_FALSE(all.write(written.data()));
        EXPECT_NE(errors_since(before), std::vector<std::string>{});
        EXPECT_EQ(values_of(again), std::vector<double>(30, 7.0));
        EXPECT_FALSE(memory.dump(path("nested.h5")));
    }
}

// A set of references to several sets, one of which is deleted: the references to the others
// still work, and the deleted one is told without being opened. Notes written by earlier versions
// tell neither which target each reference was made on nor the targets' identities.
TEST_F(ReferenceTargets, ADeletedSetAmongSeveralIsToldWithoutOpeningIt)
{
    for (const bool earlier : {false, true})
    {
        SCOPED_TRACE(earlier ? "earlier note" : "note");
        const std::string file = path(earlier ? "earlier.h5" : "current.h5");
        {
            data_store disk(file, data_store::openmode::create);
            data_group root = disk.root();
            const data_set a = filled(root, "a", 1.0);
            const data_set b = filled(root, "b", 2.0);
            root.create_set("refs", {rows(a, 0, 10), rows(b, 0, 10), rows(a, 0, 10), rows(b, 0, 10)});
        }
        if (earlier)
        {
            const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
            ASSERT_GE(f, 0);
            std::string text(static_cast<std::size_t>(H5Oget_comment_by_name(f, "refs", nullptr, 0, H5P_DEFAULT)),
                             '\0');
            ASSERT_GE(H5Oget_comment_by_name(f, "refs", text.data(), text.size() + 1, H5P_DEFAULT), 0);
            nlohmann::json note = nlohmann::json::parse(text);
            note.erase("runs");
            for (auto& target : note.at("targets"))
                if (target.size() > 2)
                    target.erase(2);
            EXPECT_EQ(note.at("targets").size(), 2u);
            EXPECT_GE(H5Oset_comment_by_name(f, "refs", note.dump().c_str(), H5P_DEFAULT), 0);
            EXPECT_GE(H5Oset_comment_by_name(f, "a", nullptr, H5P_DEFAULT), 0);
            EXPECT_GE(H5Oset_comment_by_name(f, "b", nullptr, H5P_DEFAULT), 0);
            H5Fclose(f);
        }
        data_store disk(file, data_store::openmode::read_write);
        data_group root = disk.root();
        const data_set refs = root.retrieve_set("refs");
        ASSERT_EQ(refs.shape(false), (data_shape{4, 10, 3}));
        std::vector<data_selection> each;
        for (std::uint64_t i = 0; i < 4; ++i)
        {
            const std::uint64_t region[] = {i, 0, 0, 1, 10, 3};
            each.push_back(refs.select(region, 6, false));
        }
        root.delete_set("a");

        for (std::size_t i = 0; i < each.size(); ++i)
        {
            SCOPED_TRACE(i);
            std::vector<double> values;
            EXPECT_EQ(each[i].read_values(values), i % 2 == 1);
            if (i % 2 == 1)
            {
                EXPECT_EQ(values, std::vector<double>(30, 2.0));
            }
        }
        const std::size_t before = errors().size();
        EXPECT_TRUE(filled(root, "taken", 4.0));
        EXPECT_EQ(values_of(root.retrieve_set("taken")), std::vector<double>(30, 4.0));
        EXPECT_TRUE(errors_since(before).empty()) << testing::PrintToString(errors_since(before));
    }
}

// A target whose comment another program wrote keeps it byte for byte, JSON that looks like this
// library's own included; its references work as before, in the store and in its dump.
TEST_F(ReferenceTargets, AnotherProgramsCommentOnATargetStaysAsItWas)
{
    const char* const comments[] = {
        "left by another program",
        R"({"identity": 5})",
        R"({"identity":5})",
        R"({"empty":1,"owner":"other"})",
        R"({"identity":"mine","owner":"other"})",
        R"({"identity": "spaced"})",
        R"({"empty":[],"shape":[1,10,3],"targets":"elsewhere"})",
        R"([{"identity":"x"}])",
    };
    int index = 0;
    for (const std::string comment : comments)
    {
        SCOPED_TRACE(comment);
        const std::string file = path("commented" + std::to_string(index) + ".h5");
        const std::string dump = path("dump" + std::to_string(index++) + ".h5");
        {
            data_store disk(file, data_store::openmode::create);
            filled(disk.root(), "d", 1.0);
        }
        {
            const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
            ASSERT_GE(f, 0);
            EXPECT_GE(H5Oset_comment_by_name(f, "d", comment.c_str(), H5P_DEFAULT), 0);
            H5Fclose(f);
        }
        {
            data_store disk(file, data_store::openmode::read_write);
            data_group root = disk.root();
            const data_set refs = root.create_set("refs", rows(root.retrieve_set("d"), 0, 10));
            EXPECT_EQ(values_of(refs), std::vector<double>(30, 1.0));
            EXPECT_TRUE(disk.dump(dump));
        }
        // Compared byte for byte with the text written.
        const std::string read = "print(f.id.get_comment(b\"d\") == sys.argv[2].encode(), "
                                 "list(f[f[\"refs\"][0]][f[\"refs\"][0]][0]))";
        for (const auto& written : {file, dump})
        {
            SCOPED_TRACE(written);
            EXPECT_EQ(data_testing::h5py_print(written, read, {comment}), "True [1.0, 1.0, 1.0]");
        }
        data_store back(dump, data_store::openmode::read_only);
        EXPECT_EQ(values_of(back.root().retrieve_set("refs")), std::vector<double>(30, 1.0));
    }
    EXPECT_EQ(data_testing::h5py_read_all({path("commented0.h5"), path("dump0.h5")}), "ok");
}

// A set of references to thousands of distinct sets keeps the path of each in its note, as sets of
// references always did, so that a deletion of one is told, in the store and in its dump.
TEST_F(ReferenceTargets, ASetOfThousandsOfTargetsStillTellsADeletedOne)
{
    constexpr std::uint64_t targets = 2000;
    data_store memory;
    data_group root = memory.root();
    std::vector<data_selection> each;
    for (std::uint64_t i = 0; i < targets; ++i)
        each.push_back(rows(filled(root, "t/" + std::to_string(i), static_cast<double>(i)), 0, 1));
    data_set refs = root.create_set("refs", each);
    ASSERT_TRUE(refs);
    EXPECT_TRUE(logged("warning").empty()) << testing::PrintToString(logged("warning"));
    const std::string file = path("many.h5");
    ASSERT_TRUE(memory.dump(file)) << testing::PrintToString(errors());
    EXPECT_EQ(data_testing::h5py_print(file, "import json\n"
                                             "note = json.loads(f.id.get_comment(b\"refs\"))\n"
                                             "print(len(note[\"targets\"]), f[f[\"refs\"][7]][f[\"refs\"][7]][0])"),
              "2000 [7. 7. 7.]");

    data_store disk(file, data_store::openmode::read_write);
    for (data_store& store : {std::ref(memory), std::ref(disk)})
    {
        data_group group = store.root();
        group.delete_set("t/5");
        const data_set set = group.retrieve_set("refs");
        for (const std::uint64_t index : {std::uint64_t{5}, std::uint64_t{6}})
        {
            SCOPED_TRACE(index);
            const std::uint64_t region[] = {index, 0, 0, 1, 1, 3};
            std::vector<double> values;
            EXPECT_EQ(set.select(region, 6, false).read_values(values), index != 5);
            if (index != 5)
            {
                EXPECT_EQ(values, std::vector<double>(3, 6.0));
            }
        }
        EXPECT_TRUE(logged_error("The set of references '/refs' refers to a set, which is no longer the set it was "
                                 "made on"))
            << testing::PrintToString(errors());
    }
}

namespace {

// Copies the file and deletes one name in the copy: whether the set of references "/r" still reads
// there (a deletion it tells is logged, naming the path it was noted by).
bool reads_after_deleting(const std::string& file, const std::string& copy, const std::string& name)
{
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    data_store disk(copy, data_store::openmode::read_write);
    data_group root = disk.root();
    root.delete_set(name);
    std::vector<double> values;
    return root.retrieve_set("r").select(data_shape{10, 3}, true).read_values(values) &&
           values == std::vector<double>(30, 1.0);
}

std::string lost(const std::string& name)
{
    return "The set of references '/r' refers to '" + name + "', which is no longer the set it was made on";
}

// The first error logged after the first `count`, or "".
std::string first_error_since(const std::vector<std::string>& errors, std::size_t count)
{
    return errors.size() > count ? errors[count] : std::string();
}

} // namespace

// A dump names each target by the name its reference was made by, whatever other names the set
// has and whichever of them the dump's walk meets first: in the dump as in the store, another name
// may go and the reference still reads, while that name going counts as a deletion.
TEST_F(ReferenceTargets, ADumpKeepsTheNameAReferenceWasMadeBy)
{
    const struct
    {
        const char* made_by;
        const char* other;
    } cases[] = {{"/z/s", "/a/s"}, {"/a/s", "/z/s"}};
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.made_by);
        data_store memory;
        data_group root = memory.root();
        const data_set set = filled(root, c.made_by, 1.0);
        ASSERT_TRUE(root.create_set("r", rows(set, 0, 10)));
        ASSERT_TRUE(root.create_hard_link(c.other, set));
        const std::string dump = path("named" + std::to_string(index++) + ".h5");
        ASSERT_TRUE(memory.dump(dump)) << testing::PrintToString(errors());
        EXPECT_EQ(data_testing::h5py_print(dump, "import json\n"
                                                 "print(json.loads(f.id.get_comment(b\"r\"))[\"targets\"][0][0])"),
                  c.made_by);
        std::size_t before = errors().size();
        EXPECT_TRUE(reads_after_deleting(dump, path("other_gone.h5"), c.other)) << testing::PrintToString(errors());
        EXPECT_TRUE(errors_since(before).empty()) << testing::PrintToString(errors_since(before));
        before = errors().size();
        EXPECT_FALSE(reads_after_deleting(dump, path("made_by_gone.h5"), c.made_by));
        EXPECT_EQ(first_error_since(errors(), before), lost(c.made_by));
    }
}

// A set name that is not UTF-8 (a Latin-1 label, as older capture files hold) is kept as it is in
// the note of a set of references, whether the reference was made by it, or the dump's walk meets
// it first as a second name and the note it dumps names the set by it (a set of references whose
// note is gone): the set of references is made, read, dumped and reopened, and that name going
// counts as a deletion, told by that name.
TEST_F(ReferenceTargets, ANameThatIsNotUtf8IsKeptInTheNote)
{
    const std::string latin = "/caf\xe9";
    // The log writes a byte of no UTF-8 sequence as \xNN.
    const auto logged_as = [&](const std::string& name) { return name == latin ? std::string("/caf\\xe9") : name; };
    const struct
    {
        const char* what;
        std::string made_by;
        std::string other;
        bool without_note;
        std::string noted_in_dump;
    } cases[] = {
        {"made by it", latin, "/s", false, latin},
        {"a second name", "/s", latin, false, "/s"},
        {"a second name, no note", "/s", latin, true, latin},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = path("latin" + std::to_string(index) + ".h5");
        const std::string dump = path("latin_dump" + std::to_string(index++) + ".h5");
        {
            data_store disk(file, data_store::openmode::create);
            data_group root = disk.root();
            const data_set set = filled(root, c.made_by, 1.0);
            ASSERT_TRUE(root.create_set("r", rows(set, 0, 10))) << testing::PrintToString(errors());
            ASSERT_TRUE(root.create_hard_link(c.other, set));
            if (c.without_note)
            {
                EXPECT_GE(H5Oset_comment_by_name(root.id(), "r", nullptr, H5P_DEFAULT), 0);
            }
            EXPECT_EQ(values_of(root.retrieve_set("r")), std::vector<double>(30, 1.0));
            ASSERT_TRUE(disk.dump(dump)) << testing::PrintToString(errors());
        }
        {
            data_store back(dump, data_store::openmode::read_only);
            EXPECT_EQ(values_of(back.root().retrieve_set("r")), std::vector<double>(30, 1.0));
            EXPECT_TRUE(back.root().exists_set(latin));
        }
        EXPECT_EQ(data_testing::h5py_read_all({file, dump}), "ok");
        const std::string other = c.noted_in_dump == c.made_by ? c.other : c.made_by;
        std::size_t before = errors().size();
        EXPECT_TRUE(reads_after_deleting(dump, path("other_gone.h5"), other));
        EXPECT_TRUE(errors_since(before).empty()) << testing::PrintToString(errors_since(before));
        before = errors().size();
        EXPECT_FALSE(reads_after_deleting(dump, path("noted_gone.h5"), c.noted_in_dump));
        EXPECT_EQ(first_error_since(errors(), before), lost(logged_as(c.noted_in_dump)));
        if (!c.without_note)
        {
            before = errors().size();
            EXPECT_FALSE(reads_after_deleting(file, path("made_by_gone.h5"), c.made_by));
            EXPECT_EQ(first_error_since(errors(), before), lost(logged_as(c.made_by)));
        }
    }
}

// A file an earlier version wrote: sets /s0 to /s8 of the values 0 to 8, most with a comment
// another program wrote (JSON among them that the earlier version took as an identity, or added
// one to), and the set of references /r to all of them, which that version made. It reads and
// dumps as it did there, the comments as that version left them, and a deletion is still told.
TEST_F(ReferenceTargets, AFileOfAnEarlierVersionWithOtherProgramsCommentsReadsAndDumps)
{
    const std::string fixture =
        std::string(OSTRANA_SOURCE_DIR) + "/core/data/tests/fixtures/earlier_version_comments.h5";
    const std::string file = path("earlier.h5");
    const std::string dump = path("earlier_dump.h5");
    std::filesystem::copy_file(fixture, file);
    constexpr std::uint64_t sets = 9;
    const auto expect_values = [&](const data_set& refs) {
        ASSERT_EQ(refs.shape(false), (data_shape{sets, 10, 3}));
        for (std::uint64_t i = 0; i < sets; ++i)
        {
            SCOPED_TRACE(i);
            const std::uint64_t region[] = {i, 0, 0, 1, 10, 3};
            std::vector<double> values;
            EXPECT_TRUE(refs.select(region, 6, true).read_values(values));
            EXPECT_EQ(values, std::vector<double>(30, static_cast<double>(i)));
        }
    };
    {
        data_store disk(file, data_store::openmode::read_write);
        expect_values(disk.root().retrieve_set("r"));
        ASSERT_TRUE(disk.dump(dump)) << testing::PrintToString(errors());
    }
    {
        data_store back(dump, data_store::openmode::read_only);
        expect_values(back.root().retrieve_set("r"));
    }
    EXPECT_TRUE(errors().empty()) << testing::PrintToString(errors());
    EXPECT_EQ(data_testing::h5py_read_all({file, dump}), "ok");
    // Each comment as the earlier version left it in the fixture, in the dump too.
    const std::string comments = "print([f.id.get_comment(f\"s{i}\".encode()) for i in range(9)])";
    const std::string in_fixture = data_testing::h5py_print(fixture, comments);
    EXPECT_NE(in_fixture.find(R"(b'{"identity": "abc"}')"), std::string::npos) << in_fixture;
    EXPECT_EQ(data_testing::h5py_print(file, comments), in_fixture);
    EXPECT_EQ(data_testing::h5py_print(dump, comments), in_fixture);

    for (const std::string& written : {file, dump})
    {
        SCOPED_TRACE(written);
        data_store disk(written, data_store::openmode::read_write);
        data_group root = disk.root();
        root.delete_set("s1");
        const data_set refs = root.retrieve_set("r");
        for (const std::uint64_t i : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4}})
        {
            const std::uint64_t region[] = {i, 0, 0, 1, 10, 3};
            std::vector<double> values;
            EXPECT_EQ(refs.select(region, 6, true).read_values(values), i != 1) << i;
        }
        EXPECT_TRUE(logged_error(lost("/s1"))) << testing::PrintToString(errors());
    }
}
