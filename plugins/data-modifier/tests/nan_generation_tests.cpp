// nan-generation through the host: groups, sets filled with the fill number and attributes made
// from flat extent lists, -1 standing for the root's NumSamples; the checks of the lists, of the
// sample count and of the sizes before anything is written.
#include "data_modifier_test_support.h"

#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/temp_dir.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using namespace data_modifier_testing;

// Each test prepares a root, runs one or more configurations through generate(), then reads back
// the returned status and what the store holds. The configuration starts from defaults that ask
// for the single group "Unused" and nothing else, so a test gives the lists it is about and can
// use "Unused" to see how far a refused run got. Together the tests pin an order: the fill number
// is checked first, then groups are made, then the lists, the sample count and the sizes are
// checked, then sets are made, and attributes last. Refusals carry status value 32 and exact
// messages, while a skipped attribute leaves the status good and logs a warning.
class NanGeneration : public DataModifierPlugin
{
protected:
    // Every list property is given, as a pipeline step gives them; arguments replace the empty ones.
    pembrix::status generate(const json& arguments) { return generate(root, arguments); }

    // Taking the group as an argument lets a test aim at a store of its own, as the float32 bound
    // test does with a file that h5py reads afterwards.
    pembrix::status generate(ostrana::data_group group, const json& arguments)
    {
        // The empty lists are typed so that they become empty JSON arrays; a bare {} would become
        // null. FillNumber is absent, which leaves the callable's own default in force unless a
        // test gives one.
        json configuration = {{"callable_unit", "data-modifier.nan-generation"},
                              {"GroupNames", strings{"Unused"}},
                              {"SetNames", strings{}},
                              {"SetDimensions", extents_list{}},
                              {"SetNumDimensions", extents_list{}},
                              {"AttributeNames", strings{}},
                              {"AttributeDimensions", extents_list{}},
                              {"AttributeNumDimensions", extents_list{}}};
        // update() replaces whole values by key and adds new keys. A test that gives GroupNames
        // therefore no longer gets "Unused", and FillNumber is added beside the lists.
        configuration.update(arguments);
        return ostrana::callable_builder().evaluate(group, configuration);
    }

    // Exact comparison, so it cannot be used to look for NaN, which equals nothing. It also holds
    // for an empty vector, so the caller has to check the size as well.
    static bool all_equal(const std::vector<float>& values, float expected)
    {
        return std::all_of(values.begin(), values.end(), [&](float v) { return v == expected; });
    }
};

TEST_F(NanGeneration, MakesSetsOfTheGivenExtentsFilledWithTheFillNumber)
{
    write_scalar<std::int64_t>(root, "NumSamples", 100);
    // SetNumDimensions cuts the flat SetDimensions into runs: 2 gives "a/b" the extents 3 and -1,
    // and 1 gives "c" the extent 5. With NumSamples 100 the -1 becomes 100, so "a/b" holds 3 x 100
    // = 300 values. 2.5 has an exact float32 form, which makes the equality checks below valid.
    const json arguments = {{"SetNames", strings{"a/b", "c"}},
                            {"SetNumDimensions", extents_list{2, 1}},
                            {"SetDimensions", extents_list{3, -1, 5}},
                            {"FillNumber", 2.5}};
    const pembrix::status status = generate(arguments);
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_TRUE(messages(status).empty());
    const ostrana::data_set ab = root.retrieve_set("a/b");
    EXPECT_EQ(ab.type(), ostrana::dt_float32);
    EXPECT_EQ(extents(ab), (extents_list{3, 100}));
    const std::vector<float> ab_values = read_all(ab);
    EXPECT_EQ(ab_values.size(), 300u);
    EXPECT_TRUE(all_equal(ab_values, 2.5f));
    EXPECT_EQ(extents(root.retrieve_set("c")), extents_list{5});
    EXPECT_EQ(read_all(root.retrieve_set("c")), std::vector<float>(5, 2.5f));
}

