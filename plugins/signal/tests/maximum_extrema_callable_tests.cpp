// The maximum extrema callable through the real host, and with it the reducing callables'
// choice of sources (names, "MetricType" filter) and checks of destinations: component maxima as
// numpy.nanmax gives them, stored maxima kept or replaced, and refusals before any write.
#include "signal_fixtures.h"
#include "signal_plugin_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;
using signal_testing::doubles;
using signal_testing::load_fixture;
using strings = std::vector<std::string>;
using testing::Contains;
using testing::ElementsAre;

// Stores source sets under Sources, runs the maximum extrema callable, and reads the reduced sets
// under Features. A source of three dimensions, components first and samples last, gives a
// destination of the same name with one maximum per component, NaN left out. The tests vary which
// sources are taken, whether a stored maximum survives, and which shapes are refused. Refusals
// must come before any set is written, so the messages are compared along with the recorded
// writes.
const float nan = std::numeric_limits<float>::quiet_NaN();

class MaximumExtremaCallable : public signal_testing::SignalPlugin
{
protected:
    MaximumExtremaCallable() { current_unit = legacy_unit = "zandok.signal.extract-set-maximum-extrema"; }

    // Completes a test's options into a full request: sources come from Sources and results go to
    // Features, so a test names just the options it is about. Tests of a missing or wrong group
    // call request themselves.
    json maxima_of(json configuration = json::object())
    {
        return reduction_request(std::move(configuration), "DestinationGroup", "Features");
    }

    bool has_feature(const std::string& path) const { return trial.exists_set(path); }
};

TEST_F(MaximumExtremaCallable, ComponentMaximaAsNumPyNanmaxGivesThem)
{
    run_fixture_cases(
        load_fixture("maximum_extrema.json")["cases"],
        [](ostrana::data_group& group, const json& entry) { make_fixture_sources(group, entry); },
        [&](const std::string& path, const json& destination, const std::string& name) {
            EXPECT_EQ(shape_of(path), destination["shape"].get<std::vector<std::int64_t>>()) << path;
            signal_testing::expect_same_values(values_of(path), doubles(destination["expected"]), name + " " + path);
            EXPECT_EQ(attribute_of<std::string>(path, "MetricType"), "Feature") << path;
            EXPECT_EQ(attribute_of<std::string>(path, "FeatureType"), "MaximumExtrema") << path;
        },
        "destinations");
}

TEST_F(MaximumExtremaCallable, StoredMaximaAreKeptOnlyWhenGreater)
{
    // Each of the three components has 3 as its maximum once NaN is left out, as in 3 NaN 0 1.
    // Against the stored 5, NaN and 1, the flag keeps the 5, while the NaN, which is greater than
    // nothing, and the 1 give way to 3.
    make_set("Sources/A", {3, 1, 4}, {1, 3, 2, nan, 3, nan, 0, 1, nan, nan, 3, nan}, std::nullopt);
    for (const bool keep_greater : {false, true})
    {
        make_set("Features/A", {3, 1, 1}, {5, nan, 1}, std::nullopt);
        ASSERT_TRUE(evaluate(maxima_of({{"OverwriteIfGreater", keep_greater}})));
        EXPECT_EQ(values_of("Features/A"), (std::vector<float>{keep_greater ? 5.0f : 3.0f, 3, 3})) << keep_greater;
        // Deleting the set lets the next turn start from the same stored values, and leaves no
        // destination for the run after the loop.
        trial.retrieve_group("Features").delete_set("A");
    }
    // A destination made by the run holds the new maxima whatever the flag.
    ASSERT_TRUE(evaluate(maxima_of({{"OverwriteIfGreater", true}})));
    EXPECT_EQ(values_of("Features/A"), (std::vector<float>{3, 3, 3}));
}

TEST_F(MaximumExtremaCallable, ListedNamesWithoutASetAreLeftOutWithAWarning)
{
    // B is listed but not stored, C is stored but not listed: the first costs a warning and not
    // the run, the second is passed over.
    make_set("Sources/A", {1, 1, 3}, {1, 2, 3}, std::nullopt);
    make_set("Sources/C", {1, 1, 3}, {1, 2, 3}, std::nullopt);
    ASSERT_TRUE(evaluate(maxima_of({{"NamesFilter", {"A", "B"}}})));
    EXPECT_THAT(core_log.messages(), Contains("warning: No data set 'B' found"));
    EXPECT_EQ(values_of("Features/A"), (std::vector<float>{3}));
    EXPECT_FALSE(has_feature("Features/C"));
}

