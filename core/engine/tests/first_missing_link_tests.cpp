// What creating a path would add: the first missing link, by full path, from relative and
// absolute paths, under the root and under other groups; and the full path of a link below a group.
#include <ostrana/call_context.h>
#include <ostrana/data_store.h>

#include <gtest/gtest.h>

namespace {

class FirstMissingLink : public ::testing::Test
{
protected:
    FirstMissingLink()
    {
        acquisition = store.root().create_group("Acq/Points");
        store.root().retrieve_group("Acq").create_set("Analog", ostrana::data_shape({2, 3}), ostrana::dt_float32);
    }

    ostrana::data_store store;
    ostrana::data_group acquisition;
};

TEST_F(FirstMissingLink, RelativePaths)
{
    const ostrana::data_group root = store.root();
    const ostrana::data_group acq = root.retrieve_group("Acq");
    EXPECT_EQ(ostrana::first_missing_link(root, "New"), "/New");
    EXPECT_EQ(ostrana::first_missing_link(root, "Acq/New/Deeper"), "/Acq/New");
    EXPECT_EQ(ostrana::first_missing_link(acq, "Points/X"), "/Acq/Points/X");
    EXPECT_EQ(ostrana::first_missing_link(acq, "./Points//Y"), "/Acq/Points/Y");
}

TEST_F(FirstMissingLink, AbsolutePathsStartAtTheFileRoot)
{
    EXPECT_EQ(ostrana::first_missing_link(acquisition, "/Acq/Other"), "/Acq/Other");
    EXPECT_EQ(ostrana::first_missing_link(acquisition, "/Elsewhere/X"), "/Elsewhere");
}

TEST_F(FirstMissingLink, NothingWhenEveryLinkExists)
{
    const ostrana::data_group root = store.root();
    EXPECT_EQ(ostrana::first_missing_link(root, "Acq/Points"), "");
    EXPECT_EQ(ostrana::first_missing_link(root, "Acq/Analog"), "");
    EXPECT_EQ(ostrana::first_missing_link(root, "/"), "");
    EXPECT_EQ(ostrana::first_missing_link(root, ""), "");
}

TEST_F(FirstMissingLink, NothingForAnInvalidOrAnonymousParent)
{
    EXPECT_EQ(ostrana::first_missing_link(ostrana::data_group(), "New"), "");
    const ostrana::data_group anonymous = store.root().create_group("");
    ASSERT_TRUE(static_cast<bool>(anonymous));
    EXPECT_EQ(ostrana::first_missing_link(anonymous, "New"), "");
}

TEST_F(FirstMissingLink, PathsBelowAGroupAreNamedInFull)
{
    const ostrana::data_group root = store.root();
    EXPECT_EQ(ostrana::path_below(root, "New"), "/New");
    EXPECT_EQ(ostrana::path_below(acquisition, "X"), "/Acq/Points/X");
    EXPECT_EQ(ostrana::path_below(ostrana::data_group(), "New"), "");
    EXPECT_EQ(ostrana::path_below(store.root().create_group(""), "New"), "");
}

} // namespace
