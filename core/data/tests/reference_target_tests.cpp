// Sets of region references over their targets' lives: empty blocks keep their extents through
// reads, dumps and reopening, and a reference whose set was deleted (its place taken by another
// set) fails, naming the reference set, rather than reach the other set.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <cstdint>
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

    static std::vector<double> values_of(const data_set& set)
    {
        std::vector<double> values;
        EXPECT_TRUE(set.select(data_shape{10, 3}, false).read_values(values));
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
