// The Butterworth callable on sets of every numeric element type: integer sets filtered in double
// and written back as the nearest whole numbers (a result the type cannot hold refuses the run),
// float64 sets filtered in double end to end, sets too short to filter left untouched, and a
// refused run leaving every set as it was, however many values came before the refused set.
#include "counting_engine.h"
#include "element_types.h"
#include "signal_fixtures.h"
#include "signal_plugin_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using signal_testing::doubles;
using testing::ElementsAre;
using strings = std::vector<std::string>;

constexpr const char* butterworth = "zandok.signal.apply-set-butterworth";

// A whole number written in decimal, beyond the 64-bit range if need be.
__int128 whole_number(const std::string& text)
{
    __int128 value = 0;
    for (char digit : text.substr(text[0] == '-' ? 1 : 0))
        value = 10 * value + (digit - '0');
    return text[0] == '-' ? -value : value;
}

std::vector<float> wave(std::size_t count)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(std::sin(0.2 * static_cast<double>(i)) + 0.1 * static_cast<double>(i % 3));
    return values;
}

template <typename T>
class ButterworthIntegerSets : public signal_testing::SignalPlugin
{
protected:
    void SetUp() override
    {
        SignalPlugin::SetUp();
        current_unit = butterworth;
    }

    static std::string type_name() { return ostrana::signal::element_type_name(ostrana::signal::element_code<T>()); }

    // The fixture's entry for T.
    static json type_entry()
    {
        const json fixture = signal_testing::load_fixture("butterworth_integers.json");
        for (const json& entry : fixture["types"])
            if (entry["type"] == type_name())
                return entry;
        ADD_FAILURE() << "no entry for " << type_name();
        return json::object();
    }

    static std::vector<T> integers(const json& values)
    {
        std::vector<T> out;
        for (const json& value : values)
            out.push_back(value.get<T>());
        return out;
    }

    static constexpr T smallest = std::numeric_limits<T>::min();
    static constexpr T largest = std::numeric_limits<T>::max();
};

using integer_types = testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                     std::uint32_t, std::int64_t, std::uint64_t>;

struct element_type_names
{
    template <typename T>
    static std::string GetName(int)
    {
        return ostrana::signal::element_type_name(ostrana::signal::element_code<T>());
    }
};
TYPED_TEST_SUITE(ButterworthIntegerSets, integer_types, element_type_names);

// The values went through float32 and back into the type cut toward zero and clipped: -126.63
// became -126, an int32 above 16777216 lost its last bits, 64-bit values all of theirs.
TYPED_TEST(ButterworthIntegerSets, FilterInDoubleAndWriteTheNearestWholeNumbers)
{
    const json filtered = this->type_entry()["filtered"];
    const std::string path = filtered["path"].get<std::string>();
    this->template make_typed_set<TypeParam>(path, filtered["shape"].get<std::vector<std::int64_t>>(),
                                             this->integers(filtered["input"]), filtered["rate"].get<float>());
    const pembrix::status status = this->evaluate(this->request(filtered["configuration"]));
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(this->template typed_values_of<TypeParam>(path), this->integers(filtered["expected"]));
}

// A step from the type's smallest value to its largest overshoots both once filtered: the values
// were clipped to the type and the run succeeded.
TYPED_TEST(ButterworthIntegerSets, AResultTheTypeCannotHoldRefusesTheRunBeforeAnySetChanges)
{
    const json refused = this->type_entry()["refused"];
    const std::vector<float> good = wave(40);
    this->make_set("Good", {1, 1, 40}, good);
    const std::vector<TypeParam> step = this->integers(refused["input"]);
    this->template make_typed_set<TypeParam>("Step", refused["shape"].get<std::vector<std::int64_t>>(), step,
                                             refused["rate"].get<float>());
    ostrana_testing::start_recording();
    const pembrix::status status = this->evaluate(this->request(refused["configuration"]));
    EXPECT_EQ(status.value(), 32);
    const std::vector<std::string> messages = this->run_messages(status);
    ASSERT_EQ(messages.size(), 1u) << status.message("\n - ");
    const std::regex form("Filtering the data set 'Step' gives (-?[0-9]+) \\(rounded to the nearest whole number\\), "
                          "which its " +
                          this->type_name() + " values cannot hold \\(" +
                          ostrana::signal::whole_number_text(this->smallest) + " to " +
                          ostrana::signal::whole_number_text(this->largest) + "\\); no set was written");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(messages[0], found, form)) << messages[0];
    // SciPy's sections and the plug-in's differ in their last bits, which 64-bit values show.
    const __int128 reference = whole_number(refused["first_unfit"].get<std::string>());
    const __int128 difference = whole_number(found[1].str()) - reference;
    const double span = static_cast<double>(this->largest) - static_cast<double>(this->smallest);
    EXPECT_LE(std::abs(static_cast<double>(difference)), 1e-12 * span) << messages[0];
    EXPECT_TRUE(this->written_sets().empty());
    EXPECT_EQ(this->values_of("Good"), good);
    EXPECT_EQ(this->template typed_values_of<TypeParam>("Step"), step);
}

