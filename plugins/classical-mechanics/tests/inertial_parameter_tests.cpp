// Inertial parameters in the global frame: the kernels against NumPy, and
// "classical-mechanics.inertial-parameters" evaluated through the host.
#include "fixtures.h"
#include "plugin_support.h"
#include "sequence_expectations.h"
#include "store_support.h"

#include <ostrana/classical_mechanics/inertial_parameters.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::expect_sequence_near;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

// float32 leaves a few units in the last place of the largest value.
double allowance(const std::vector<float>& expected)
{
    // The running maximum starts at zero, so an empty or all-zero expectation gets an allowance of
    // exactly 0.
    double largest = 0.0;
    for (const float v : expected)
        largest = std::max(largest, std::fabs(static_cast<double>(v)));
    // The allowance scales with the data: an expectation peaking at 1000 tolerates 0.001, one
    // peaking at 0.02 only 2e-8. It is one bound for the whole array, so small components next to
    // large ones are checked less strictly.
    return 1e-6 * largest;
}

// Calls the kernels directly on plain arrays, so a failure here points at the arithmetic and not
// at the store or the host.
TEST(InertialParameters, AgreeWithNumPyOnRandomPoses)
{
    const json fixture = load_fixture("inertial_parameters.json");
    const std::vector<float> poses = floats(fixture["T_SCS"]);
    // Each pose takes 16 values, so the sample count follows from the length of the fixture array.
    const auto n = static_cast<std::int64_t>(poses.size() / 16);
    // The kernels get a bare pointer and cannot grow the output, so room for 3 values per sample,
    // and 9 for the tensor, has to exist before the calls.
    std::vector<float> centre(static_cast<std::size_t>(3 * n));
    std::vector<float> inertia(static_cast<std::size_t>(9 * n));
    // The temporary vector returned by floats() lives until the end of the full expression, so its
    // data() pointer stays valid for the duration of the call.
    cm::transform_point_sequence(centre.data(), poses.data(), n, floats(fixture["p_COM^SCS"]).data());
    cm::rotate_inertia_sequence(inertia.data(), poses.data(), n, floats(fixture["I_COM^SCS"]).data());
    const std::vector<float> expected_centre = floats(fixture["p_COM"]);
    const std::vector<float> expected_inertia = floats(fixture["I_COM"]);
    expect_sequence_near(centre, expected_centre, allowance(expected_centre), "p_COM");
    expect_sequence_near(inertia, expected_inertia, allowance(expected_inertia), "I_COM");
}

TEST(InertialParameters, WeightedSumsAddTheProductToTheSum)
{
    // 1 + 0.5 * 10 = 6, 2 + 0.5 * 20 = 12 and 3 + 0.5 * 30 = 18. All of these are exact in
    // float32, which is why equality can be demanded.
    std::vector<float> sum {1, 2, 3};
    cm::add_weighted_sequence(sum.data(), std::vector<float> {10, 20, 30}.data(), 0.5f, 3);
    EXPECT_EQ(sum, (std::vector<float> {6, 12, 18}));
}

// Identity rotations translated by (10 k, -5, 1000) at sample k.
std::vector<float> translated(std::int64_t n)
{
    // Storage is one run of n samples per matrix element: element (r, c) of sample k sits at (4 r
    // + c) n + k. Starting from zeros leaves only the diagonal and the translation to fill in.
    std::vector<float> out(static_cast<std::size_t>(16 * n), 0.0f);
    for (std::int64_t k = 0; k < n; ++k)
    {
        // In a row-major 4x4 matrix the diagonal elements have the indices 0, 5, 10 and 15.
        for (const int diagonal : {0, 5, 10, 15})
            out[static_cast<std::size_t>(diagonal * n + k)] = 1.0f;
        // Elements 3, 7 and 11 are the last column of the first three rows. Only x changes with k,
        // so samples taken in the wrong order would show.
        out[static_cast<std::size_t>(3 * n + k)] = 10.0f * static_cast<float>(k);
        out[static_cast<std::size_t>(7 * n + k)] = -5.0f;
        out[static_cast<std::size_t>(11 * n + k)] = 1000.0f;
    }
    return out;
}

