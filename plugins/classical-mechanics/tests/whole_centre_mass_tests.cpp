// "classical-mechanics.whole-centre-mass" evaluated through the host: the weighted sum of the
// segments' centres of mass, the segments it passes over, and runs repeated on the same store.
#include "plugin_support.h"
#include "sequence_expectations.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::constant_vectors;
using classical_mechanics_testing::expect_sequence_near;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

// Builds segments under In/Segments, evaluates the callable through the host, then reads either
// the p_COM set it wrote under Out or the messages of the status it returned. A test puts its
// segments in place with add_segment, which pairs a p_COM set with the group's MassScaleFactor,
// and then passes request() to evaluate. The tests of failed runs also use written() to show that
// no result was left behind. A failed evaluation returns 32 and puts this header before the
// message that gives the cause.
const std::string header = "Failure(s) when evaluating callable 'classical-mechanics.whole-centre-mass@0.0.0':";

class WholeCentreMass : public ClassicalMechanicsPlugin
{
protected:
    // A factor of 0 stands for "no weight": the attribute is then left out rather than stored as
    // zero. Dimensions are given only for a set whose shape is not the usual (3, 1, samples).
    ostrana::data_group add_segment(const std::string& name, const std::vector<float>& positions, float factor,
                                    std::vector<std::int64_t> dimensions = {})
    {
        // The sample count comes from the number of values, so the 9 values of a three-sample path
        // give {3, 1, 3}.
        if (dimensions.empty())
            dimensions = {3, 1, static_cast<std::int64_t>(positions.size() / 3)};
        ostrana::data_group segment = trial.create_group("In/Segments/" + name);
        ostrana::data_set set = write_set(segment, "p_COM", dimensions, positions);
        write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, 100.0);
        // NaN compares unequal to zero, so a NaN factor is stored and reaches the callable as a
        // weight that is present but unusable.
        if (factor != 0.0f)
            write_scalar(segment, "MassScaleFactor", ostrana::data_type::dt_float32, factor);
        return segment;
    }

    static json request()
    {
        return {{"callable_unit", "classical-mechanics.whole-centre-mass"}, {"SourceGroup", "In"}, {"DestinationGroup", "Out"}};
    }

    // The group is tested first, so that it is not retrieved after a run that created no Out
    // group.
    bool written() const { return trial.exists_group("Out") && trial.retrieve_group("Out").exists_set("p_COM"); }
};

TEST_F(WholeCentreMass, TwoHalvesOfOneTrajectoryGiveItBack)
{
    // The weights 0.4 and 0.6 add up to one, so the sum must return the path itself: 0.4 * 950 +
    // 0.6 * 950 = 950. Neither weight is exact in binary, hence the tolerance in the comparison
    // below.
    const std::vector<float> path {100, 110, 120, -20, -25, -30, 950, 948, 946};
    add_segment("Upper", path, 0.4f);
    add_segment("Lower", path, 0.6f);
    ASSERT_TRUE(evaluate(request()));
    const ostrana::data_set set = trial.retrieve_group("Out").retrieve_set("p_COM");
    EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, 3}));
    expect_sequence_near(read_set(trial.retrieve_group("Out"), "p_COM"), path, 1e-4, "p_COM");
    std::vector<std::string> metric;
    set.retrieve_attribute("MetricType").read_values(metric);
    EXPECT_EQ(metric, strings {"Position"});
    // Its mark last.
    EXPECT_EQ(set.list_attributes_name(), (strings {"MetricType", "WrittenBy"}));
    std::vector<std::string> mark;
    set.retrieve_attribute("WrittenBy").read_values(mark);
    EXPECT_EQ(mark, strings {"classical-mechanics.whole-centre-mass"});
}

TEST_F(WholeCentreMass, TheWeightsAreUsedAsGiven)
{
    // The weights add up to 0.75 and the sum is not divided by that total: x is 0.5 * 100 + 0.25 *
    // 40 = 60, where a normalised mean would give 80. These weights and values are exact in
    // floats, so the result can be compared for equality.
    add_segment("A", constant_vectors(2, {100, 200, 300}), 0.5f);
    add_segment("B", constant_vectors(2, {40, -80, 8}), 0.25f);
    ASSERT_TRUE(evaluate(request()));
    EXPECT_EQ(read_set(trial.retrieve_group("Out"), "p_COM"), constant_vectors(2, {60, 80, 152}));
}

TEST_F(WholeCentreMass, SegmentsWithoutAUsableCentreArePassedOver)
{
    // This is the one segment that contributes, so the expected centre is half of its own: (50,
    // 100, 150).
    add_segment("Trunk", constant_vectors(2, {100, 200, 300}), 0.5f);
    // Without a weight: a weighted centre that cannot be used fails the run.
    add_segment("Deep", constant_vectors(2, {1, 1, 1}), 0.0f, {1, 3, 1, 2});
    add_segment("Empty", {}, 0.5f, {3, 1, 0}); // before any sample count is fixed: adds nothing
    trial.create_group("In/Segments/Bare");
    ASSERT_TRUE(evaluate(request()));
    // The whole list is compared, so it also shows that the empty set and the group without a set
    // are passed over with no report.
    EXPECT_EQ(reported(), strings {"Wrong shape for the dataset 'Deep/p_COM'"});
    EXPECT_EQ(read_set(trial.retrieve_group("Out"), "p_COM"), constant_vectors(2, {50, 100, 150}));
}