TEST_F(NanGeneration, LeavesAnExistingSetAndStillMakesTheNext)
{
    write_scalar<std::int64_t>(root, "NumSamples", 100);
    // The set already there has the extent 2 where 3 x 100 is asked for. Reading back just the two
    // old values thus shows that it was neither refilled nor given the new extents.
    ostrana::data_set existing = root.create_group("a").create_set("b", ostrana::data_shape{2}, ostrana::dt_float32);
    const std::vector<float> kept = {7.0f, 8.0f};
    ASSERT_TRUE(existing.select(ostrana::data_shape{2}, false).write(kept.data()));
    ASSERT_TRUE(generate({{"SetNames", strings{"a/b", "c"}},
                          {"SetNumDimensions", extents_list{2, 1}},
                          {"SetDimensions", extents_list{3, -1, 5}}}));
    EXPECT_EQ(read_all(root.retrieve_set("a/b")), kept);
    const std::vector<float> c = read_all(root.retrieve_set("c"));
    ASSERT_EQ(c.size(), 5u);
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float v) { return std::isnan(v); })) << "FillNumber is NAN";
}

TEST_F(NanGeneration, MakesTheGroupsFirst)
{
    // The other lists stay empty, which counts as agreement and not as an error. The nested path
    // also shows that missing parents such as "Segments" are made on the way.
    ASSERT_TRUE(generate({{"GroupNames", strings{"Segments/Pelvis", "Events"}}}));
    EXPECT_TRUE(root.exists_group("Segments/Pelvis"));
    EXPECT_TRUE(root.exists_group("Events"));
}

TEST_F(NanGeneration, ScalarAttributesGetNaNOnlyWhenMissingArraysAlwaysTheFillNumber)
{
    ostrana::data_group trial = root.create_group("Trial");
    write_scalar<float>(trial, "Kept", 3.0f);
    ostrana::data_set angle = trial.create_set("Angle", ostrana::data_shape{2}, ostrana::dt_float32);
    write_list<float>(angle, "Range", {1.0f, 2.0f, 3.0f});
    // The flat extents are cut by the counts 1, 0, 2, 1: "Kept" gets {1}, "Fresh" gets none,
    // "Range" gets {2, 2} and "Scale" gets {9}. Fewer than two dimensions means a scalar whatever
    // the extent says, so the 9 of "Scale" still yields one value.
    const pembrix::status status =
        generate({{"AttributeNames", strings{"Trial/Kept", "Trial/Fresh", "Trial/Angle/Range", "Trial/Angle/Scale"}},
                  {"AttributeNumDimensions", extents_list{1, 0, 2, 1}},
                  {"AttributeDimensions", extents_list{1, 2, 2, 9}},
                  {"FillNumber", -4.0}});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(read_scalar<float>(trial, "Kept"), 3.0f);
    // Bits are compared because NaN is unequal to itself, and because this also pins which NaN
    // pattern is stored. The fill number -4 must not reach the scalars.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_scalar<float>(trial, "Fresh")), stored_nan_bits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_scalar<float>(angle, "Scale")), stored_nan_bits);
    // "Range" held three values before the run. An array attribute is replaced together with its
    // shape, so it must now be 2 x 2 and hold four fill numbers.
    const ostrana::data_attribute range = angle.retrieve_attribute("Range");
    EXPECT_EQ(range.type(), ostrana::dt_float32);
    EXPECT_EQ(range.shape().dimensions(), (extents_list{2, 2}));
    std::vector<float> values;
    range.read_values(values);
    EXPECT_EQ(values, std::vector<float>(4, -4.0f));
}

