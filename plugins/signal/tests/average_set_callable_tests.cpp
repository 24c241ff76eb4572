// The average set and average set 2 callables through the real host: means along an axis within
// float32 summation error of numpy.mean, NaN propagated and NaN for empty signals, the attributes
// and labels of the results, and refusals set by set or before any write.
#include "signal_fixtures.h"
#include "signal_plugin_fixture.h"

#include <ostrana/signal/reductions.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;
using signal_testing::bits;
using signal_testing::doubles;
using signal_testing::load_fixture;
using strings = std::vector<std::string>;
using testing::Contains;
using testing::ElementsAre;

// Builds source sets in a trial, evaluates a callable on them and compares what it stored with
// values worked out by hand or kept in JSON fixtures. TypedMeans holds the sources and comparisons
// both callables share, and the two fixtures derived from it choose the callable and its
// destination. One callable makes a destination per source, so an unreadable source costs only its
// own result; the other gathers its sources as columns of one set, so an unreadable source refuses
// the whole run. Sources must exist before evaluate, and a later run in a test meets what earlier
// ones left.
const float nan = std::numeric_limits<float>::quiet_NaN();

// Means of float32 samples summed in double against double references: rounding the mean to
// float32 costs half a unit of 2^-23 times its magnitude, the double sum next to nothing.
void expect_means(const std::vector<float>& actual, const json& destination, const std::string& what)
{
    const std::vector<double> expected = doubles(destination["expected"]);
    const std::vector<double> magnitude = doubles(destination["mean_magnitude"]);
    // Stops this helper before the loop could index past the shorter list; the calling test itself
    // goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        // NaN is near nothing, itself included, so an expected NaN needs its own test.
        if (std::isnan(expected[i]))
        {
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i;
            continue;
        }
        // The tolerance scales with the magnitude: 1000 allows about 0.00012, and a magnitude of 0
        // demands the exact value.
        const double tolerance = std::ldexp(magnitude[i], -23);
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
    }
}

// Sources of every numeric element type and the float32 of their exact component means
// (exact_references.py): integers must give exactly that, float64 within one float32 step.
class TypedMeans : public signal_testing::SignalPlugin
{
protected:
    // Each case of exact_means.json as Sources/<name>, in its element type.
    void make_typed_sources()
    {
        // The JSON numbers are taken straight into the element type. Going through double would
        // lose the last digit of an int64 such as 2^62 + 1, the very digit these cases depend on.
        for (const json& entry : cases)
        {
            const std::string path = "Sources/" + entry["name"].get<std::string>();
            const auto shape = entry["shape"].get<std::vector<std::int64_t>>();
            const std::string type = entry["type"].get<std::string>();
            if (type == "float64")
                make_typed_set(path, shape, entry["input"].get<std::vector<double>>(), std::nullopt);
            else if (type == "int8")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::int8_t>>(), std::nullopt);
            else if (type == "uint8")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::uint8_t>>(), std::nullopt);
            else if (type == "int16")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::int16_t>>(), std::nullopt);
            else if (type == "uint16")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::uint16_t>>(), std::nullopt);
            else if (type == "int32")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::int32_t>>(), std::nullopt);
            else if (type == "uint32")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::uint32_t>>(), std::nullopt);
            else if (type == "int64")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::int64_t>>(), std::nullopt);
            else if (type == "uint64")
                make_typed_set(path, shape, entry["input"].get<std::vector<std::uint64_t>>(), std::nullopt);
            else
                FAIL() << "no element type " << type;
        }
    }

    // Integer sources are compared with the exact mean rounded once to float32, with no tolerance.
    // Float64 sources may be one step off, since their sum in double can itself round.
    static void expect_typed_means(const std::vector<float>& actual, const json& entry)
    {
        const std::string what = entry["name"].get<std::string>();
        const std::vector<double> expected = doubles(entry["expected"]);
        if (entry["type"] == "float64")
        {
            signal_testing::expect_within_ulps(actual, expected, 1, what);
            return;
        }
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_EQ(actual[i], static_cast<float>(expected[i])) << what << " at " << i;
    }

    // Loaded anew for each test, as the test framework makes a new fixture object per test.
    const json cases = load_fixture("exact_means.json")["cases"];
};

class AverageSetCallable : public TypedMeans
{
protected:
    AverageSetCallable() { current_unit = legacy_unit = "zandok.signal.average-set"; }

