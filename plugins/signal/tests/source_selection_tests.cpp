// Choosing the sets of an in-place callable by name, by group and recursively, seen through the
// Butterworth callable: which sets are written, in which order, and how often.
#include "counting_engine.h"
#include "signal_plugin_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using nlohmann::json;
using strings = std::vector<std::string>;
using testing::ElementsAre;

class SourceSelection : public signal_testing::SignalPlugin
{
protected:
    void SetUp() override
    {
        SignalPlugin::SetUp();
        for (int i = 0; i < 40; ++i)
            signal.push_back(static_cast<float>(std::sin(0.4 * i) + 0.1 * (i % 3)));
        for (const char* path : {"Markers/LASI", "Markers/RASI", "Markers/Left/LKNE", "Markers/Left/Foot/LTOE",
                                 "Markers/Right/RKNE", "Reference/LASI"})
            make_set(path, {1, 40}, signal);
    }

    pembrix::status filter(json selection)
    {
        selection["callable_unit"] = "zandok.signal.apply-set-butterworth";
        selection["CutoffFrequency"] = 6.0;
        selection["Order"] = 4;
        return evaluate(selection);
    }

    std::vector<float> signal;
};

TEST_F(SourceSelection, NamedSetsThenTheGroupsOwnSets)
{
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceSets", {"Markers/Left/LKNE"}}, {"SourceGroup", "Markers"}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/Left/LKNE", "/Trial/Markers/LASI", "/Trial/Markers/RASI"}));
}

TEST_F(SourceSelection, RecursiveScanVisitsEachGroupBeforeItsChildren)
{
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceGroup", "Markers"}, {"ScanRecursive", true}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/LASI", "/Trial/Markers/RASI", "/Trial/Markers/Left/LKNE",
                                       "/Trial/Markers/Left/Foot/LTOE", "/Trial/Markers/Right/RKNE"}));
}

TEST_F(SourceSelection, RecursiveScanOfAGroupWithoutChildrenTakesItsOwnSets)
{
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceGroup", "Markers/Left/Foot"}, {"ScanRecursive", true}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/Left/Foot/LTOE"}));
}

TEST_F(SourceSelection, ASetReachedSeveralWaysIsFilteredOnce)
{
    ASSERT_TRUE(filter({{"SourceSets", {"Reference/LASI"}}}));
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceSets", {"Markers/LASI", "Markers//LASI", "./Markers/LASI/"}},
                        {"SourceGroup", "Markers/"},
                        {"ScanRecursive", true}}));
    const strings written = written_sets();
    EXPECT_EQ(std::count(written.begin(), written.end(), "/Trial/Markers/LASI"), 1);
    EXPECT_EQ(written.front(), "/Trial/Markers/LASI");
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(values_of("Markers/LASI"), values_of("Reference/LASI"));
    EXPECT_NE(values_of("Markers/LASI"), signal);
}

// One stored set named by its path from the callable's group and from the file's root, and found
// through another hard link by name and in its group, was filtered once per path.
TEST_F(SourceSelection, ASetReachedByOtherPathsOrHardLinksIsFilteredOnce)
{
    ASSERT_TRUE(filter({{"SourceSets", {"Reference/LASI"}}}));
    ASSERT_TRUE(trial.create_group("Links").create_hard_link("LASI", trial.retrieve_set("Markers/LASI")));
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceSets", {"Markers/LASI", "/Trial/Markers/LASI", "Links/LASI"}},
                        {"SourceGroup", "Links"}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/LASI"}));
    EXPECT_EQ(values_of("Markers/LASI"), values_of("Reference/LASI"));
}

// An acquisition split into one set per channel, with many channels never seen: all-NaN sets of
// one shape look alike in everything but their storage. Each was compared with every set chosen
// before it that looked alike (1,000 such sets cost half a million comparisons); found again by
// the key of its stored set, none is compared, and a set reached twice is still processed once.
// A host without keys still tells them apart, comparing them.
TEST_F(SourceSelection, LookAlikeSetsAreToldApartByTheirStoredSetsWithoutComparingThem)
{
    constexpr int count = 200;
    const std::vector<float> unseen(300, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Unseen/M%03d", i);
        make_set(name, {1, 3, 100}, unseen);
    }
    // Listed after the sets: the first of them found again through another hard link.
    ASSERT_TRUE(trial.retrieve_group("Unseen").create_hard_link("Z", trial.retrieve_set("Unseen/M000")));
    // Opposite flips the sign of every NaN: a set processed twice would come back as it was.
    current_unit = "zandok.signal.apply-set-opposite";
    const auto signs_are = [&](std::uint32_t sign) {
        for (const std::string& name : trial.retrieve_group("Unseen").list_set_children_name())
            for (float value : values_of("Unseen/" + name))
                if ((std::bit_cast<std::uint32_t>(value) & 0x80000000u) != sign)
                    return false;
        return true;
    };
    ASSERT_TRUE(signs_are(0));
    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::counting_engine, {{"SourceGroup", "Unseen"}}));
    EXPECT_EQ(signal_testing::calls.comparisons, 0u);
    EXPECT_TRUE(signs_are(0x80000000u));

    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::earlier_host_engine, {{"SourceGroup", "Unseen"}}));
    EXPECT_GE(signal_testing::calls.comparisons, static_cast<std::size_t>(count));
    EXPECT_TRUE(signs_are(0));
}

TEST_F(SourceSelection, FailuresNameWhatWasNotFound)
{
    const std::pair<json, const char*> cases[] = {
        {json::object(), "No source found to get data set(s)"},
        {{{"SourceSets", {"Markers/LASI", "Markers/Nowhere", "Markers/RASI"}}}, "No data set 'Markers/Nowhere' found"},
        {{{"SourceSets", {"Markers/Left"}}}, "No data set 'Markers/Left' found"},
        {{{"SourceGroup", "Nowhere/%s"}}, "Invalid source group 'Nowhere/%s' to find data set(s)"},
        {{{"SourceSets", {"Markers/LASI"}}, {"SourceGroup", "Markers/LASI"}},
         "Invalid source group 'Markers/LASI' to find data set(s)"},
    };
    ostrana_testing::start_recording();
    for (const auto& [selection, message] : cases)
    {
        const pembrix::status status = filter(selection);
        EXPECT_EQ(status.value(), 32) << selection.dump();
        EXPECT_THAT(status.contextual_messages(),
                    ElementsAre("Failure(s) when evaluating callable 'zandok.signal.apply-set-butterworth@0.1.0':",
                                message))
            << selection.dump();
    }
    // An empty list is no list.
    const pembrix::status status = filter({{"SourceSets", json::array()}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_THAT(status.contextual_messages(),
                ElementsAre("Failure(s) when evaluating callable 'zandok.signal.apply-set-butterworth@0.1.0':",
                            "No source found to get data set(s)"));

    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Markers/LASI"), signal);
}

} // namespace