TEST_F(NanGeneration, AnAttributeWhoseParentIsMissingIsSkippedWithAWarning)
{
    root.create_group("Here");
    // A name without a slash serves as its own parent: "Alone" is looked up as a group or set and
    // reported as both parent and attribute. "Here/Rate" comes last to show that the skipped ones
    // do not stop the run.
    ASSERT_TRUE(generate({{"AttributeNames", strings{"Nowhere/Rate", "Alone", "Here/Rate"}},
                          {"AttributeNumDimensions", extents_list{1, 1, 1}},
                          {"AttributeDimensions", extents_list{1, 1, 1}}}));
    EXPECT_EQ(logged("warning"), (strings{"NaN Generation : Could not find parent Nowhere for attribute Rate",
                                          "NaN Generation : Could not find parent Alone for attribute Alone"}));
    EXPECT_TRUE(root.retrieve_group("Here").exists_attribute("Rate"));
}

TEST_F(NanGeneration, RefusesDescriptionListsThatDoNotAgree)
{
    // Each case but the last breaks a single rule, so that exactly one message is expected. In the
    // fourth case the counts -1 and 2 add up to 1, the length of SetDimensions, so the sum check
    // alone would let it pass and the -1 needs its own check. In the last case a mismatch in the
    // sets does not hide the one in the attributes.
    const struct
    {
        json arguments;
        strings messages;
    } cases[] = {
        {{{"SetNames", strings{"a", "b"}}, {"SetNumDimensions", extents_list{1}}, {"SetDimensions", extents_list{1}}},
         {"NaN Generation : SetNames and SetNumDimensions parameters don't have the same number of elements"}},
        {{{"SetNames", strings{"a"}}, {"SetNumDimensions", extents_list{2}}, {"SetDimensions", extents_list{1, 2, 3}}},
         {"Nan Generation : the length of SetDimensions must be the sum of the elements in SetNumDimensions."}},
        {{{"SetNames", strings{"a"}}, {"SetNumDimensions", extents_list{2}}, {"SetDimensions", extents_list{4, -2}}},
         {"NaN Generation : SetDimensions and SetNumDimensions may not contain negative values < -1 (where -1 -> "
          "NumSamples)."}},
        {{{"SetNames", strings{"a", "b"}}, {"SetNumDimensions", extents_list{-1, 2}}, {"SetDimensions", extents_list{4}}},
         {"NaN Generation : SetNumDimensions may not contain -1: a number of dimensions cannot stand for NumSamples."}},
        // Both lists are checked, the sets first.
        {{{"SetNames", strings{"a"}},
          {"SetNumDimensions", extents_list{}},
          {"AttributeNames", strings{"x"}},
          {"AttributeNumDimensions", extents_list{2}},
          {"AttributeDimensions", extents_list{1}}},
         {"NaN Generation : SetNames and SetNumDimensions parameters don't have the same number of elements",
          "Nan Generation : the length of AttributeDimensions must be the sum of the elements in "
          "AttributeNumDimensions."}},
    };
    for (const auto& c : cases)
    {
        const pembrix::status status = generate(c.arguments);
        EXPECT_EQ(status.value(), 32) << c.arguments.dump();
        EXPECT_EQ(messages(status), c.messages) << c.arguments.dump();
    }
    // The cases share one root, so this one look covers them all. "Unused" is made by the first
    // case, before its lists are refused, and the later cases accept the group that is already
    // there.
    EXPECT_EQ(root.list_group_children_name(), strings{"Unused"}) << "the groups stay, nothing else is made";
    EXPECT_TRUE(root.list_set_children_name().empty());
}