    // Results land at Means/<source name>, which is where the tests look for them.
    json means_of(json configuration = json::object())
    {
        return reduction_request(std::move(configuration), "DestinationGroup", "Means");
    }
};

class AverageSet2Callable : public TypedMeans
{
protected:
    AverageSet2Callable() { current_unit = legacy_unit = "zandok.signal.average-set-2"; }

    // A DestinationSet in the configuration wins over Means/All; the tests that write to Both or
    // Columns/<name> rely on it.
    json means_of(json configuration = json::object())
    {
        return reduction_request(std::move(configuration), "DestinationSet", "Means/All");
    }

    // Reads the labels of Means/All alone, so a test that chooses another destination must read
    // that set's attribute itself.
    strings labels() const
    {
        strings texts;
        trial.retrieve_set("Means/All").retrieve_attribute("Labels").read_values(texts);
        return texts;
    }

    // For 3 samples and levels {1, 2} this gives 1, 1, 1, 2, 2, 2, the row-major values of a {2,
    // 1, 3} set. Each component's mean is then its level exactly, so results can be compared
    // without tolerance.
    static std::vector<float> constant_components(std::size_t samples, std::vector<float> levels)
    {
        std::vector<float> values;
        for (float level : levels)
            values.insert(values.end(), samples, level);
        return values;
    }
};