TEST_F(MaximumExtremaCallable, TheMetricFilterKeepsExactMatchesOnly)
{
    for (const auto& [name, metric] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Exact", "Angle"}, {"Plural", "Angles"}, {"LowerCase", "angle"}, {"Empty", ""}})
    {
        make_set(std::string("Sources/") + name, {1, 1, 2}, {1, 2}, std::nullopt);
        set_text_attribute(trial.retrieve_set(std::string("Sources/") + name), "MetricType", metric);
    }
    make_set("Sources/Without", {1, 1, 2}, {1, 2}, std::nullopt);
    ASSERT_TRUE(evaluate(maxima_of({{"MetricFilter", "Angle"}})));
    EXPECT_TRUE(has_feature("Features/Exact"));
    for (const char* left_out : {"Plural", "LowerCase", "Empty", "Without"})
        EXPECT_FALSE(has_feature(std::string("Features/") + left_out)) << left_out;
    // An empty filter is no filter.
    ASSERT_TRUE(evaluate(maxima_of({{"MetricFilter", ""}})));
    EXPECT_TRUE(has_feature("Features/Without"));
    // Being filtered out by metric raises no warning, unlike a listed name without a set.
    for (const std::string& line : core_log.messages())
        EXPECT_THAT(line, testing::Not(testing::StartsWith("warning:"))) << line;
}

TEST_F(MaximumExtremaCallable, SourcesAndDestinationsAreCheckedBeforeAnyWrite)
{
    // Flat holds the same 60 samples as A, so it is refused for its number of dimensions and not
    // for the amount of data.
    make_set("Sources/A", {3, 1, 20}, std::vector<float>(60, 1.0f), std::nullopt);
    make_set("Sources/Flat", {3, 20}, std::vector<float>(60, 1.0f), std::nullopt);
    make_set("Sources/Line", {20}, std::vector<float>(20, 1.0f), std::nullopt);
    ostrana_testing::start_recording();
    expect_refused(maxima_of({{"NamesFilter", {"A", "Flat"}}}), "Shape for data set Flat did not contain 3 elements.");
    // Both bad sets are reported by one run, in the order listed, and the good A between them adds
    // no message.
    EXPECT_THAT(run_messages(evaluate(maxima_of({{"NamesFilter", {"Flat", "A", "Line"}}}))),
                ElementsAre("Shape for data set Flat did not contain 3 elements.",
                            "Shape for data set Line did not contain 3 elements."));
    // A reduces to {3, 1, 1}. The first shape differs from it in the last extent, the second in
    // the components, and {3, 1} in rank alone, having as many elements.
    for (const std::vector<std::int64_t>& incompatible :
         {std::vector<std::int64_t>{3, 1, 2}, std::vector<std::int64_t>{1, 1, 1}, std::vector<std::int64_t>{3, 1}})
    {
        trial.create_group("Features");
        std::size_t count = 1;
        for (std::int64_t extent : incompatible)
            count *= static_cast<std::size_t>(extent);
        make_set("Features/A", incompatible, std::vector<float>(count, 9.0f), std::nullopt);
        expect_refused(maxima_of({{"NamesFilter", {"A"}}}), "Data set with incompatible shape found in destination "
                                                            "for set A");
        trial.retrieve_group("Features").delete_set("A");
    }
    EXPECT_TRUE(written_sets().empty());
    expect_refused(request({{"SourceGroup", "Nowhere"}, {"DestinationGroup", "Features"}}),
                   "Invalid source group 'Nowhere' to find data set(s)");
}

TEST_F(MaximumExtremaCallable, AnEmptySourceGroupStillMakesTheDestinationGroup)
{
    trial.create_group("Sources");
    ASSERT_TRUE(evaluate(maxima_of()));
    EXPECT_TRUE(trial.exists_group("Features"));
}

TEST_F(MaximumExtremaCallable, SourceAndDestinationGroupsAreRequired)
{
    // Sources exists, so the first refusal comes from the absent destination alone. request is
    // called directly because maxima_of would supply both groups.
    trial.create_group("Sources");
    EXPECT_EQ(evaluate(request({{"SourceGroup", "Sources"}})).value(), 128);
    EXPECT_EQ(evaluate(request({{"DestinationGroup", "Features"}})).value(), 128);
}

} // namespace
