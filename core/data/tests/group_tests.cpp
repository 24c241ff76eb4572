// Groups: creation with intermediate groups, existence probes, listings in name order, unlinking
// and hard links.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

using namespace ostrana;
using data_testing::store_test;
using names = std::vector<std::string>;

using Groups = store_test;

namespace {

// A set made with plain HDF5, for the group operations that meet sets.
void add_plain_set(const data_group& group, const char* name)
{
    const hsize_t dims[1] = {4};
    const hid_t space = H5Screate_simple(1, dims, nullptr);
    H5Dclose(H5Dcreate2(group.id(), name, H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Sclose(space);
}

} // namespace

TEST_F(Groups, CreateMakesIntermediateGroups)
{
    data_store store;
    data_group root = store.root();
    data_group c = root.create_group("a/b/c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c.name(), "/a/b/c");
    EXPECT_EQ(root.name(), "/");
    EXPECT_TRUE(root.exists_group("a/b"));
    EXPECT_TRUE(root.exists_group("/a/b/c"));
    EXPECT_FALSE(root.exists_set("a/b"));
    EXPECT_EQ(root.retrieve_group("a").list_group_children_name(), names{"b"});
    EXPECT_TRUE(errors().empty());
}

TEST_F(Groups, CreatingAnExistingPathRetrievesIt)
{
    data_store store;
    data_group root = store.root();
    data_group first = root.create_group("a/b");
    data_group again = root.create_group("a/b");
    EXPECT_TRUE(again == first);
    EXPECT_TRUE(again == root.retrieve_group("a/b"));
    EXPECT_TRUE(root.create_group(".") == root);

    add_plain_set(root, "values");
    EXPECT_FALSE(root.create_group("values"));
    EXPECT_EQ(errors(), names{"Unable to find a group named 'values' and relative to the given parent"});
}

TEST_F(Groups, TheEmptyPathMakesAnAnonymousGroup)
{
    data_store store;
    data_group root = store.root();
    data_group anonymous = root.create_group("");
    EXPECT_TRUE(anonymous);
    EXPECT_EQ(anonymous.name(), "");
    EXPECT_TRUE(root.list_object_children_name().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(Groups, ExistenceProbesNeverProvokeLibraryErrors)
{
    data_store store;
    data_group root = store.root();
    root.create_group("a/b");
    add_plain_set(root.retrieve_group("a"), "s");
    struct probe
    {
        const char* path;
        bool group;
        bool set;
    };
    const probe probes[] = {
        {"a", true, false},      {"a/b", true, false},    {"a/s", false, true},  {".", true, false},
        {"", false, false},      {"x/y", false, false},   {"a/x", false, false}, {"a/s/x", false, false},
        {"/a/b/", true, false},  {"a//b", true, false},
    };
    for (const auto& p : probes)
    {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(root.exists_group(p.path), p.group);
        EXPECT_EQ(root.exists_set(p.path), p.set);
        EXPECT_TRUE(messages().empty());
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(data_group().exists_group("a"));
}

TEST_F(Groups, ListingsComeInNameOrder)
{
    data_store store;
    data_group root = store.root();
    data_group parent = root.create_group("p");
    parent.create_group("b");
    add_plain_set(parent, "z");
    parent.create_group("a");
    add_plain_set(parent, "m");
    parent.create_group("c");
    EXPECT_EQ(parent.list_object_children_name(), (names{"a", "b", "c", "m", "z"}));
    EXPECT_EQ(parent.list_group_children_name(), (names{"a", "b", "c"}));
    EXPECT_EQ(parent.list_set_children_name(), (names{"m", "z"}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(Groups, ADanglingLinkIsListedButStopsTheFilteredListings)
{
    data_store store;
    data_group root = store.root();
    root.create_group("a");
    ASSERT_GE(H5Lcreate_soft("/nowhere", root.id(), "dangling", H5P_DEFAULT, H5P_DEFAULT), 0);
    EXPECT_EQ(root.list_object_children_name(), (names{"a", "dangling"}));
    EXPECT_TRUE(root.list_group_children_name().empty());
    EXPECT_TRUE(root.list_set_children_name().empty());
    // The user's link, not a fault of the store: no error (the callers that list around it warn).
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(logged("warning").empty());
    EXPECT_FALSE(root.exists_group("dangling"));
}

TEST_F(Groups, AnInvalidGroupListsNothingAndHasNoName)
{
    data_group group;
    EXPECT_TRUE(group.list_object_children_name().empty());
    EXPECT_EQ(group.name(), "");
    EXPECT_EQ(errors(), (names{"Unable to count data objects", "Unable to list data objects",
                               "Unable to get the name of a data object"}));
    EXPECT_TRUE(group.list_attributes_name().empty());
}

TEST_F(Groups, DeleteRemovesOnlyTheLink)
{
    data_store store;
    data_group root = store.root();
    data_group child = root.create_group("child");
    root.create_group("other");
    root.delete_set("child");
    EXPECT_FALSE(root.exists_group("child"));
    EXPECT_EQ(root.list_object_children_name(), names{"other"});
    // The open handle still reaches the group, which no name leads to any more.
    EXPECT_TRUE(child);
    root.delete_group("/other");
    EXPECT_TRUE(root.list_object_children_name().empty());
    root.delete_group("child");
    EXPECT_EQ(errors(), names{"Unable to unlink 'child'"});
}

TEST_F(Groups, HardLinksGiveASecondNameToTheSameGroup)
{
    data_store store;
    data_group root = store.root();
    data_group target = root.create_group("data/target");
    target.create_attribute("rate", data_shape(false), dt_float64);
    data_group other = root.create_group("other");
    EXPECT_TRUE(other.create_hard_link("x/y", target));
    EXPECT_EQ(other.list_group_children_name(), names{"x"});
    EXPECT_EQ(other.retrieve_group("x").list_group_children_name(), names{"y"});
    data_group linked = other.retrieve_group("x/y");
    EXPECT_TRUE(linked == target);
    EXPECT_TRUE(linked.exists_attribute("rate"));

    EXPECT_FALSE(other.create_hard_link("x/y", target));
    EXPECT_FALSE(other.create_hard_link("z", data_group()));
    EXPECT_FALSE(data_group().create_hard_link("z", target));
    EXPECT_FALSE(other.exists_group("z"));
    // Link failures are the caller's to report.
    EXPECT_TRUE(errors().empty());
}

TEST_F(Groups, AChildsAttributesAreLookedUpWithoutOpeningIt)
{
    data_store store;
    data_group root = store.root();
    data_group channels = root.create_group("channels");
    data_set tagged = channels.create_set("tagged", data_shape{1, 1, 4}, dt_float32);
    // Enough attributes to keep them in dense storage, as channels do.
    for (int k = 0; k < 12; ++k)
        tagged.create_attribute("a" + std::to_string(k), data_shape(false), dt_int32);
    tagged.create_attribute("OriginalName", data_shape(false), dt_string);
    channels.create_set("plain", data_shape{1, 1, 4}, dt_float32);
    channels.create_group("sub/deeper").create_attribute("rate", data_shape(false), dt_float64);

    EXPECT_TRUE(channels.exists_attribute_of("tagged", "OriginalName"));
    EXPECT_TRUE(channels.exists_attribute_of("tagged", "a11"));
    EXPECT_FALSE(channels.exists_attribute_of("plain", "OriginalName"));
    EXPECT_TRUE(channels.exists_attribute_of("sub/deeper", "rate"));
    EXPECT_TRUE(root.exists_attribute_of("channels/sub/deeper", "rate"));
    EXPECT_FALSE(channels.exists_attribute_of("missing", "OriginalName"));
    EXPECT_FALSE(data_group().exists_attribute_of("tagged", "OriginalName"));
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}