TEST(Reductions, EmptyAndNaNSignals)
{
    using namespace ostrana::signal;
    // The same NaNs must be passed over by the maximum (7 of nan, 2, 7, nan) and carried through
    // by the mean. For the empty signal both give NaN, and with a null pointer neither may read a
    // sample.
    const std::vector<float> all_nan{nan, nan};
    const std::vector<float> some_nan{nan, 2, 7, nan};
    EXPECT_TRUE(std::isnan(nan_maximum(all_nan.data(), all_nan.size())));
    EXPECT_TRUE(std::isnan(nan_maximum(nullptr, 0)));
    EXPECT_EQ(nan_maximum(some_nan.data(), some_nan.size()), 7.0f);
    // Both argument orders are tried because a bare comparison with NaN is false, which would let
    // the result depend on the side the NaN is on.
    EXPECT_EQ(nan_larger(nan, 3.0f), 3.0f);
    EXPECT_EQ(nan_larger(3.0f, nan), 3.0f);
    EXPECT_TRUE(std::isnan(packet_mean(nullptr, 0)));
    EXPECT_TRUE(std::isnan(packet_mean(some_nan.data(), some_nan.size())));
    // The sum is 28, and 28 / 7 is exactly 4.
    const std::vector<float> seven{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(packet_mean(seven.data(), seven.size()), 4.0f);
}

// A float32 sum stops growing by small values once it is large: 1e7 samples of 1000.1 averaged
// 1018.4, and 0.1 gave 0.0976.
TEST(Reductions, LongSignalsAverageToTheirValue)
{
    // Exact equality is a fair demand: 0.1f is a multiple of 2^-27 and the sum stays below 2^20,
    // so 47 bits hold every partial sum and a double has 53. For 1000.1f it takes 48 bits.
    // Dividing by the count then gives the value back.
    for (const float value : {1000.1f, 0.1f})
    {
        const std::vector<float> signal(10'000'000, value);
        EXPECT_EQ(ostrana::signal::packet_mean(signal.data(), signal.size()), value) << value;
    }
}

TEST_F(AverageSetCallable, ALongSignalAveragesToItsValue)
{
    // The same demand through the host: one component of a million samples must come back as a
    // single, unchanged value.
    make_set_in(trial, "Sources/Long", {1, 1, 1'000'000}, std::vector<float>(1'000'000, 1000.1f), std::nullopt);
    ASSERT_TRUE(evaluate(means_of()));
    EXPECT_EQ(values_of("Means/Long"), (std::vector<float>{1000.1f}));
}

TEST_F(AverageSetCallable, MeansAsNumPyMeanGivesThem)
{
    // The first function makes the sources of a case, the second checks one destination of it
    // after the run. Labels are compared only where the fixture lists them.
    run_fixture_cases(
        load_fixture("average_set.json")["cases"],
        [](ostrana::data_group& group, const json& entry) { make_fixture_sources(group, entry); },
        [&](const std::string& path, const json& destination, const std::string& name) {
            EXPECT_EQ(shape_of(path), destination["shape"].get<std::vector<std::int64_t>>()) << name;
            expect_means(values_of(path), destination, name);
            if (destination.contains("labels"))
            {
                strings labels;
                trial.retrieve_set(path).retrieve_attribute("Labels").read_values(labels);
                EXPECT_EQ(labels, destination["labels"].get<strings>()) << name;
            }
        },
        "destinations");
}

// Every source was read as float32: float64 1e10 + 1 and -1e10 averaged 0 (mean 0.5), +-1e300
// NaN (mean 0), int64 2^62 + 1 and -2^62 0 (mean 0.5).
TEST_F(AverageSetCallable, SourcesAreReadInTheirOwnType)
{
    make_typed_sources();
    ASSERT_TRUE(evaluate(means_of()));
    for (const json& entry : cases)
    {
        const std::string path = "Means/" + entry["name"].get<std::string>();
        // Each case has two components, and averaging leaves an extent of 1 along the axis instead
        // of dropping the dimension.
        EXPECT_EQ(shape_of(path), (std::vector<std::int64_t>{2, 1, 1})) << path;
        expect_typed_means(values_of(path), entry);
    }
}

// Booleans average to the share of true values; a set of references is read in the type of the
// values it refers to.
TEST_F(AverageSetCallable, BooleansAndReferencesHaveMeans)
{
    // Three of four are true, so the mean is 0.75. Data lies outside Sources, so it is reached
    // only through the slice; its values sum to 2 over four samples, giving 0.5. Read as float32,
    // 1e10 + 1 would round to 1e10 and the mean would be 0.
    make_typed_set<bool>("Sources/Flags", {1, 1, 4}, std::vector<bool>{true, false, true, true}, std::nullopt);
    make_typed_set<double>("Data", {1, 1, 4}, {1e10 + 1, -1e10, 1e10 + 1, -1e10}, std::nullopt);
    make_slice("Sources/Slice", "Data", {0, 0, 0, 1, 1, 4}, std::nullopt);
    ASSERT_TRUE(evaluate(means_of()));
    EXPECT_EQ(values_of("Means/Flags"), (std::vector<float>{0.75f}));
    EXPECT_EQ(values_of("Means/Slice"), (std::vector<float>{0.5f}));
    // The other callable is named outright, since this fixture stands for average-set. Its two
    // sources become two columns of one component, Flags before Slice.
    ASSERT_TRUE(evaluate(request({{"SourceGroup", "Sources"}, {"DestinationSet", "Columns"}},
                                 "zandok.signal.average-set-2")));
    EXPECT_EQ(values_of("Columns"), (std::vector<float>{0.75f, 0.5f}));
}

// A source that could not be read left its destination behind, holding NaN, so that the next run
// was refused as "already exists".
TEST_F(AverageSetCallable, ASourceThatCannotBeReadMakesNothing)
{
    make_set("Sources/A", {2, 1, 3}, {1, 2, 3, 4, 5, 6}, std::nullopt);
    make_typed_set<std::string>("Sources/Labels", {2, 1, 3}, {"a", "b", "c", "d", "e", "f"}, std::nullopt);
    // The second run shows that the first left no Means/Labels behind: it must give the same
    // single message, not one about an existing destination.
    for (int run = 0; run < 2; ++run)
    {
        // Labels is listed before A, so the failure comes first and A must still be averaged after
        // it.
        EXPECT_THAT(run_messages(evaluate(means_of({{"NamesFilter", {"Labels", "A"}}}))),
                    ElementsAre("The values of the data set 'Labels' could not be read"))
            << run;
        EXPECT_FALSE(trial.exists_set("Means/Labels")) << run;
        ASSERT_TRUE(trial.exists_set("Means/A"));
        EXPECT_EQ(values_of("Means/A"), (std::vector<float>{2, 5}));
        // A succeeded, so its result has to go or the next run would refuse it as already
        // existing.
        trial.retrieve_group("Means").delete_set("A");
    }
}

TEST_F(AverageSetCallable, AnAverageCarriesTheSourcesAttributesButNoTime)
{
    make_set("Sources/A", {3, 1, 4}, std::vector<float>(12, 2.0f), 100.0f);
    ostrana::data_set source = trial.retrieve_set("Sources/A");
    set_float_attribute(source, "StartTime", 0.5f);
    set_text_attribute(source, "Description", "left knee");
    set_text_attribute(source, "MetricType", "Angle");
    make_set("Sources/B", {1, 1, 2}, {1, 3}, std::nullopt);
    // An empty metric type on B and none set on C must both come out as Unknown, while A's own
    // type is carried over.
    set_text_attribute(trial.retrieve_set("Sources/B"), "MetricType", "");
    make_set("Sources/C", {1, 1, 2}, {1, 3}, std::nullopt);
    ASSERT_TRUE(evaluate(means_of()));
    EXPECT_EQ(values_of("Means/A"), (std::vector<float>{2, 2, 2}));
    // The source's rate of 100 and start of 0.5 no longer apply to a mean, so both become NaN. The
    // bits are compared because NaN never equals itself; 0xFFC00000 is a quiet NaN with its sign
    // bit set.
    EXPECT_EQ(bits(attribute_of<float>("Means/A", "SampleRate")), 0xFFC00000u);
    EXPECT_EQ(bits(attribute_of<float>("Means/A", "StartTime")), 0xFFC00000u);
    EXPECT_EQ(attribute_of<std::string>("Means/A", "Description"), "left knee");
    EXPECT_EQ(attribute_of<std::string>("Means/A", "MetricType"), "Angle");
    EXPECT_EQ(attribute_of<std::string>("Means/B", "MetricType"), "Unknown");
    EXPECT_EQ(attribute_of<std::string>("Means/C", "MetricType"), "Unknown");
    // The sources stay as they were.
    EXPECT_EQ(attribute_of<float>("Sources/A", "SampleRate"), 100.0f);
    EXPECT_EQ(values_of("Sources/B"), (std::vector<float>{1, 3}));
}

TEST_F(AverageSetCallable, SetsRefusedOneByOneDoNotStopTheOthers)
{
    make_set("Sources/A", {3, 1, 4}, std::vector<float>(12, 2.0f), std::nullopt);
    make_set("Sources/B", {3, 1, 4}, std::vector<float>(12, 4.0f), std::nullopt);
    // Differs from the mean of 2 that A would get, so an overwrite would show.
    make_set("Means/A", {3, 1, 1}, {7, 7, 7}, std::nullopt);
    EXPECT_THAT(run_messages(evaluate(means_of())),
                ElementsAre("The destination set 'A' already exists in the group 'Means' and cannot be overwritten"));
    EXPECT_EQ(values_of("Means/A"), (std::vector<float>{7, 7, 7}));
    EXPECT_EQ(values_of("Means/B"), (std::vector<float>{4, 4, 4}));

    // Both destinations exist by now, yet the message is about the axis, so the axis is judged
    // before the destination.
    EXPECT_THAT(run_messages(evaluate(means_of({{"Axis", 5}, {"NamesFilter", {"A", "B"}}}))),
                ElementsAre("The source set 'A' cannot be processed because the axis to use is out of range (axis = "
                            "5, # dims = 3)",
                            "The source set 'B' cannot be processed because the axis to use is out of range (axis = "
                            "5, # dims = 3)"));
    // 4294967296 is 2^32; cut to 32 bits it would become 0, a valid axis, and the run would go on.
    // The message must show the full number.
    EXPECT_THAT(run_messages(evaluate(means_of({{"Axis", 4294967296LL}, {"NamesFilter", {"A"}}}))),
                ElementsAre("The source set 'A' cannot be processed because the axis to use is out of range (axis = "
                            "4294967296, # dims = 3)"));
}

TEST_F(AverageSetCallable, SourcesAndDestinationsAreCheckedBeforeAnyWrite)
{
    // A is sound and could be averaged. The two-dimensional Flat must still stop the run before
    // A's result is made, unlike a source whose values cannot be read, which stops only itself.
    make_set("Sources/A", {3, 1, 4}, std::vector<float>(12, 2.0f), std::nullopt);
    make_set("Sources/Flat", {3, 4}, std::vector<float>(12, 2.0f), std::nullopt);
    ostrana_testing::start_recording();
    expect_refused(means_of(), "Shape for data set Flat did not contain 3 elements.");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_FALSE(trial.exists_set("Means/A"));
}

TEST_F(AverageSetCallable, AnEmptySourceGroupStillMakesTheDestinationGroup)
{
    // The group has to exist, though empty: having nothing to average counts as success.
    trial.create_group("Sources");
    ASSERT_TRUE(evaluate(means_of()));
    EXPECT_TRUE(trial.exists_group("Means"));
}

TEST_F(AverageSet2Callable, LabelsComeFromTheTranslationMap)
{
    make_set("Sources/A", {2, 1, 3}, constant_components(3, {1, 2}), std::nullopt);
    make_set("Sources/C", {2, 1, 3}, constant_components(3, {5, 6}), std::nullopt);
    // The map is a flat list of pairs, the label first and then the source name, so A becomes
    // Left. C has no pair and keeps its own name, with a warning.
    ASSERT_TRUE(evaluate(means_of({{"TranslationMap", {"Left", "A"}}})));
    EXPECT_EQ(labels(), (strings{"Left", "C"}));
    // Sources vary faster than components in the {2, 2, 1} result: component 0 of A and C (1, 5),
    // then component 1 (2, 6).
    EXPECT_EQ(values_of("Means/All"), (std::vector<float>{1, 5, 2, 6}));
    EXPECT_THAT(core_log.messages(),
                Contains("warning: Source data set name 'C' not found in provided translation map. Will resort to "
                         "using this name as the destination label."));
}

TEST_F(AverageSet2Callable, ASetListedByItsLabelKeepsTheListedName)
{
    make_set("Sources/A", {2, 1, 3}, constant_components(3, {1, 2}), std::nullopt);
    make_set("Sources/B", {2, 1, 3}, constant_components(3, {5, 6}), std::nullopt);
    // The filter's Left leads through the map to set A, as the values 1 and 2 show. The label
    // lookup then searches the source names for Left, finds none, warns and keeps Left, which is
    // the wanted label anyway.
    ASSERT_TRUE(evaluate(means_of({{"TranslationMap", {"Left", "A", "Right", "B"}}, {"NamesFilter", {"Left"}}})));
    EXPECT_EQ(labels(), (strings{"Left"}));
    EXPECT_EQ(values_of("Means/All"), (std::vector<float>{1, 2}));
    EXPECT_THAT(core_log.messages(),
                Contains("warning: Source data set name 'Left' not found in provided translation map. Will resort to "
                         "using this name as the destination label."));
    // Without a list, every set under the label its name maps to.
    ASSERT_TRUE(evaluate(means_of({{"TranslationMap", {"Left", "A", "Right", "B"}}, {"DestinationSet", "Both"}})));
    // Two sources need two columns, which is why this run writes to Both: Means/All already exists
    // with one column from the run before.
    strings both;
    trial.retrieve_set("Both").retrieve_attribute("Labels").read_values(both);
    EXPECT_EQ(both, (strings{"Left", "Right"}));
}

TEST_F(AverageSet2Callable, RefusalsComeBeforeAnyWrite)
{
    make_set("Sources/A", {3, 1, 100}, constant_components(100, {1, 2, 3}), std::nullopt);
    make_set("Sources/Longer", {3, 1, 120}, constant_components(120, {1, 2, 3}), std::nullopt);
    make_set("Sources/Wide", {3, 2, 100}, std::vector<float>(600, 1.0f), std::nullopt);
    make_set("Sources/Flat", {3, 100}, std::vector<float>(300, 1.0f), std::nullopt);
    ostrana_testing::start_recording();
    // Three entries leave Right without a source name.
    expect_refused(means_of({{"TranslationMap", {"Left", "A", "Right"}}}),
                   "Invalid translation map not having an even number of elements");
    // Flat is refused first and does not become the reference; A does, and Longer is measured
    // against it. Wide differs from A as well but is reported for its second dimension. One run
    // names each bad set, in the order listed.
    EXPECT_THAT(run_messages(evaluate(means_of({{"NamesFilter", {"Flat", "A", "Longer", "Wide"}}}))),
                ElementsAre("Shape for data set Flat did not contain 3 elements.",
                            "Shape for data set Longer differed from the first one found.",
                            "Shape for data set Wide did not have a second dimension of value 1."));
    // Three columns fit neither one source nor the two listed, so the existing set cannot take the
    // result.
    make_set("Means/All", {3, 3, 1}, std::vector<float>(9, 7.0f), std::nullopt);
    expect_refused(means_of({{"NamesFilter", {"A", "A"}}}),
                   "Existing 'Means/All' destination set did not have a compatible shape for the requested "
                   "calculation.");
    // The recording also spans the making of Means/All just above, so an empty list here speaks of
    // what the callable wrote.
    EXPECT_TRUE(written_sets().empty());
    expect_refused(request({{"SourceGroup", "Nowhere"}, {"DestinationSet", "Means/All"}}),
                   "Invalid source group 'Nowhere' to find data set(s)");
}

// Every source was read as float32 (see AverageSetCallable.SourcesAreReadInTheirOwnType).
TEST_F(AverageSet2Callable, SourcesAreReadInTheirOwnType)
{
    make_typed_sources();
    for (const json& entry : cases)
    {
        const std::string name = entry["name"].get<std::string>();
        // Each case is run alone into a set of its own, so the result has a single column and
        // keeps the shape {2, 1, 1}.
        ASSERT_TRUE(evaluate(means_of({{"NamesFilter", {name}}, {"DestinationSet", "Columns/" + name}}))) << name;
        EXPECT_EQ(shape_of("Columns/" + name), (std::vector<std::int64_t>{2, 1, 1})) << name;
        expect_typed_means(values_of("Columns/" + name), entry);
    }
}

// A source of texts was averaged as zeros, with success.
TEST_F(AverageSet2Callable, ASourceThatCannotBeReadRefusesTheRunBeforeAnyWrite)
{
    make_set("Sources/A", {2, 1, 3}, {1, 2, 3, 4, 5, 6}, std::nullopt);
    make_typed_set<std::string>("Sources/Labels", {2, 1, 3}, {"a", "b", "c", "d", "e", "f"}, std::nullopt);
    ostrana_testing::start_recording();
    // The sound source A does not save the run: its column cannot be stored without the one for
    // Labels, so no destination is made.
    expect_refused(means_of(), "The values of the data set 'Labels' could not be read");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_FALSE(trial.exists_set("Means/All"));
    // This destination has the right shape for two sources, so the shape check passes and the
    // refusal comes from reading Labels. The sevens must survive, which means the sources are read
    // before the old values are touched.
    make_set("Means/All", {2, 2, 1}, {7, 7, 7, 7}, std::nullopt);
    expect_refused(means_of({{"NamesFilter", {"A", "Labels"}}}),
                   "The values of the data set 'Labels' could not be read");
    EXPECT_EQ(values_of("Means/All"), (std::vector<float>{7, 7, 7, 7}));
}

TEST_F(AverageSet2Callable, AnExistingDestinationOfTheShapeIsOverwritten)
{
    make_set("Sources/A", {3, 1, 100}, constant_components(100, {1, 2, 3}), std::nullopt);
    make_set("Sources/B", {3, 1, 100}, constant_components(100, {4, 5, 6}), std::nullopt);
    // Three components by two sources is the shape this run needs, so the sevens are replaced
    // instead of the run being refused.
    make_set("Means/All", {3, 2, 1}, std::vector<float>(6, 7.0f), std::nullopt);
    ASSERT_TRUE(evaluate(means_of()));
    EXPECT_EQ(values_of("Means/All"), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(labels(), (strings{"A", "B"}));
    // Without a translation map, using the source names as labels is the normal case and must not
    // warn.
    for (const std::string& line : core_log.messages())
        EXPECT_THAT(line, testing::Not(testing::StartsWith("warning:"))) << line;
}

TEST_F(AverageSet2Callable, NothingCollectedIsOnlyAWarning)
{
    make_set("Sources/A", {3, 1, 10}, std::vector<float>(30, 1.0f), std::nullopt);
    // No set passes the metric filter. The run still succeeds, and no empty destination is left
    // behind.
    ASSERT_TRUE(evaluate(means_of({{"MetricFilter", "Angle"}})));
    EXPECT_FALSE(trial.exists_set("Means/All"));
    EXPECT_THAT(core_log.messages(),
                Contains("warning: No source sets found matching the specified filters. Aborting operation."));
}

TEST_F(AverageSet2Callable, EmptySignalsAverageToNaN)
{
    // An axis of extent 0 is accepted: the result has extent 1 there and holds NaN, the mean of no
    // samples, for each of the two components of both sources.
    make_set("Sources/A", {2, 1, 0}, {}, std::nullopt);
    make_set("Sources/B", {2, 1, 0}, {}, std::nullopt);
    ASSERT_TRUE(evaluate(means_of()));
    EXPECT_EQ(shape_of("Means/All"), (std::vector<std::int64_t>{2, 2, 1}));
    for (float mean : values_of("Means/All"))
        EXPECT_TRUE(std::isnan(mean));
}

} // namespace