// Having nothing to sum is not a failure: the run succeeds and leaves no p_COM set, not even an
// empty one.
TEST_F(WholeCentreMass, NoCentreAtAllWritesNothing)
{
    trial.create_group("In/Segments/Bare");
    ASSERT_TRUE(evaluate(request()));
    EXPECT_FALSE(written());
}

TEST_F(WholeCentreMass, AnUnusableWeightOrSampleCountEndsTheRunWithoutWriting)
{
    // The first case has no attribute at all, because add_segment skips a zero factor; the other
    // three store a value that cannot serve as a weight. All four must give the same message.
    const std::pair<float, std::string> weights[] = {
        {0.0f, "Missing or incompatible attribute 'MassScaleFactor' in group 'B'"},
        {-0.3f, "Missing or incompatible attribute 'MassScaleFactor' in group 'B'"},
        {std::numeric_limits<float>::quiet_NaN(), "Missing or incompatible attribute 'MassScaleFactor' in group 'B'"},
        {std::numeric_limits<float>::infinity(), "Missing or incompatible attribute 'MassScaleFactor' in group 'B'"},
    };
    for (const auto& [factor, message] : weights)
    {
        SCOPED_TRACE(factor);
        // Clears the segments of the previous case, so that B's weight is the one thing that
        // differs between runs.
        trial.delete_group("In");
        add_segment("A", constant_vectors(2, {1, 2, 3}), 0.5f);
        add_segment("B", constant_vectors(2, {1, 2, 3}), factor);
        // A and C are usable on both sides of B, so a run that merely skipped B would succeed and
        // write a centre.
        add_segment("C", constant_vectors(2, {1, 2, 3}), 0.5f);
        const pembrix::status status = evaluate(request());
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages(), (strings {header, message}));
        EXPECT_FALSE(written());
    }
    // Both weights are usable here; the 2 samples of A against the 3 of B are what ends the run.
    trial.delete_group("In");
    add_segment("A", constant_vectors(2, {1, 2, 3}), 0.5f);
    add_segment("B", constant_vectors(3, {1, 2, 3}), 0.5f);
    const pembrix::status status = evaluate(request());
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages().back(), "Incompatible number of samples between centres of mass");
    EXPECT_FALSE(written());
}

TEST_F(WholeCentreMass, AWeightedSegmentWithoutACentreEndsTheRunNamingIt)
{
    add_segment("A", constant_vectors(2, {1, 2, 3}), 0.5f);
    // The weight is what makes the missing set an error. A group with neither, such as "Bare" in
    // the tests above, is passed over.
    write_scalar(trial.create_group("In/Segments/B"), "MassScaleFactor", ostrana::data_type::dt_float32, 0.5f);
    add_segment("C", constant_vectors(2, {1, 2, 3}), 0.5f);
    const pembrix::status status = evaluate(request());
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages(), (strings {header, "No 'p_COM' dataset in group 'B', which has a 'MassScaleFactor'"}));
    EXPECT_FALSE(written());
}

TEST_F(WholeCentreMass, ASecondRunOnTheSameStoreWritesTheNewCentre)
{
    add_segment("A", constant_vectors(2, {1, 2, 3}), 1.0f);
    ASSERT_TRUE(evaluate(request()));
    // The second run differs in sample count as well as in values, so the earlier result of 2
    // samples has to give way to one of 4, each 0.5 * (10, 20, 30) = (5, 10, 15).
    trial.delete_group("In");
    add_segment("A", constant_vectors(4, {10, 20, 30}), 0.5f);
    const pembrix::status status = evaluate(request());
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(read_set(trial.retrieve_group("Out"), "p_COM"), constant_vectors(4, {5, 10, 15}));

    // The callable's own marked result has to go first, so that the set written next under the
    // same name carries no mark. Its twelve sevens differ from the (5, 10, 15) this run computes,
    // so an overwrite would show.
    trial.retrieve_group("Out").delete_set("p_COM");
    write_set(trial.retrieve_group("Out"), "p_COM", {3, 4}, std::vector<float>(12, 7.0f));
    // A set of that name which this callable did not write is left as it is; the run goes on.
    const pembrix::status kept = evaluate(request());
    ASSERT_TRUE(kept) << kept.message("\n - ");
    EXPECT_EQ(core_problems().back(), left_where_result_goes("p_COM", "whole-centre-mass"));
    EXPECT_EQ(read_set(trial.retrieve_group("Out"), "p_COM"), std::vector<float>(12, 7.0f));
}

TEST_F(WholeCentreMass, AMissingSourceFails)
{
    json configuration = request();
    // No segment is needed: the run fails on the source group's name.
    configuration["SourceGroup"] = "Nowhere";
    const pembrix::status status = evaluate(configuration);
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages().back(), "Invalid source group");
}

} // namespace
