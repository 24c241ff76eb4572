// The fourth-version data group table, called as a plug-in calls it: the third version's slots,
// the removal of links and attributes (answers, messages, history records, what stays), and the
// key of a stored object.
#include "data_table_test_support.h"

#include <ostrana_testing/temp_dir.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace table_testing;
using ostrana::data_group_contextualized;
using ostrana::data_set_contextualized;
using names = std::vector<std::string>;
using key = std::array<std::uint64_t, 2>;

namespace {

class DataGroupTableV4 : public DataTable
{
protected:
    // A float32 set of two NaN values under the parent.
    data_set_contextualized* pair(data_group_contextualized* parent, const char* name) { return make_set(parent, name, {2}); }

    // The key of the object, or {7, 7} when the slot refuses it (and must leave it untouched).
    key key_of(void* handle)
    {
        key value{7, 7};
        const bool given = groups4.object_key(handle, value.data());
        EXPECT_EQ(given, value != key({7, 7}));
        return value;
    }

    const ostrana::data_group_api_v4& groups4 = group_table_v4();
};

TEST(DataGroupTableV4Layout, HoldsTheThirdVersionsSlotsThenItsOwnThree)
{
    const ostrana::data_group_api_v4& g4 = group_table_v4();
    const ostrana::data_group_api_v3& g3 = group_table_v3();
    // The third version is still the table it was: 22 slots, same_object last.
    expect_extends<25, 22>(g4, g3);
    EXPECT_EQ(g3.same_object, g4.same_object);
}

TEST_F(DataGroupTableV4, RemoveLinkTakesASetOrAGroupWithWhatOnlyItLeadsTo)
{
    data_group_contextualized* a = group(root(), "A");
    pair(a, "X");
    pair(group(a, "Inner"), "Y");
    pair(root(), "Kept");

    EXPECT_TRUE(groups4.remove_link(a, "X"));
    EXPECT_FALSE(store.root().exists_set("A/X"));
    EXPECT_TRUE(groups4.remove_link(root(), "A/Inner"));
    EXPECT_FALSE(store.root().exists_group("A/Inner"));
    EXPECT_TRUE(store.root().exists_group("A"));
    EXPECT_TRUE(groups4.remove_link(root(), "A"));
    EXPECT_EQ(store.root().list_group_children_name(), names{});
    EXPECT_EQ(store.root().list_set_children_name(), names{"Kept"});
    EXPECT_EQ(context.messages, names{});
}

TEST_F(DataGroupTableV4, AnObjectThatAnotherLinkLeadsToStaysWithItsContent)
{
    data_group_contextualized* a = group(root(), "A");
    data_set_contextualized* x = pair(a, "X");
    const float values[] = {1.5f, 2.5f};
    const std::uint64_t whole[] = {0, 2};
    sets.write_set_region(x, values, whole, 2);
    groups4.create_hard_link(root(), "Alias", x);

    EXPECT_TRUE(groups4.remove_link(a, "X"));
    EXPECT_FALSE(store.root().exists_set("A/X"));
    float read[2] = {0, 0};
    sets.read_set_region(find_set(root(), "Alias"), read, whole, 2);
    EXPECT_EQ(read[0], 1.5f);
    EXPECT_EQ(read[1], 2.5f);
    // The handle the context holds still reads the object until the call ends.
    EXPECT_TRUE(groups4.is_valid(x));
}

TEST_F(DataGroupTableV4, RemoveLinkRefusesWhatIsNoLinkAndSaysSo)
{
    data_group_contextualized* a = group(root(), "A");
    pair(a, "X");
    data_group_contextualized* missing = find_group(root(), "Missing");

    EXPECT_FALSE(groups4.remove_link(a, "Y"));
    EXPECT_FALSE(groups4.remove_link(a, ""));
    EXPECT_FALSE(groups4.remove_link(a, nullptr));
    EXPECT_FALSE(groups4.remove_link(a, "."));
    EXPECT_FALSE(groups4.remove_link(missing, "X"));
    EXPECT_FALSE(groups4.remove_link(nullptr, "X"));
    EXPECT_TRUE(store.root().exists_set("A/X"));
    EXPECT_TRUE(store.root().exists_group("A"));
    EXPECT_EQ(context.messages, (names{"data_group::remove_link Y failed: '/A' holds no link of that name.",
                                       "data_group::remove_link  failed: '/A' holds no link of that name.",
                                       "data_group::remove_link  failed: '/A' holds no link of that name.",
                                       "data_group::remove_link . failed: the store did not remove it.",
                                       "data_group::remove_link X failed: the group is not valid."}));
}

TEST_F(DataGroupTableV4, RemoveAttributeTakesOneAttributeOfAGroupOrASet)
{
    data_group_contextualized* a = group(root(), "A");
    data_set_contextualized* x = pair(a, "X");
    groups.create_attribute_string(a, "Unit", "mm");
    groups.create_attribute_string(a, "Kept", "yes");
    sets.create_attribute_float32(x, "SampleRate", 100.0f);
    sets.create_attribute_string(x, "FillGapType", "Linear");

    EXPECT_TRUE(groups4.remove_attribute(a, "Unit"));
    EXPECT_TRUE(groups4.remove_attribute(x, "FillGapType"));
    EXPECT_EQ(store.root().retrieve_group("A").list_attributes_name(), names{"Kept"});
    EXPECT_EQ(store.root().retrieve_set("A/X").list_attributes_name(), names{"SampleRate"});
    EXPECT_EQ(context.messages, names{});
}

TEST_F(DataGroupTableV4, RemoveAttributeRefusesWhatIsNotThereAndSaysSo)
{
    data_set_contextualized* x = pair(root(), "X");
    sets.create_attribute_float32(x, "SampleRate", 100.0f);
    const std::uint64_t region[] = {0, 1};
    ostrana::data_selection_contextualized* selection = nullptr;
    sets.select(&selection, x, region, 2);

    EXPECT_FALSE(groups4.remove_attribute(x, "Missing"));
    EXPECT_FALSE(groups4.remove_attribute(root(), "SampleRate"));
    EXPECT_FALSE(groups4.remove_attribute(x, nullptr));
    EXPECT_FALSE(groups4.remove_attribute(find_set(root(), "Missing"), "SampleRate"));
    EXPECT_FALSE(groups4.remove_attribute(selection, "SampleRate"));
    EXPECT_FALSE(groups4.remove_attribute(nullptr, "SampleRate"));
    EXPECT_TRUE(store.root().retrieve_set("X").exists_attribute("SampleRate"));
    EXPECT_EQ(context.messages,
              (names{"data_group::remove_attribute Missing failed: '/X' holds no attribute of that name.",
                     "data_group::remove_attribute SampleRate failed: '/' holds no attribute of that name.",
                     "data_group::remove_attribute  failed: '/X' holds no attribute of that name.",
                     "data_group::remove_attribute SampleRate failed: the object is not valid."}));
}

TEST_F(DataGroupTableV4, RemovalsAreRecordedWhenTheyHappenOnly)
{
    data_group_contextualized* a = group(root(), "A");
    pair(a, "X");
    groups.create_attribute_string(a, "Unit", "mm");
    start_recording();

    EXPECT_TRUE(groups4.remove_attribute(a, "Unit"));
    EXPECT_TRUE(groups4.remove_link(a, "X"));
    EXPECT_FALSE(groups4.remove_link(a, "X"));
    EXPECT_FALSE(groups4.remove_attribute(a, "Unit"));

    const auto history = records();
    ASSERT_EQ(history.size(), 2u);
    expect_record(history[0], "remove_attribute", R"({"Attribute":"Unit","Source":"/A"})", "", hash("/A"),
                  hash("/A"));
    expect_record(history[1], "remove_link", R"({"LinkName":"X","ParentGroup":"/A"})", "", hash("/A"),
                  hash("/A/X"));
}

TEST_F(DataGroupTableV4, AStoreOpenedForReadingOnlyKeepsEverything)
{
    ostrana_testing::temp_dir folder;
    const std::string path = (folder / "store.h5").string();
    {
        ostrana::data_store made(path, ostrana::data_store::openmode::create);
        ostrana::data_group root = made.root();
        root.create_set("X", ostrana::data_shape({2}), ostrana::data_type::dt_float32);
        root.create_attribute("Unit", ostrana::data_shape(), ostrana::data_type::dt_string).write("mm");
    }
    ostrana::data_store opened(path, ostrana::data_store::openmode::read_only);
    ostrana::local_context reader(opened.root(), core_log.stream());
    data_group_contextualized* root = reader.groups.front();

    EXPECT_FALSE(groups4.remove_link(root, "X"));
    EXPECT_FALSE(groups4.remove_attribute(root, "Unit"));
    EXPECT_TRUE(opened.root().exists_set("X"));
    EXPECT_TRUE(opened.root().exists_attribute("Unit"));
    EXPECT_EQ(reader.messages, (names{"data_group::remove_link X failed: the store did not remove it.",
                                      "data_group::remove_attribute Unit failed: the store did not remove it."}));
}

TEST_F(DataGroupTableV4, KeysAreEqualExactlyWhereHandlesHoldOneObject)
{
    const ostrana::data_group_api_v3& groups3 = group_table_v3();
    data_group_contextualized* a = group(root(), "A");
    data_group_contextualized* b = group(root(), "B");
    data_set_contextualized* x = pair(a, "X");
    data_set_contextualized* y = pair(a, "Y");
    groups4.create_hard_link(b, "Alias", a);
    groups4.create_hard_link(a, "Self", a);
    groups4.create_hard_link(b, "LinkedX", x);

    std::vector<void*> handles = {root(), a, b, x, y, find_group(root(), "A"), find_group(b, "Alias"),
                                  find_group(root(), "A/Self/Self"), find_group(root(), "."),
                                  find_set(b, "LinkedX"), find_set(b, "Alias/Y")};
    for (void* first : handles)
        for (void* second : handles)
            EXPECT_EQ(key_of(first) == key_of(second), groups3.same_object(first, second));

    // A second store of the process gives keys of its own.
    ostrana::data_store other;
    ostrana::local_context elsewhere(other.root(), core_log.stream());
    EXPECT_NE(key_of(elsewhere.groups.front()), key_of(root()));
}

TEST_F(DataGroupTableV4, NoKeyForWhatIsNoStoredGroupOrSet)
{
    data_set_contextualized* x = pair(root(), "X");
    const std::uint64_t region[] = {0, 1};
    ostrana::data_selection_contextualized* selection = nullptr;
    sets.select(&selection, x, region, 2);
    const key refused{7, 7};
    EXPECT_EQ(key_of(nullptr), refused);
    EXPECT_EQ(key_of(find_group(root(), "Missing")), refused);
    EXPECT_EQ(key_of(find_set(root(), "Missing")), refused);
    EXPECT_EQ(key_of(selection), refused);
    EXPECT_FALSE(groups4.object_key(x, nullptr));
    EXPECT_EQ(context.messages, names{});
}

} // namespace
