// generate-nan-metrics-if-missing through the host: extents by metric type, the source's timing
// on every new set, sets that exist left alone, and the checks made before the destination group
// is touched.
#include "data_modifier_test_support.h"

#include <bit>

namespace {

using namespace data_modifier_testing;

// Runs the callable that makes NaN-filled metric sets and checks what it leaves in the store. The
// fixture writes one source group that supplies start time, sample count and rate; generate()
// builds a configuration around it, lets a test replace keys, and returns the status. Successful
// runs are judged by reading back extents, attributes and raw values, refused ones by status
// value, exact messages and what exists afterwards. Because sets already present are kept, a test
// that wants a fresh set needs a name not yet used in its store.
class NanMetrics : public DataModifierPlugin
{
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it is called explicitly, and first,
        // because the next lines already use root.
        DataModifierPlugin::SetUp();
        ostrana::data_group trial = root.create_group("Trial");
        write_scalar<float>(trial, "StartTime", 0.25f);
        write_scalar<std::int64_t>(trial, "NumSamples", 5);
        write_scalar<float>(trial, "SampleRate", 200.0f);
    }

    pembrix::status generate(const strings& names, const json& arguments = json::object())
    {
        json configuration = {{"callable_unit", "zandok.data-modifier.generate-nan-metrics-if-missing"},
                              {"SourceGroup", "Trial"},
                              {"DestinationGroup", "Metrics"},
                              {"names", names}};
        // update() overwrites keys that are already present, so a case can put its own SourceGroup
        // or DestinationGroup in place of the defaults above.
        configuration.update(arguments);
        return evaluate(configuration);
    }

    static bool all_stored_nan(const std::vector<float>& values)
    {
        // NaN compares unequal even to itself, so bit patterns are compared instead. An empty
        // vector passes too, which is why the caller also checks the number of values.
        return std::all_of(values.begin(), values.end(),
                           [](float v) { return std::bit_cast<std::uint32_t>(v) == stored_nan_bits; });
    }
};

TEST_F(NanMetrics, TheMetricTypeChoosesTheFirstTwoExtents)
{
    // Position, analog and affinity bring their own extents; analog does so even against
    // components {7, 7}. Case is ignored, but the whole word must match, so "positions" falls back
    // to its components. A component not given counts as 1: {6} becomes 6 by 1.
    const struct
    {
        const char* type;
        extents_list components;
        extents_list expected;
    } cases[] = {
        {"Position", {}, {3, 1, 5}},     {"analog", {7, 7}, {1, 1, 5}}, {"AFFINITY", {}, {4, 4, 5}},
        {"(none)", {6}, {6, 1, 5}},      {"(none)", {}, {1, 1, 5}},     {"Moment", {2, 3}, {2, 3, 5}},
        {"positions", {2}, {2, 1, 5}},   {"Empty", {0, 3}, {0, 3, 5}},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // A new name for each case, since a repeated one would find the set of an earlier case and
        // leave it with the wrong extents.
        const std::string name = "m" + std::to_string(n++);
        const pembrix::status status = generate({name}, {{"metricType", c.type}, {"components", c.components}});
        ASSERT_TRUE(status) << c.type << ": " << status.message("\n - ");
        const ostrana::data_set set = root.retrieve_set("Metrics/" + name);
        EXPECT_EQ(set.type(), ostrana::dt_float32) << c.type;
        EXPECT_EQ(extents(set), c.expected) << c.type;
        // The attribute keeps the spelling of the argument, "AFFINITY" included, although the type
        // is matched without regard to case.
        EXPECT_EQ(read_scalar<std::string>(set, "MetricType"), c.type);
        EXPECT_EQ(read_scalar<float>(set, "StartTime"), 0.25f);
        EXPECT_EQ(read_scalar<float>(set, "SampleRate"), 200.0f);
        const std::vector<float> values = read_all(set);
        // The last factor is the source's NumSamples: affinity gives 4 * 4 * 5 = 80 values, and
        // the {0, 3} case gives none.
        EXPECT_EQ(values.size(), static_cast<std::size_t>(c.expected[0] * c.expected[1] * 5)) << c.type;
        EXPECT_TRUE(all_stored_nan(values)) << c.type;
    }
}

TEST_F(NanMetrics, TheDefaultTypeIsNone)
{
    ASSERT_TRUE(generate({"Angle"}, {{"components", extents_list{3}}}));
    const ostrana::data_set set = root.retrieve_set("Metrics/Angle");
    EXPECT_EQ(extents(set), (extents_list{3, 1, 5}));
    EXPECT_EQ(read_scalar<std::string>(set, "MetricType"), "(none)");
}