class InertialParametersCallable : public ClassicalMechanicsPlugin
{
protected:
    // An empty centre or inertia leaves that attribute out altogether, which is how a test gets a
    // segment lacking one of them. The default tensor is symmetric with a nonzero off-diagonal
    // pair.
    ostrana::data_group add_segment(const std::string& name, const std::vector<float>& poses,
                                    const std::vector<float>& centre = {1, 2, 3},
                                    const std::vector<float>& inertia = {4, 1, 0, 1, 5, 0, 0, 0, 6})
    {
        ostrana::data_group segment = trial.create_group("In/Segments/" + name);
        ostrana::data_set set = write_set(segment, "T_SCS", {4, 4, static_cast<std::int64_t>(poses.size() / 16)}, poses);
        // The timing attributes belong to the pose set, not to the group; the tests expect the
        // same values on the results.
        write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, 150.0);
        write_scalar(set, "StartTime", ostrana::data_type::dt_float64, 0.75);
        if (!centre.empty())
            write_floats(segment, "p_COM^SCS", centre);
        if (!inertia.empty())
            write_floats(segment, "I_COM^SCS", inertia);
        return segment;
    }

    static json request()
    {
        return {{"callable_unit", "classical-mechanics.inertial-parameters"}, {"SourceGroup", "In"}, {"DestinationGroup", "Out"}};
    }

    ostrana::data_group result(const std::string& segment) const { return trial.retrieve_group("Out/Segments/" + segment); }

    // The placeholder keeps a segment whose output group was never created apart from one whose
    // group exists but holds no sets, which would give an empty list.
    strings written(const std::string& segment) const
    {
        return trial.exists_group("Out/Segments/" + segment) ? result(segment).list_set_children_name() : strings {"(no group)"};
    }
};

TEST_F(InertialParametersCallable, ExpressesEachSegmentInTheGlobalFrame)
{
    const json fixture = load_fixture("inertial_parameters.json");
    add_segment("Thigh", floats(fixture["T_SCS"]), floats(fixture["p_COM^SCS"]), floats(fixture["I_COM^SCS"]));
    const pembrix::status status = evaluate(request());
    ASSERT_TRUE(status) << status.message("\n - ");
    const std::vector<float> expected_centre = floats(fixture["p_COM"]);
    const std::vector<float> expected_inertia = floats(fixture["I_COM"]);
    // Both results keep time as the last dimension, here the 12 samples of the fixture; the centre
    // is a 3x1 column and the tensor a 3x3 matrix.
    EXPECT_EQ(result("Thigh").retrieve_set("p_COM").shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, 12}));
    EXPECT_EQ(result("Thigh").retrieve_set("I_COM").shape(false).dimensions(), (std::vector<std::int64_t> {3, 3, 12}));
    expect_sequence_near(read_set(result("Thigh"), "p_COM"), expected_centre, allowance(expected_centre), "p_COM");
    expect_sequence_near(read_set(result("Thigh"), "I_COM"), expected_inertia, allowance(expected_inertia), "I_COM");

    // The two sets differ in their metric type but must both carry the rate and start time that
    // add_segment put on the poses.
    for (const auto& [name, metric] : {std::pair {"p_COM", "Position"}, std::pair {"I_COM", "InertiaTensor"}})
    {
        const ostrana::data_set set = result("Thigh").retrieve_set(name);
        std::vector<std::string> text;
        set.retrieve_attribute("MetricType").read_values(text);
        EXPECT_EQ(text, strings {metric}) << name;
        EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 150.0) << name;
        EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), 0.75) << name;
    }
}

TEST_F(InertialParametersCallable, WithoutRotationTheCentreIsTranslatedAndTheTensorKept)
{
    add_segment("Shank", translated(3));
    ASSERT_TRUE(evaluate(request()));
    // The default centre (1, 2, 3) plus (10 k, -5, 1000) gives x = 1, 11, 21, y = -3 and z = 1003,
    // listed as one run of three samples per component.
    EXPECT_EQ(read_set(result("Shank"), "p_COM"), (std::vector<float> {1, 11, 21, -3, -3, -3, 1003, 1003, 1003}));
    std::vector<float> repeated;
    // A constant tensor appears as each of its nine elements repeated three times, not as three
    // tensors one after the other.
    for (const float v : {4, 1, 0, 1, 5, 0, 0, 0, 6})
        repeated.insert(repeated.end(), 3, v);
    EXPECT_EQ(read_set(result("Shank"), "I_COM"), repeated);
}

TEST_F(InertialParametersCallable, EachConstantIsUsedOnItsOwn)
{
    // Four values where a centre has three: the attribute exists but is incompatible, and it is
    // reported in the same words as an absent one.
    add_segment("NoCentre", translated(2), {1, 2, 3, 4});
    add_segment("NoInertia", translated(2), {1, 2, 3}, {});
    ASSERT_TRUE(evaluate(request()));
    EXPECT_EQ(written("NoCentre"), strings {"I_COM"});
    EXPECT_EQ(written("NoInertia"), strings {"p_COM"});
    EXPECT_EQ(core_problems(), (strings {"warning: Missing or incompatible attribute 'p_COM^SCS' in group 'NoCentre'",
                                         "warning: Missing or incompatible attribute 'I_COM^SCS' in group 'NoInertia'"}));
}

