// What a group holds, listed through tables that answer as the store does: both listings of a
// group holding a link that leads nowhere come back empty. The members are found beside such a
// link, and a group holding what the caller wants costs the one listing it cost before.
#include <ostrana/plugins/group_members.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ostrana::plugins::group_members;
using ostrana::plugins::list_members;
using ostrana::plugins::member_kinds;
using ostrana::plugins::member_tables;
using strings = std::vector<std::string>;

// A group as the fake tables see it: its links, each a group, a set or leading nowhere.
struct fake_group
{
    strings groups;
    strings sets;
    strings nowhere;
};

// The slots called, in order.
strings calls;

const fake_group& of(ostrana::data_group_contextualized* group)
{
    return *reinterpret_cast<const fake_group*>(group);
}

ostrana::engine_array* fill(ostrana::engine_array* out, const strings& names)
{
    *out = {};
    if (names.empty())
        return out;
    auto** texts = static_cast<char**>(std::malloc(names.size() * sizeof(char*)));
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        texts[i] = static_cast<char*>(std::malloc(names[i].size() + 1));
        std::memcpy(texts[i], names[i].c_str(), names[i].size() + 1);
    }
    auto* dimensions = static_cast<std::int64_t*>(std::malloc(sizeof(std::int64_t)));
    *dimensions = static_cast<std::int64_t>(names.size());
    *out = {names.size(), 1, dimensions, texts};
    return out;
}

// The store's listings open each link: one that leads nowhere makes them list nothing.
ostrana::engine_array* list_groups(ostrana::engine_array* out, ostrana::data_group_contextualized* group)
{
    calls.push_back("groups");
    return fill(out, of(group).nowhere.empty() ? of(group).groups : strings{});
}

ostrana::engine_array* list_sets(ostrana::engine_array* out, ostrana::data_group_contextualized* group)
{
    calls.push_back("sets");
    return fill(out, of(group).nowhere.empty() ? of(group).sets : strings{});
}

ostrana::engine_array* list_links(ostrana::engine_array* out, ostrana::data_group_contextualized* group)
{
    calls.push_back("links");
    strings all = of(group).groups;
    all.insert(all.end(), of(group).sets.begin(), of(group).sets.end());
    all.insert(all.end(), of(group).nowhere.begin(), of(group).nowhere.end());
    std::sort(all.begin(), all.end());
    return fill(out, all);
}

bool holds(const strings& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool exists_group(ostrana::data_group_contextualized* group, const char* name)
{
    calls.push_back(std::string("group? ") + name);
    return holds(of(group).groups, name);
}

bool exists_set(ostrana::data_group_contextualized* group, const char* name)
{
    calls.push_back(std::string("set? ") + name);
    return holds(of(group).sets, name);
}

class GroupMembers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calls.clear();
        groups.list_group_children_name = list_groups;
        groups.list_set_children_name = list_sets;
        groups.exists_group = exists_group;
        sets.exists_set = exists_set;
        links.list_link_names = list_links;
    }

    group_members list(const fake_group& group, member_kinds wanted, bool names_links = true)
    {
        auto* handle = reinterpret_cast<ostrana::data_group_contextualized*>(const_cast<fake_group*>(&group));
        return list_members(member_tables{&groups, &sets, names_links ? &links : nullptr}, handle, wanted);
    }

    ostrana::data_group_api groups {};
    ostrana::data_set_api sets {};
    ostrana::data_group_api_v5 links {};
};

TEST_F(GroupMembers, AGroupHoldingWhatIsWantedCostsOneListing)
{
    const fake_group group {{"Child"}, {"a", "b"}, {}};
    group_members members = list(group, member_kinds::sets);
    EXPECT_EQ(members.sets, (strings{"a", "b"}));
    EXPECT_EQ(calls, strings{"sets"});

    calls.clear();
    members = list(group, member_kinds::groups);
    EXPECT_EQ(members.groups, strings{"Child"});
    EXPECT_EQ(calls, strings{"groups"});

    calls.clear();
    members = list(group, member_kinds::both);
    EXPECT_EQ(members.groups, strings{"Child"});
    EXPECT_EQ(members.sets, (strings{"a", "b"}));
    EXPECT_EQ(calls, (strings{"groups", "sets"}));
    EXPECT_TRUE(members.known);
    EXPECT_FALSE(members.holds_nothing());
}

// A listing that names a member shows the other kind's empty listing true: no link name is asked.
TEST_F(GroupMembers, AnEmptyListingBesideAFullOneIsTrue)
{
    const fake_group group {{}, {"a"}, {}};
    const group_members members = list(group, member_kinds::groups);
    EXPECT_TRUE(members.groups.empty());
    EXPECT_EQ(members.sets, strings{"a"});
    EXPECT_EQ(calls, (strings{"groups", "sets"}));
    EXPECT_TRUE(members.known);
}

TEST_F(GroupMembers, MembersBesideALinkThatLeadsNowhereAreFoundEachLinkAskedOnce)
{
    const fake_group group {{"Child"}, {"a"}, {"Broken"}};
    for (const member_kinds wanted : {member_kinds::groups, member_kinds::sets, member_kinds::both})
    {
        calls.clear();
        const group_members members = list(group, wanted);
        EXPECT_EQ(members.groups, strings{"Child"});
        EXPECT_EQ(members.sets, strings{"a"});
        EXPECT_EQ(members.others, strings{"Broken"});
        EXPECT_TRUE(members.known);
        EXPECT_FALSE(members.holds_nothing());
        // Name order: each link asked whether it is a group, then whether it is a set.
        EXPECT_EQ(strings(calls.begin() + 2, calls.end()),
                  (strings{"links", "group? Broken", "set? Broken", "group? Child", "group? a", "set? a"}));
    }
    // A link that leads nowhere alone is something held.
    EXPECT_FALSE(list(fake_group{{}, {}, {"Broken"}}, member_kinds::both).holds_nothing());
}

TEST_F(GroupMembers, AnEmptyGroupHoldsNothingAndWithoutLinkNamesIsNotKnown)
{
    const fake_group empty;
    EXPECT_TRUE(list(empty, member_kinds::both).holds_nothing());
    EXPECT_EQ(calls, (strings{"groups", "sets", "links"}));

    for (const fake_group& group : {empty, fake_group{{"Child"}, {"a"}, {"Broken"}}})
    {
        calls.clear();
        const group_members members = list(group, member_kinds::sets, false);
        EXPECT_FALSE(members.known);
        EXPECT_FALSE(members.holds_nothing());
        EXPECT_TRUE(members.groups.empty() && members.sets.empty() && members.others.empty());
        EXPECT_EQ(calls, (strings{"sets", "groups"}));
    }
}

TEST(GroupMemberPaths, AMemberIsNamedBelowItsGroup)
{
    EXPECT_EQ(ostrana::plugins::member_path("", "a"), "a");
    EXPECT_EQ(ostrana::plugins::member_path("/", "a"), "/a");
    EXPECT_EQ(ostrana::plugins::member_path("In/Segments", "S1"), "In/Segments/S1");
    EXPECT_EQ(ostrana::plugins::member_path("Data/", "a"), "Data/a");
}

} // namespace