// int32 2147483647 2147483647 16777217 -16777217 7 came back as -2147483648 -2147483648 16777216
// -16777216 7, though a set this short is not filtered.
TYPED_TEST(ButterworthIntegerSets, SetsTooShortToFilterAreLeftUntouched)
{
    const std::vector<TypeParam> values{this->largest, this->largest, static_cast<TypeParam>(this->largest / 128 + 2),
                                        this->smallest, static_cast<TypeParam>(7)};
    this->template make_typed_set<TypeParam>("Short", {1, 1, 5}, values);
    ostrana_testing::start_recording();
    ASSERT_TRUE(this->evaluate(this->request({{"SourceSets", {"Short"}}, {"CutoffFrequency", 6.0}, {"Order", 4}})));
    EXPECT_EQ(this->template typed_values_of<TypeParam>("Short"), values);
    EXPECT_TRUE(this->written_sets().empty());
}

// A low pass keeps a constant: 20 int32 2147483647 became 20 -2147483648, 20 uint32 4294967295
// became zeros, int64 9223372036854775807 became -9223372036854775808.
TYPED_TEST(ButterworthIntegerSets, ConstantSignalsAtTheTypesLimitsComeBackUnchanged)
{
    std::vector<TypeParam> values(20, this->largest);
    values.resize(40, this->smallest);
    this->template make_typed_set<TypeParam>("Limits", {2, 1, 20}, values);
    for (const char* bandform : {"ZeroLagLowPass", "ZeroLagBandStop"})
    {
        json configuration{{"SourceSets", {"Limits"}}, {"CutoffFrequency", 6.0}, {"Order", 4}, {"Bandform", bandform}};
        if (std::string(bandform) == "ZeroLagBandStop")
            configuration["BandWidth"] = 4.0;
        const pembrix::status status = this->evaluate(this->request(configuration));
        ASSERT_TRUE(status) << bandform << ": " << status.message("\n - ");
        EXPECT_EQ(this->template typed_values_of<TypeParam>("Limits"), values) << bandform;
    }
}

class ButterworthFloat64Sets : public signal_testing::SignalPlugin
{
protected:
    void SetUp() override
    {
        SignalPlugin::SetUp();
        current_unit = butterworth;
        legacy_unit = "signal.set-butterworth";
    }
};

// Each set read through float32 came back with float32's precision, and a value beyond the
// largest float32 became an infinity that turned its whole run into NaN.
TEST_F(ButterworthFloat64Sets, FilterInDoubleAsSciPyDoes)
{
    run_fixture_cases(
        signal_testing::load_fixture("butterworth_float64.json")["cases"],
        [&](ostrana::data_group& group, const json& entry) {
            for (const json& set : entry["sets"])
            {
                const std::vector<std::int64_t> shape = set["shape"].get<std::vector<std::int64_t>>();
                ostrana::data_set created = group.create_set(set["path"].get<std::string>(), ostrana::data_shape(shape),
                                                             ostrana::data_type::dt_float64);
                ASSERT_TRUE(created.select(created.shape(false), false).write_values(doubles(set["input"])));
                set_float_attribute(created, "SampleRate", set["rate"].get<float>());
            }
        },
        [&](const std::string& path, const json& set, const std::string& name) {
            const std::vector<double> input = doubles(set["input"]);
            const std::vector<double> expected = doubles(set["expected"]);
            const std::vector<double> actual = typed_values_of<double>(path);
            ASSERT_EQ(actual.size(), expected.size()) << name;
            const double tolerance = 1e-12 * signal_testing::scale_of(expected);
            for (std::size_t i = 0; i < actual.size(); ++i)
            {
                if (!std::isnan(expected[i]))
                    EXPECT_NEAR(actual[i], expected[i], tolerance) << name << " at " << i;
                else if (std::isnan(input[i]))
                    EXPECT_TRUE(std::isnan(actual[i])) << name << " at " << i;
                else // written where there was a value: the float32 NaN the plug-in writes, widened
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), 0xFFF8000000000000u) << name << " at " << i;
            }
        });
}