TEST_F(InertialParametersCallable, SegmentsWithoutAUsablePoseAreSkipped)
{
    trial.create_group("In/Segments/Bare");
    // The 32 values would be enough for two poses, but the set has four dimensions, so the shape
    // and not the amount of data rules it out.
    write_set(trial.create_group("In/Segments/Deep"), "T_SCS", {1, 4, 4, 2}, std::vector<float>(32, 0.0f));
    add_segment("Fine", translated(2));
    ASSERT_TRUE(evaluate(request()));
    EXPECT_EQ(reported(), strings {"Wrong shape for the dataset 'Deep/T_SCS'"});
    bool traced = false;
    // A segment without poses leaves only a trace line, and the check above shows that it is not
    // among the reported problems. The whole log is searched, so the position of the line does not
    // matter.
    for (const std::string& line : core_log.messages())
        traced = traced || line == "trace: The child group 'Bare' was scanned and no 'T_SCS' dataset was found.";
    EXPECT_TRUE(traced);
    EXPECT_EQ(written("Bare"), strings {"(no group)"});
    EXPECT_EQ(written("Deep"), strings {"(no group)"});
    EXPECT_EQ(written("Fine"), (strings {"I_COM", "p_COM"}));
}

TEST_F(InertialParametersCallable, AnEmptySegmentsGroupWritesNothing)
{
    trial.create_group("In/Segments");
    ASSERT_TRUE(evaluate(request()));
    // The output group itself must exist for this lookup, so a run with no segments still creates
    // it.
    EXPECT_EQ(trial.retrieve_group("Out/Segments").list_group_children_name(), strings {});
}

TEST_F(InertialParametersCallable, ASecondRunOnTheSameStoreWritesTheNewResults)
{
    add_segment("Shank", translated(3));
    ASSERT_TRUE(evaluate(request()));
    // Only the input goes. The results of the first run stay in "Out", so the second run meets
    // existing sets of 3 samples and has to leave sets of 5.
    trial.delete_group("In");
    add_segment("Shank", translated(5), {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    const pembrix::status status = evaluate(request());
    ASSERT_TRUE(status) << status.message("\n - ");
    // With a zero centre the result is the translation alone, so values left from the first run,
    // such as x = 1 or y = -3, would stand out.
    EXPECT_EQ(read_set(result("Shank"), "p_COM"), (std::vector<float> {0, 10, 20, 30, 40, -5, -5, -5, -5, -5, 1000, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(result("Shank").retrieve_set("I_COM").shape(false).dimensions(), (std::vector<std::int64_t> {3, 3, 5}));
    EXPECT_EQ(read_set(result("Shank"), "I_COM")[0], 1.0f);

    // A set of that name which this callable did not write is left as it is; the run goes on.
    result("Shank").delete_set("p_COM");
    // The planted set has the shape of a tensor, 3x3x5, where the centre would be 3x1x5, and its
    // sevens reveal any overwriting.
    write_set(result("Shank"), "p_COM", {3, 3, 5}, std::vector<float>(45, 7.0f));
    const pembrix::status kept = evaluate(request());
    ASSERT_TRUE(kept) << kept.message("\n - ");
    EXPECT_EQ(core_problems().back(), left_where_result_goes("Shank/p_COM", "inertial-parameters"));
    EXPECT_EQ(read_set(result("Shank"), "p_COM"), std::vector<float>(45, 7.0f));
}

TEST_F(InertialParametersCallable, RunLevelFailuresSayWhy)
{
    // A data set already holds this name at the root, so no group can be created there.
    write_set(trial, "Taken", {1}, {1.0f});
    // The source has to exist for the second case to get as far as creating its destination.
    trial.create_group("In/Segments");
    for (const auto& [changes, message] : {std::pair {json {{"SourceGroup", "Nowhere"}}, std::string("Invalid source group")},
                                           std::pair {json {{"DestinationGroup", "Taken"}}, std::string("Error to create the group 'Taken'")}})
    {
        json configuration = request();
        // Only the named key is replaced; the rest of the request stays valid, so each case has a
        // single cause of failure.
        configuration.update(changes);
        const pembrix::status status = evaluate(configuration);
        // Both failures give the same status value, so the last contextual message is what tells
        // them apart.
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages().back(), message);
    }
}

} // namespace
