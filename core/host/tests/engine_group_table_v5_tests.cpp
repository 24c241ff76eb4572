// The fifth-version data group table, called as a plug-in calls it (its layout: engine_call_tests):
// the names of every link of a group, those that lead nowhere included, which the listings of
// child groups and sets cannot give (one such link makes them list nothing).
#include "data_table_test_support.h"

#include <hdf5.h>

#include <string>
#include <vector>

using namespace table_testing;
using ostrana::data_group_contextualized;
using names = std::vector<std::string>;

namespace {

class DataGroupTableV5 : public DataTable
{
protected:
    names link_names(data_group_contextualized* group)
    {
        ostrana::engine_array out = used_storage;
        EXPECT_EQ(groups5.list_link_names(&out, group), &out);
        return take_texts(out);
    }

    const ostrana::data_group_api_v5& groups5 = group_table_v5();
};

TEST_F(DataGroupTableV5, ListsEveryLinkWhateverItLeadsTo)
{
    data_group_contextualized* a = group(root(), "A");
    group(a, "Child");
    make_set(a, "v", {2});
    const ostrana::data_group held = store.root().retrieve_group("A");
    const hid_t id = static_cast<hid_t>(held.id());
    ASSERT_GE(H5Lcreate_soft("/nowhere", id, "dangling", H5P_DEFAULT, H5P_DEFAULT), 0);
    ASSERT_GE(H5Lcreate_soft("/A/loop", id, "loop", H5P_DEFAULT, H5P_DEFAULT), 0);
    ASSERT_GE(H5Lcreate_external("missing-file.h5", "/x", id, "outside", H5P_DEFAULT, H5P_DEFAULT), 0);
    ASSERT_GE(H5Lcreate_soft("/A/v", id, "alias", H5P_DEFAULT, H5P_DEFAULT), 0);

    EXPECT_EQ(link_names(a), (names{"Child", "alias", "dangling", "loop", "outside", "v"}));
    EXPECT_TRUE(core_log.messages_starting_with("error: ").empty()) << "nothing is opened";
    // Each name is then told by the existence slots: the links that lead nowhere are neither.
    for (const char* name : {"dangling", "loop", "outside"})
    {
        EXPECT_FALSE(groups5.exists_group(a, name)) << name;
        EXPECT_FALSE(sets.exists_set(a, name)) << name;
    }
    EXPECT_TRUE(groups5.exists_group(a, "Child"));
    EXPECT_TRUE(sets.exists_set(a, "alias"));
    EXPECT_EQ(context.messages, names{});
}

TEST_F(DataGroupTableV5, AGroupWithoutLinksAndANullGroupListNothing)
{
    data_group_contextualized* empty = group(root(), "Empty");
    EXPECT_EQ(empty_slots<26>(groups5), 0u);
    ostrana::engine_array out = used_storage;
    groups5.list_link_names(&out, empty);
    record_content content;
    EXPECT_EQ(take_texts(out, &content), names{});
    EXPECT_EQ(content.num_dimensions, 1u);
    EXPECT_EQ(content.dimensions, std::vector<std::int64_t>{0});
    out = used_storage;
    groups5.list_link_names(&out, nullptr);
    expect_empty_record(out);
}

} // namespace