TEST_F(NanGeneration, ExtentsOfNumSamplesNeedAPositiveSampleCount)
{
    // The missing count has to come first: the later cases write "NumSamples" to the same root and
    // nothing removes it. Missing and 0 both show as 0 in the message.
    const std::pair<std::optional<std::int64_t>, std::string> cases[] = {
        {std::nullopt, "0"}, {0, "0"}, {-5, "-5"}};
    for (const auto& [samples, shown] : cases)
    {
        if (samples)
            write_scalar<std::int64_t>(root, "NumSamples", *samples);
        const pembrix::status status = generate({{"SetNames", strings{"s"}},
                                                 {"SetNumDimensions", extents_list{2}},
                                                 {"SetDimensions", extents_list{3, -1}}});
        EXPECT_EQ(status.value(), 32) << shown;
        EXPECT_EQ(messages(status),
                  strings{"NaN Generation : the extents -1 stand for the root's 'NumSamples', which must be a positive "
                          "number of samples (it is " + shown + ", 0 when missing)."});
    }
    // "NumSamples" is still -5 from the last case when the run below succeeds, so a bad count
    // matters only when an extent refers to it.
    EXPECT_FALSE(root.exists_set("s"));
    // Without an extent -1 the sample count is not needed.
    ASSERT_TRUE(generate({{"SetNames", strings{"s"}}, {"SetNumDimensions", extents_list{1}},
                          {"SetDimensions", extents_list{2}}}));
}

TEST_F(NanGeneration, RefusesSizesNoBufferCanHoldBeforeMakingAnything)
{
    // The limit depends on the standard library in use, so the expected text is computed and not
    // written out.
    const std::string most = std::to_string(std::vector<float>().max_size());
    // 2^62 * 8 is 2^65, which wraps to 0 in 64 bits. A size check made after a plain
    // multiplication would see an empty set and accept it, so the overflow has to be caught while
    // multiplying.
    const std::int64_t two_62 = std::int64_t{1} << 62;
    // 2^31 * 2^31 is 2^62, which still fits a signed 64-bit integer, but that many four-byte
    // floats would take 2^64 bytes.
    const std::int64_t two_31 = std::int64_t{1} << 31;
    const struct
    {
        json arguments;
        std::string message;
    } cases[] = {
        // The product leaves 64 bits.
        {{{"SetNames", strings{"small", "big"}},
          {"SetNumDimensions", extents_list{1, 2}},
          {"SetDimensions", extents_list{4, two_62, 8}}},
         "The extents (" + std::to_string(two_62) + ", 8) of the set 'big' make more values than one buffer can hold "
         "(at most " + most + ")"},
        // It fits 64 bits but not one buffer.
        {{{"AttributeNames", strings{"Unused/Big"}},
          {"AttributeNumDimensions", extents_list{2}},
          {"AttributeDimensions", extents_list{two_31, two_31}}},
         "The extents (" + std::to_string(two_31) + ", " + std::to_string(two_31) +
             ") of the attribute 'Unused/Big' make more values than one buffer can hold (at most " + most + ")"},
    };
    for (const auto& c : cases)
    {
        const pembrix::status status = generate(c.arguments);
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(messages(status), strings{c.message});
    }
    // "small" precedes "big" and has valid extents, so its absence shows that every size is
    // checked before the first set is made.
    EXPECT_FALSE(root.exists_set("small"));
    // The group itself exists, because groups are made before the sizes are looked at; it must not
    // have received the attribute.
    EXPECT_TRUE(root.retrieve_group("Unused").list_attributes_name().empty());
}

