// The Butterworth callable through the real host: sets filtered in place as SciPy computes it,
// the history of the writes, and every refusal happening before anything is written.
#include "signal_fixtures.h"
#include "signal_plugin_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using nlohmann::json;
using signal_testing::bits;
using signal_testing::doubles;
using signal_testing::floats;
using signal_testing::load_fixture;
using strings = std::vector<std::string>;
using testing::Contains;
using testing::ElementsAre;

// Prepares signals and requests for the filter and runs whole fixture files against it. The tests
// below either compare filtered values with a reference or check that a refused run wrote nothing.
class ButterworthCallable : public signal_testing::SignalPlugin
{
protected:
    // A fixed seed repeats the same values on every run, but the standard leaves the algorithm of
    // normal_distribution to the library, so no test should expect particular numbers from it.
    static std::vector<float> noise(std::size_t count, unsigned seed = 7)
    {
        std::mt19937 generator(seed);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::vector<float> values(count);
        for (float& value : values)
            value = normal(generator);
        return values;
    }

    // Takes the configuration by value, so adding the identifier does not alter the caller's copy,
    // and one table of configurations can be used with either identifier.
    static json request(json configuration, const char* identifier = "zandok.signal.apply-set-butterworth")
    {
        configuration["callable_unit"] = identifier;
        return configuration;
    }

    // Runs every case of a fixture file on a group of its own, both identifiers in turn, and
    // compares each set with the reference to float32 precision; each set is written once, whole.
    void run_set_fixture(const char* file)
    {
        const json fixture = load_fixture(file);
        // Without this check an empty fixture would skip the loop and pass.
        ASSERT_FALSE(fixture["cases"].empty());
        ostrana_testing::start_recording();
        int index = 0;
        // Filled in fixture order over all cases and compared once at the end, so a missing write,
        // a repeated one or a changed order fails.
        strings expected_writes;
        for (const auto& entry : fixture["cases"])
        {
            const std::string name = entry["name"].get<std::string>();
            const std::string group_name = "Case" + std::to_string(index);
            ostrana::data_group group = trial.create_group(group_name);
            const char* identifier = index % 2 == 0 ? "zandok.signal.apply-set-butterworth" : "signal.set-butterworth";
            // Raised only after the group name and the identifier have both used it: Case0 runs
            // the current identifier, Case1 the legacy one. The group per case also keeps equal
            // set paths of different cases apart.
            ++index;
            for (const auto& set : entry["sets"])
            {
                ostrana::data_set created =
                    group.create_set(set["path"].get<std::string>(),
                                     ostrana::data_shape(set["shape"].get<std::vector<std::int64_t>>()),
                                     ostrana::data_type::dt_float32);
                // A failed ASSERT leaves only this helper, not the test that called it. Both
                // callers do nothing afterwards; a test that goes on after the call would have to
                // check for a fatal failure itself.
                ASSERT_TRUE(created.select(created.shape(false), false).write(floats(set["input"]).data())) << name;
                // The callable takes the rate from this attribute and refuses a set that lacks it,
                // so it has to be in place before the run.
                ASSERT_TRUE(created.create_attribute("SampleRate", ostrana::data_shape(), ostrana::data_type::dt_float32)
                                .write(set["rate"].get<float>()));
                expected_writes.push_back("/Trial/" + group_name + "/" + set["path"].get<std::string>());
            }
            // One evaluation covers all sets of the case, so sets with different rates or shapes
            // are filtered in the same run.
            const pembrix::status status =
                ostrana::callable_builder().evaluate(group, request(entry["configuration"], identifier));
            ASSERT_TRUE(status) << name << ": " << status.message("\n - ");
            for (const auto& set : entry["sets"])
            {
                // Looks the set up again by its path instead of reading through the handle that
                // created it, so the comparison uses what the group now holds.
                std::vector<float> values;
                ASSERT_TRUE(group.retrieve_set(set["path"].get<std::string>()).read_values(values));
                signal_testing::expect_float_precision(values, doubles(set["expected"]),
                                                       name + ", " + set["path"].get<std::string>());
            }
        }
        EXPECT_EQ(written_sets(), expected_writes);
    }
};