// [1e300, 0.1, -1e-300, 16777217, 1e39] came back as [inf, 0.10000000149011612, -0, 16777216, inf].
TEST_F(ButterworthFloat64Sets, SetsTooShortToFilterAreLeftUntouched)
{
    const std::vector<double> values{1e300, 0.1, -1e-300, 16777217.0, 1e39};
    make_typed_set<double>("Short", {1, 1, 5}, values);
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Short"}}, {"CutoffFrequency", 6.0}, {"Order", 4}})));
    const std::vector<double> now = typed_values_of<double>("Short");
    ASSERT_EQ(now.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(now[i]), std::bit_cast<std::uint64_t>(values[i])) << i;
    EXPECT_TRUE(written_sets().empty());
}

TEST_F(ButterworthFloat64Sets, FiniteValuesThatWouldBecomeInfiniteRefuseTheRunUnwritten)
{
    std::vector<double> values(200, 1.7e308);
    std::fill(values.begin() + 100, values.end(), -1.7e308);
    const std::vector<float> good = wave(40);
    make_set("Good", {1, 1, 40}, good);
    make_typed_set<double>("Huge", {1, 1, 200}, values);
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"Good", "Huge"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
                   "Filtering the data set 'Huge' gives values that are not finite numbers where its values are "
                   "finite (they come too close to the largest float64); no set was written");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Good"), good);
    EXPECT_EQ(typed_values_of<double>("Huge"), values);
}

// Read and written through float32, the int32 block was filtered and clipped with the float32
// one; other in-place callables refuse such a set.
TEST_F(ButterworthFloat64Sets, ASetReferringToSetsOfDifferentTypesIsRefused)
{
    make_typed_set<std::int32_t>("Ints", {1, 20}, std::vector<std::int32_t>(20, 2147483647));
    make_set("Floats", {1, 20}, wave(20));
    const std::uint64_t block[] = {0, 0, 1, 20};
    ASSERT_TRUE(trial.create_set("Mixed", std::vector<ostrana::data_selection>{
                                              trial.retrieve_set("Ints").select(block, 4, false),
                                              trial.retrieve_set("Floats").select(block, 4, false)}));
    set_float_attribute(trial.retrieve_set("Mixed"), "SampleRate", 100.0f);
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"Floats", "Mixed"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
                   "The data set 'Mixed' refers to sets of different types and cannot be filtered");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(typed_values_of<std::int32_t>("Ints"), std::vector<std::int32_t>(20, 2147483647));
    EXPECT_EQ(values_of("Floats"), wave(20));
}

class ButterworthRefusedRuns : public signal_testing::SignalPlugin
{
protected:
    void SetUp() override
    {
        SignalPlugin::SetUp();
        current_unit = butterworth;
    }
};

// Sets were read, filtered and written ten million values at a time: a set refused in a later
// batch failed the run after the earlier batches had been written, and the message said that
// nothing was.
TEST_F(ButterworthRefusedRuns, ASetRefusedAfterTenMillionValuesLeavesTheSetsBeforeItUnchanged)
{
    const std::vector<float> first = wave(10'000'001);
    make_set("First", {1, 1, static_cast<std::int64_t>(first.size())}, first);
    std::vector<float> second(40, -3.3e38f);
    std::fill(second.begin() + 20, second.end(), 3.3e38f);
    make_set("Second", {1, 1, 40}, second);
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"First", "Second"}}, {"CutoffFrequency", 6.0}, {"Order", 4}},
                   "Filtering the data set 'Second' gives values that are not finite numbers where its values are "
                   "finite (they come too close to the largest float32); no set was written");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_TRUE(values_of("First") == first) << "First changed";
    EXPECT_EQ(values_of("Second"), second);
}

// A set of references to 100 values of the first of three sets was tied to every float32 set: all
// of them were read in one batch, whatever their number and size, so that memory grew with the
// selection. It is read only with the set whose values it holds, both before either is written,
// and the other sets keep their own batch.
TEST_F(ButterworthRefusedRuns, ASetOfReferencesIsReadOnlyWithTheSetWhoseValuesItHolds)
{
    const std::vector<float> first = wave(10'000'000);
    make_set("Analogs/A", {1, static_cast<std::int64_t>(first.size())}, first);
    make_set("Analogs/B", {1, 40}, wave(40));
    make_set("Analogs/C", {1, 40}, wave(40));
    make_slice("Analogs/Slice", "Analogs/A", {0, 0, 1, 100});
    make_set("Alone", {1, 100}, std::vector<float>(first.begin(), first.begin() + 100));
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Alone"}}, {"CutoffFrequency", 6.0}, {"Order", 4}})));
    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::counting_engine,
                                 {{"SourceGroup", "Analogs"}, {"CutoffFrequency", 6.0}, {"Order", 4}}));
    // One value of each set read to check that it can be; the sets of the second batch checked
    // before the first is written; then the batches.
    EXPECT_EQ(signal_testing::calls.transfers,
              (strings{"read /Trial/Analogs/A", "read /Trial/Analogs/B", "read /Trial/Analogs/C",
                       "read /Trial/Analogs/Slice", "read /Trial/Analogs/B", "read /Trial/Analogs/C", "read /Trial/Analogs/A",
                       "read /Trial/Analogs/Slice", "write /Trial/Analogs/A", "write /Trial/Analogs/Slice",
                       "read /Trial/Analogs/B", "read /Trial/Analogs/C", "write /Trial/Analogs/B",
                       "write /Trial/Analogs/C"}));
    // Each filtered once, from what it held before the run; the slice, written after A, leaves its
    // own results in the values they share.
    const std::vector<float> alone = values_of("Alone");
    EXPECT_EQ(values_of("Analogs/Slice"), alone);
    const std::vector<float> filtered = values_of("Analogs/A");
    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), filtered.begin()));
    EXPECT_NE(filtered[200], first[200]);
    EXPECT_EQ(values_of("Analogs/C"), values_of("Analogs/B"));
    EXPECT_NE(values_of("Analogs/B"), wave(40));
}