// A scalar attribute receives one NaN and an existing set nothing: neither sizes the buffer, so
// extents no buffer could hold do not refuse them (an extent of 1e9 once took 4 GB for one NaN).
TEST_F(NanGeneration, TheBufferIsSizedByWhatIsWrittenFromIt)
{
    const std::int64_t two_62 = std::int64_t{1} << 62;
    ostrana::data_group trial = root.create_group("Trial");
    ostrana::data_set existing = trial.create_set("Kept", ostrana::data_shape{2}, ostrana::dt_float32);
    const std::vector<float> kept = {7.0f, 8.0f};
    ASSERT_TRUE(existing.select(ostrana::data_shape{2}, false).write(kept.data()));
    // The counts give "Kept" the extents 2^62 and 8, "Made" 3, "Rate" 2^62 and "Range" 2 x 2.
    // "Kept" exists and "Rate" has one dimension, so the largest write from the buffer is the four
    // values of "Range".
    const pembrix::status status = generate({{"SetNames", strings{"Trial/Kept", "Trial/Made"}},
                                             {"SetNumDimensions", extents_list{2, 1}},
                                             {"SetDimensions", extents_list{two_62, 8, 3}},
                                             {"AttributeNames", strings{"Trial/Rate", "Trial/Range"}},
                                             {"AttributeNumDimensions", extents_list{1, 2}},
                                             {"AttributeDimensions", extents_list{two_62, 2, 2}},
                                             {"FillNumber", 1.5}});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(read_all(trial.retrieve_set("Kept")), kept);
    EXPECT_EQ(read_all(trial.retrieve_set("Made")), std::vector<float>(3, 1.5f));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_scalar<float>(trial, "Rate")), stored_nan_bits);
    std::vector<float> range;
    trial.retrieve_attribute("Range").read_values(range);
    EXPECT_EQ(range, std::vector<float>(4, 1.5f));
}

TEST_F(NanGeneration, ASetThatCannotBeMadeEndsTheRun)
{
    // A group under the name of a wanted set makes its creation fail. "Trial" is there so that the
    // attribute has a parent: its absence at the end then means that the run stopped, not that the
    // attribute was skipped.
    root.create_group("Taken");
    root.create_group("Trial");
    const pembrix::status status = generate({{"SetNames", strings{"first", "Taken", "last"}},
                                             {"SetNumDimensions", extents_list{1, 1, 1}},
                                             {"SetDimensions", extents_list{2, 2, 2}},
                                             {"AttributeNames", strings{"Trial/Rate"}},
                                             {"AttributeNumDimensions", extents_list{1}},
                                             {"AttributeDimensions", extents_list{1}}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"NaN Generation : the set Taken could not be created"});
    // Nothing is rolled back: what was made before the failure stays, and what follows it in the
    // lists is not tried.
    EXPECT_TRUE(root.exists_set("first"));
    EXPECT_FALSE(root.exists_set("last"));
    EXPECT_FALSE(root.retrieve_group("Trial").exists_attribute("Rate"));
}

TEST_F(NanGeneration, AGroupThatCannotBeMadeEndsTheRun)
{
    // The reverse clash, a set under the name of a wanted group. "Later" comes after it in the
    // list and must not be made.
    root.create_set("Taken", ostrana::data_shape{1}, ostrana::dt_float32);
    const pembrix::status status = generate({{"GroupNames", strings{"Taken", "Later"}}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"Error to create the group 'Taken'"});
    EXPECT_FALSE(root.exists_group("Later"));
}