TEST_F(ButterworthCallable, FiltersSetsInPlaceAsSciPyDoes)
{
    run_set_fixture("butterworth_sets.json");
}

// Orders whose transfer-function form SciPy's own filtfilt cannot run: the reference is SciPy's
// sosfiltfilt of the same design, padded as filtfilt pads, or those sections in 40-digit
// arithmetic where SciPy strays (a band stop of order 40, 5 to 195 Hz at 1000 Hz). The wide band
// pass of order 64 and that band stop wrote values up to 5e12 and 65 where they stay below 2.1.
TEST_F(ButterworthCallable, HighOrdersFilterAsSciPysSecondOrderSections)
{
    run_set_fixture("butterworth_high_orders.json");
}

TEST_F(ButterworthCallable, WrittenNaNsCarryTheSignBit)
{
    // Three signals of 40 samples lie one after the other, so sample i of y is at 40 + i.
    std::vector<float> values = noise(3 * 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    values[0] = nan;     // x starts with a NaN...
    // Samples 0 to 5 of y are a run of six before the gap at 6, too short to be filtered. The 33
    // samples from 7 on are long enough.
    values[40 + 5] = 1;  // ... y with a short run before a gap
    values[40 + 6] = nan;
    make_set("Markers/RASI", {3, 1, 40}, values);
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/RASI"}}, {"CutoffFrequency", 6.0}, {"Order", 4}})));
    const std::vector<float> filtered = values_of("Markers/RASI");
    // NaN is unequal to itself, so the bits are compared. 0xFFC00000 is the quiet NaN with the
    // sign bit set.
    EXPECT_EQ(bits(filtered[0]), 0xFFC00000u);
    // Up to and including 6: the short run is overwritten with NaN together with the gap, not left
    // as it was.
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(bits(filtered[40 + i]), 0xFFC00000u) << i;
    // The first sample after the gap must be a number, which shows that a gap does not spoil the
    // rest of its signal.
    EXPECT_FALSE(std::isnan(filtered[40 + 7]));
}

TEST_F(ButterworthCallable, ASelectionWithoutSetsSucceedsAndWritesNothing)
{
    // The group has to exist: the case is a valid selection that holds no sets, which is a success
    // and not a refusal.
    trial.create_group("Empty");
    ostrana_testing::start_recording();
    EXPECT_TRUE(evaluate(request({{"SourceGroup", "Empty"}, {"CutoffFrequency", 6.0}, {"Order", 4}})));
    EXPECT_TRUE(written_sets().empty());
}

TEST_F(ButterworthCallable, SignalsShorterThanARunAlongTheAxisAreLeftAsTheyAre)
{
    const std::vector<float> values = noise(3 * 100);
    make_set("Table", {3, 100}, values);
    // Axis 0 of a 3 by 100 set gives 100 signals of three samples, too short to filter. The run
    // succeeds and the values stay.
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Table"}}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Axis", 0}})));
    EXPECT_EQ(values_of("Table"), values);
    // An axis of -7 is accepted although the set has two dimensions. The values now change, which
    // they do not along axis 0, so the signals were taken along the dimension of 100 samples.
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Table"}}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Axis", -7}})));
    EXPECT_NE(values_of("Table"), values);
}

// One refused request: the name only labels a failure, the configuration lacks the identifier that
// request() adds, and the message is the full text expected after the heading.
struct refusal
{
    const char* name;
    json configuration;
    std::string message;
};