TEST_F(NanMetrics, ExistingSetsAreLeftAsTheyAre)
{
    ASSERT_TRUE(generate({"Angle", "Force"}, {{"metricType", "position"}}));
    ostrana::data_set angle = root.retrieve_set("Metrics/Angle");
    // A position set holds 3 * 1 * 5 = 15 values. Writing 0 to 14 makes any later refill with NaN
    // visible.
    std::vector<float> measured(15);
    for (std::size_t i = 0; i < measured.size(); ++i)
        measured[i] = static_cast<float>(i);
    ASSERT_TRUE(angle.select(ostrana::data_shape{3, 1, 5}, false).write(measured.data()));

    // Run again with another type: had Angle been remade it would be 1 by 1 by 5 and marked
    // analog. Only Moment is new and takes the analog extents.
    ASSERT_TRUE(generate({"Angle", "Moment"}, {{"metricType", "analog"}}));
    EXPECT_EQ(read_all(root.retrieve_set("Metrics/Angle")), measured);
    EXPECT_EQ(read_scalar<std::string>(root.retrieve_set("Metrics/Angle"), "MetricType"), "position");
    EXPECT_EQ(extents(root.retrieve_set("Metrics/Moment")), (extents_list{1, 1, 5}));
    EXPECT_EQ(root.retrieve_group("Metrics").list_set_children_name(), (strings{"Angle", "Force", "Moment"}));
}

TEST_F(NanMetrics, RefusesBadArgumentsBeforeMakingTheDestination)
{
    // 2^31 * 2^31 * 5 is more than 64 bits can count, so the size check cannot rely on a plain
    // product of the extents.
    const std::int64_t two_31 = std::int64_t{1} << 31;
    const struct
    {
        json arguments;
        std::string message;
    } cases[] = {
        {{{"SourceGroup", "Missing"}}, "Given SourceGroup not found in root."},
        {{{"metricType", "analog"}, {"components", extents_list{1, 1, 1}}},
         "'components' parameter must be of size 2 at most."},
        {{{"components", extents_list{3, -1}}}, "'components' parameter may not hold negative values."},
        {{{"components", extents_list{two_31, two_31}}},
         "The extents (" + std::to_string(two_31) + ", " + std::to_string(two_31) +
             ", 5) of the metric sets make more values than one buffer can hold (at most " +
             std::to_string(std::vector<float>().max_size()) + ")"},
        {{{"DestinationGroup", ""}}, "No 'DestinationGroup' argument found"},
    };
    for (const auto& c : cases)
    {
        const pembrix::status status = generate({"Angle"}, c.arguments);
        EXPECT_EQ(status.value(), 32) << c.arguments.dump();
        EXPECT_EQ(messages(status), strings{c.message}) << c.arguments.dump();
    }
    // Looked up once after the loop, which is enough: a group left behind by any case using the
    // default destination would still be there.
    EXPECT_FALSE(root.exists_group("Metrics"));
}

TEST_F(NanMetrics, TheSourceMustGiveItsTimingAndAPositiveSampleCount)
{
    const struct
    {
        const char* source;
        std::string message;
    } cases[] = {
        {"NoStart", "'StartTime' attribute not found in ${SourceGroup}."},
        {"NoSamples", "'NumSamples' attribute not found in ${SourceGroup}."},
        {"NoRate", "'SampleRate' attribute not found in ${SourceGroup}."},
        {"ZeroSamples", "The 'NumSamples' attribute of the source group 'ZeroSamples' must be a positive number of "
                        "samples, not 0."},
        {"NegativeSamples", "The 'NumSamples' attribute of the source group 'NegativeSamples' must be a positive "
                            "number of samples, not -3."},
    };
    // An empty optional leaves NumSamples unwritten, while 0 is written as a value; the two lead
    // to different messages. Each source has just one thing wrong, so the message can be tied to
    // it.
    const auto make = [&](const char* name, bool start, std::optional<std::int64_t> samples, bool rate) {
        ostrana::data_group group = root.create_group(name);
        if (start)
            write_scalar<float>(group, "StartTime", 0.0f);
        if (samples)
            write_scalar<std::int64_t>(group, "NumSamples", *samples);
        if (rate)
            write_scalar<float>(group, "SampleRate", 100.0f);
    };
    make("NoStart", false, 5, true);
    make("NoSamples", true, std::nullopt, true);
    make("NoRate", true, 5, false);
    make("ZeroSamples", true, 0, true);
    make("NegativeSamples", true, -3, true);
    for (const auto& c : cases)
    {
        const pembrix::status status = generate({"Angle"}, {{"SourceGroup", c.source}});
        EXPECT_EQ(status.value(), 32) << c.source;
        EXPECT_EQ(messages(status), strings{c.message});
    }
    EXPECT_FALSE(root.exists_group("Metrics"));
}

TEST_F(NanMetrics, FailsWhenTheDestinationOrASetCannotBeMade)
{
    // A set takes the name that the destination group needs.
    root.create_set("Blocked", ostrana::data_shape{1}, ostrana::dt_float32);
    pembrix::status status = generate({"Angle"}, {{"DestinationGroup", "Blocked"}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"Error to create the group 'Blocked'"});

    // Here a group holds the name of a metric set. It is requested first, so finding Angle
    // afterwards shows that the loop went on past the failure while the status still reports it.
    root.create_group("Metrics/Taken");
    status = generate({"Taken", "Angle"});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"Error to create the metric set 'Taken' in 'Metrics'"});
    EXPECT_TRUE(root.exists_set("Metrics/Angle")) << "the other metrics are still made";
}

} // namespace