// An int8 step from -119 to 119: filtered once it stays within -127 .. 127, filtered a second
// time it reaches -129.
std::vector<std::int8_t> narrow_step()
{
    std::vector<std::int8_t> values(40, std::int8_t{-119});
    std::fill(values.begin() + 20, values.end(), std::int8_t{119});
    return values;
}

// Selections that reach the int8 step twice, the second time after ten million values (NaN, the
// fill value of a set made without values: nothing to filter), so in a later batch.
struct twice_reached
{
    const char* name;
    json sets;
};
const twice_reached twice_reached_cases[] = {
    {"by its path from the callable's group and from the file's root", {"Named", "Gaps", "/Trial/Named"}},
    {"and through a set of references to it", {"Referred", "Gaps", "Slice"}},
};

class ButterworthSharedValues : public ButterworthRefusedRuns
{
protected:
    void SetUp() override
    {
        ButterworthRefusedRuns::SetUp();
        make_typed_set<std::int8_t>("Named", {1, 40}, narrow_step());
        make_typed_set<std::int8_t>("Referred", {1, 40}, narrow_step());
        make_slice("Slice", "Referred", {0, 0, 1, 40});
        make_set("Gaps", {1, 10'000'000}, {});
    }

    json filtering(json sets) const
    {
        return {{"SourceSets", std::move(sets)}, {"CutoffFrequency", 6.0}, {"Order", 4}};
    }
};

// The set was filtered in the first batch and again in the second: a refused run ("gives -129
// ...; no set was written") after the first batch and the int8 set had been written.
TEST_F(ButterworthSharedValues, ASetReachedTwiceAcrossBatchesIsFilteredOnce)
{
    make_typed_set<std::int8_t>("Alone", {1, 40}, narrow_step());
    ASSERT_TRUE(evaluate(request(filtering({"Alone"}))));
    const std::vector<std::int8_t> once = typed_values_of<std::int8_t>("Alone");
    ASSERT_NE(once, narrow_step());
    for (const twice_reached& selection : twice_reached_cases)
    {
        const pembrix::status status = evaluate(request(filtering(selection.sets)));
        EXPECT_TRUE(status) << selection.name << ": " << status.message("; ");
    }
    EXPECT_EQ(typed_values_of<std::int8_t>("Named"), once);
    EXPECT_EQ(typed_values_of<std::int8_t>("Referred"), once);
}

// With a set that its type cannot hold filtered after them, the run is refused before any set is
// written, and every set and attribute is as it was.
TEST_F(ButterworthSharedValues, ARefusedRunLeavesASetReachedTwiceAsItWas)
{
    std::vector<std::int8_t> overflow(40, std::int8_t{-128});
    std::fill(overflow.begin() + 20, overflow.end(), std::int8_t{127});
    make_typed_set<std::int8_t>("Overflow", {1, 40}, overflow);
    const auto before = stored_sets();
    ostrana_testing::start_recording();
    for (const twice_reached& selection : twice_reached_cases)
    {
        json sets = selection.sets;
        sets.push_back("Overflow");
        const pembrix::status status = evaluate(request(filtering(sets)));
        EXPECT_EQ(status.value(), 32) << selection.name;
        EXPECT_THAT(run_messages(status),
                    ElementsAre(testing::AllOf(testing::StartsWith("Filtering the data set 'Overflow' gives -"),
                                               testing::EndsWith("(-128 to 127); no set was written"))))
            << selection.name;
    }
    EXPECT_TRUE(written_sets().empty());
    EXPECT_TRUE(stored_sets() == before);
}

} // namespace