// All cases share sets made once, which works only because no refused run writes: a single write
// would change the input of the cases after it. Where a second set is at fault, the first is
// valid, so its unchanged values show that every set is checked before filtering starts.
TEST_F(ButterworthCallable, RefusalsLeaveEverySetUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The braces make a JSON array of one path, not a plain string.
    const json marker = {"Markers/LASI"};
    // Expected for a width of 0.5 and for NaN alike. A check for a width above 0 would let NaN
    // pass, since each ordered comparison with NaN is false.
    const std::string non_band =
        "Bandwidth cannot be defined when using a non-band filter (bandform of type low or high pass).";
    // A missing width, a negative one and NaN share this message. A check for a width at or below
    // 0 would miss the NaN.
    const std::string positive_band =
        "Bandwidth must be defined as a positive number when using a filter of type bandpass or bandstop.";
    // Covers a missing rate and a rate of 0. NaN and infinity are neither, and have a message of
    // their own.
    const std::string rate = "At least one data set has no 'SampleRate' attribute or its value is less than or equal to 0";
    // The correction is 1.246505: 40.2 Hz becomes 50.1095 Hz, past the 50 Hz Nyquist frequency.
    // For bands the edge is corrected: 35 + 12 / 2 = 41 Hz becomes 51.1067 Hz, and 6 - 12 / 2 puts
    // a lower edge at 0 Hz. Order 4294967298 and axis 4294967296 are 2 and 0 once cut to 32 bits,
    // both acceptable, so the range must be checked before narrowing. The bandform with percent
    // signs must come back unchanged, never used as a format string.
    const refusal cases[] = {
        {"zero cut-off", {{"SourceSets", marker}, {"CutoffFrequency", 0.0}, {"Order", 4}}, "Invalid cutoff frequency"},
        {"negative cut-off", {{"SourceSets", marker}, {"CutoffFrequency", -6.0}, {"Order", 4}}, "Invalid cutoff frequency"},
        {"NaN cut-off", {{"SourceSets", marker}, {"CutoffFrequency", nan}, {"Order", 4}}, "Invalid cutoff frequency"},
        {"order 0", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 0}}, "Invalid order"},
        {"negative order", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", -4}}, "Invalid order"},
        {"order 1", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 1}},
         "Invalid order 1: the forward-backward filter needs an order of at least 2 (half of it is the design order)"},
        {"order 65", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 65}},
         "Invalid order 65: the order must not exceed 64"},
        {"order past 32 bits", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4294967298LL}},
         "Invalid order 4294967298: the order must not exceed 64"},
        {"lower-case bandform", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", "zerolaglowpass"}},
         "Unknown bandform 'zerolaglowpass'"},
        {"bandform with a format", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", "50%s%n"}},
         "Unknown bandform '50%s%n'"},
        {"band width for a low pass", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"BandWidth", 0.5}},
         non_band},
        {"NaN band width for a high pass",
         {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", "ZeroLagHighPass"}, {"BandWidth", nan}},
         non_band},
        {"no band width for a band stop",
         {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", "ZeroLagBandStop"}}, positive_band},
        {"negative band width",
         {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", "ZeroLagBandPass"}, {"BandWidth", -2.0}},
         positive_band},
        {"NaN band width",
         {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", "ZeroLagBandPass"}, {"BandWidth", nan}},
         positive_band},
        {"band reaching 0 Hz",
         {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", "ZeroLagBandPass"}, {"BandWidth", 12.0}},
         "Invalid band: a band width of 12 Hz around the cutoff frequency of 6 Hz puts the lower band edge at or below 0 Hz"},
        {"cut-off past Nyquist once corrected", {{"SourceSets", marker}, {"CutoffFrequency", 40.2}, {"Order", 4}},
         "The cutoff frequency of 40.2 Hz, corrected to 50.1095 Hz for the forward-backward filter, is at or above the "
         "Nyquist frequency of the data set 'Markers/LASI' (50 Hz, half its sample rate)"},
        {"high pass past Nyquist",
         {{"SourceSets", marker}, {"CutoffFrequency", 45.0}, {"Order", 2}, {"Bandform", "ZeroLagHighPass"}},
         "The cutoff frequency of 45 Hz, corrected to 56.0927 Hz for the forward-backward filter, is at or above the "
         "Nyquist frequency of the data set 'Markers/LASI' (50 Hz, half its sample rate)"},
        {"upper band edge past Nyquist",
         {{"SourceSets", marker}, {"CutoffFrequency", 35.0}, {"Order", 4}, {"Bandform", "ZeroLagBandStop"}, {"BandWidth", 12.0}},
         "The upper band edge of 41 Hz, corrected to 51.1067 Hz for the forward-backward filter, is at or above the "
         "Nyquist frequency of the data set 'Markers/LASI' (50 Hz, half its sample rate)"},
        {"axis past the rank", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Axis", 3}},
         "At least one set cannot be processed because the axis to use is out of range (i.e the number dimensions of the "
         "set is lower than the axis required)"},
        {"axis past 32 bits", {{"SourceSets", marker}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Axis", 4294967296LL}},
         "At least one set cannot be processed because the axis to use is out of range (i.e the number dimensions of the "
         "set is lower than the axis required)"},
        {"second set at 0 Hz", {{"SourceSets", {"Markers/LASI", "Markers/Zero"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
         rate},
        {"second set without a rate", {{"SourceSets", {"Markers/LASI", "Markers/NoRate"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
         rate},
        {"second set at a NaN rate", {{"SourceSets", {"Markers/LASI", "Markers/NaNRate"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
         "The data set 'Markers/NaNRate' has a 'SampleRate' that is not a finite number"},
        {"second set at an infinite rate",
         {{"SourceSets", {"Markers/LASI", "Markers/InfiniteRate"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
         "The data set 'Markers/InfiniteRate' has a 'SampleRate' that is not a finite number"},
        {"second set at a rate no design is stable at",
         {{"SourceSets", {"Markers/LASI", "Markers/Absurd"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
         "The Butterworth filter of order 4 with a cutoff frequency of 6 Hz is not stable at the sample rate of "
         "1e+30 Hz of the data set 'Markers/Absurd' (a pole on or outside the unit circle) and cannot be applied"},
        {"second set of texts", {{"SourceSets", {"Markers/LASI", "Labels"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
         "The data set 'Labels' holds texts and cannot be filtered"},
    };
    const std::vector<float> values = noise(3 * 50);
    // No rate is passed, so the fixture's default applies: 100 Hz, as the 50 Hz Nyquist frequency
    // in the messages shows. A different default would change the expected texts.
    make_set("Markers/LASI", {3, 1, 50}, values);
    make_set("Markers/Zero", {3, 1, 50}, values, 0.0f);
    make_set("Markers/NoRate", {3, 1, 50}, values, std::nullopt);
    make_set("Markers/NaNRate", {3, 1, 50}, values, std::numeric_limits<float>::quiet_NaN());
    make_set("Markers/InfiniteRate", {3, 1, 50}, values, std::numeric_limits<float>::infinity());
    make_set("Markers/Absurd", {3, 1, 50}, values, 1e30f);
    make_typed_set<std::string>("Labels", {12}, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    ostrana_testing::start_recording();
    for (const refusal& refused : cases)
    {
        const pembrix::status status = evaluate(request(refused.configuration));
        // A refusal by the callable has the value 32; a request that lacks a required setting has
        // 128, as CutoffAndOrderAreRequired shows.
        EXPECT_EQ(status.value(), 32) << refused.name;
        // ElementsAre takes exactly these two messages, the heading and one reason, so a request
        // that reported a second reason would fail here.
        EXPECT_THAT(status.contextual_messages(),
                    ElementsAre("Failure(s) when evaluating callable 'zandok.signal.apply-set-butterworth@0.1.0':",
                                refused.message))
            << refused.name;
    }
    EXPECT_TRUE(written_sets().empty());
    // The values are read back as well as the write history, so a change that the recording did
    // not see would still be noticed.
    for (const char* path : {"Markers/LASI", "Markers/Zero", "Markers/NoRate", "Markers/NaNRate",
                             "Markers/InfiniteRate", "Markers/Absurd"})
        EXPECT_EQ(values_of(path), values) << path;
    EXPECT_EQ(typed_values_of<std::string>("Labels"),
              (strings{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}));
}

// The transfer-function form of these designs has its poles outside the unit circle: it wrote
// infinities, NaN or wrong values and succeeded. In sections, every value stays finite and
// within the range of the data.
TEST_F(ButterworthCallable, HighOrdersNeverTurnFiniteValuesIntoInfinitiesOrNaN)
{
    struct design
    {
        std::int64_t order;
        float rate;
    };
    // The slow sine turns 0.004 radians a sample, about 0.64 Hz at 1000 Hz, and passes the 6 Hz
    // low pass. The fast one turns 0.9, about 143 Hz there and 14 Hz at 100 Hz, and is damped.
    std::vector<float> values(2000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(12.0 * std::sin(0.004 * static_cast<double>(i)) + 0.5 * std::sin(0.9 * i));
    for (const design& tried : {design{24, 1000.0f}, design{64, 100.0f}, design{20, 1000.0f}})
    {
        // The path is built from the order alone, so each design in the list needs a different
        // order or two would share a set.
        const std::string path = "Marker" + std::to_string(tried.order);
        make_set(path, {1, 1, 2000}, values, tried.rate);
        ASSERT_TRUE(evaluate(request({{"SourceSets", {path}}, {"CutoffFrequency", 6.0}, {"Order", tried.order}})))
            << tried.order;
        for (float value : values_of(path))
        {
            ASSERT_TRUE(std::isfinite(value)) << tried.order;
            // The input never exceeds 12 + 0.5, so 13 leaves a little room for overshoot and still
            // catches a filter that diverges slowly while its values are finite.
            ASSERT_LE(std::abs(value), 13.0f) << tried.order;
        }
    }
}

// Values next to the largest float32 overshoot it once filtered: the run fails rather than write
// infinities, and leaves the set as it was.
TEST_F(ButterworthCallable, FiniteValuesThatWouldBecomeInfiniteFailTheRunUnwritten)
{
    // The largest float32 is about 3.4028e38, only 0.08 percent above 3.4e38. The jump between the
    // two halves makes a low pass overshoot by more than that, so finite input gives results
    // beyond the range.
    std::vector<float> values(200);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = i < 100 ? 3.4e38f : -3.4e38f;
    make_set("Analogs/Huge", {1, 1, 200}, values);
    ostrana_testing::start_recording();
    const pembrix::status status =
        evaluate(request({{"SourceSets", {"Analogs/Huge"}}, {"CutoffFrequency", 6.0}, {"Order", 4}}));
    EXPECT_EQ(status.value(), 32);
    // The message says that no set was written, which holds only if the results are checked before
    // the first write.
    EXPECT_THAT(run_messages(status),
                ElementsAre("Filtering the data set 'Analogs/Huge' gives values that are not finite numbers where its "
                            "values are finite (they come too close to the largest float32); no set was written"));
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Analogs/Huge"), values);
}

TEST_F(ButterworthCallable, CorrectedFrequenciesJustBelowNyquistAreAccepted)
{
    make_set("Markers/LASI", {3, 1, 50}, noise(3 * 50));
    // 40 Hz is corrected to 49.86 Hz, just under 50 Hz; 40.2 Hz is refused above.
    EXPECT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"CutoffFrequency", 40.0}, {"Order", 4}})));
    // The upper edge is 35 + 10 / 2 = 40 Hz, again 49.86 Hz once corrected. This run filters what
    // the previous one wrote, which does not matter as only success is checked.
    EXPECT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}},
                                  {"CutoffFrequency", 35.0},
                                  {"Order", 4},
                                  {"Bandform", "ZeroLagBandPass"},
                                  {"BandWidth", 10.0}})));
}

TEST_F(ButterworthCallable, TheLegacyIdentifierRunsWithADeprecationWarning)
{
    make_set("Markers/LASI", {3, 1, 50}, noise(3 * 50));
    EXPECT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
                                 "signal.set-butterworth")));
    // Contains, not ElementsAre, because the log may hold other messages of the run besides the
    // warning.
    EXPECT_THAT(core_log.messages(),
                Contains("warning: Callable found with name signal.set-butterworth and version 0.0.0 is currently "
                         "deprecated."));
}

TEST_F(ButterworthCallable, CutoffAndOrderAreRequired)
{
    make_set("Markers/LASI", {3, 1, 50}, noise(3 * 50));
    // Each request omits one setting and keeps the other valid, so the missing one is the only
    // cause of the failure.
    EXPECT_EQ(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"Order", 4}})).value(), 128);
    EXPECT_EQ(evaluate(request({{"SourceSets", {"Markers/LASI"}}, {"CutoffFrequency", 6.0}})).value(), 128);
}

} // namespace