// The nearest float32 of a fill number within half a unit in the last place of FLT_MAX is FLT_MAX,
// in the sets and the array attributes, as h5py reads them from the file; NaN and the
// infinities stay.
TEST_F(NanGeneration, AFillNumberAtTheFloat32BoundIsStoredAsTheNearestFloat32)
{
    // FLT_MAX is 2^128 - 2^104 and its last place is worth 2^104, so half a unit above it is 2^128
    // - 2^103, which a double holds exactly. At that point the tie rounds to the even neighbour
    // 2^128, an infinity in float32, so the largest number accepted is the double just below.
    const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // The double 3.4028235e38, the short form in which NumPy prints FLT_MAX, lies slightly above
    // FLT_MAX itself. Comparing fill numbers with FLT_MAX directly would therefore refuse it.
    const struct
    {
        double number;
        const char* stored; // as NumPy prints the float32 values
    } cases[] = {
        {3.4028235e38, "3.4028235e+38"},
        {-3.4028235e38, "-3.4028235e+38"},
        {std::nextafter(halfway, 0.0), "3.4028235e+38"},
        {-std::nextafter(halfway, 0.0), "-3.4028235e+38"},
        {static_cast<double>(std::numeric_limits<float>::max()), "3.4028235e+38"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    const ostrana_testing::temp_dir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.number);
        const std::string file = (dir.path() / "bound.h5").string();
        {
            // The store and its root live in a block of their own, so that both are gone before
            // h5py opens the file from outside.
            ostrana::data_store stored(file, ostrana::data_store::openmode::create);
            ostrana::data_group top = stored.root();
            write_scalar<std::int64_t>(top, "NumSamples", 2);
            // With NumSamples 2 the set is 1 x 2 and the attribute 2 x 1, two values each, which
            // is why the number is expected twice on either side. The attribute hangs on a set
            // made in the same run, so sets have to be made before attributes. It has two
            // dimensions because a scalar would get NaN and not the fill number.
            const pembrix::status status = generate(top, {{"SetNames", strings{"Trial/Values"}},
                                                                    {"SetNumDimensions", extents_list{2}},
                                                                    {"SetDimensions", extents_list{1, -1}},
                                                                    {"AttributeNames", strings{"Trial/Values/Range"}},
                                                                    {"AttributeNumDimensions", extents_list{2}},
                                                                    {"AttributeDimensions", extents_list{2, 1}},
                                                                    {"FillNumber", c.number}});
            ASSERT_TRUE(status) << status.message("\n - ");
        }
        // The script's later lines start at the left margin because the raw string passes their
        // indentation on to Python, where it has meaning. Printing the dtypes makes a set or
        // attribute stored as float64 fail even if its numbers look right.
        const std::string read = ostrana_testing::h5py_print(OSTRANA_PYTHON, file, R"(s = f["Trial/Values"]
a = s.attrs["Range"]
print(s.dtype, " ".join(str(v) for v in s[()].flat), "|", a.dtype, " ".join(str(v) for v in a.flat)))");
        const std::string v = c.stored;
        EXPECT_EQ(read, "float32 " + v + " " + v + " | float32 " + v + " " + v);
    }
}

// A finite fill number from FLT_MAX plus half a unit on would be stored as an infinity: it is
// refused before anything is made, groups included.
TEST_F(NanGeneration, RefusesAFillNumberNoFloat32KeepsBeforeMakingAnything)
{
    const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // The first two cases are the exact tie on either side, the smallest magnitude that is
    // refused; the test above accepts the doubles next to them. Infinities given as such are
    // accepted there too, so the check concerns finite numbers that would turn into one.
    const struct
    {
        double number;
        std::string shown;
    } cases[] = {
        {halfway, "3.4028235677973366e+38"},
        {-halfway, "-3.4028235677973366e+38"},
        {1e39, "1e+39"},
        {-1e300, "-1e+300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases)
    {
        const pembrix::status status = generate({{"SetNames", strings{"s"}},
                                                 {"SetNumDimensions", extents_list{1}},
                                                 {"SetDimensions", extents_list{2}},
                                                 {"AttributeNames", strings{"Unused/Range"}},
                                                 {"AttributeNumDimensions", extents_list{2}},
                                                 {"AttributeDimensions", extents_list{2, 1}},
                                                 {"FillNumber", c.number}});
        EXPECT_EQ(status.value(), 32) << c.shown;
        EXPECT_EQ(messages(status),
                  strings{"NaN Generation : FillNumber " + c.shown +
                          " cannot be stored in float32 sets: it must be NaN, an infinity or a number greater than "
                          "-3.4028235677973366e+38 and less than 3.4028235677973366e+38, which is stored as the "
                          "nearest float32 (at most 3.4028235e+38 in magnitude)."});
    }
    // Unlike the list, sample count and size checks, this one comes before the groups, so even the
    // default "Unused" must be absent. The cases share one root, and a group left by any of them
    // would show here.
    EXPECT_TRUE(root.list_group_children_name().empty()) << "not even the groups are made";
    EXPECT_TRUE(root.list_set_children_name().empty());
}

} // namespace
