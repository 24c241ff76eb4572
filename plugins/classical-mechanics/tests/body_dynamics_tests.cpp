// "classical-mechanics.body-dynamics" (1.0.0 and 2.0.0) evaluated through the host: chains of
// segments against the NumPy Newton-Euler references, gravity from the vertical axis, and what it
// says about chains, segments and sets it cannot use.
#include "fixtures.h"
#include "plugin_support.h"
#include "sequence_expectations.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::constant_vectors;
using classical_mechanics_testing::expect_sequence_near;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

// Runs the body-dynamics callable on small stores and checks the forces, moments, attributes and
// messages it leaves. The fixture class writes segments and chains under "In", request builds a
// configuration, evaluate runs it, and result reads the answer back from the segment's own group.
// A chain is walked from its first segment, whose wrench is given, and each later step uses the
// wrench of the segment before it. Results are never replaced, so a test that runs twice on the
// same segments must delete them first or expect a failure.
const strings vector_sets {"F_Proximal", "M_Proximal", "p_Proximal", "p_COM", "a_COM", "omega_SCS", "alpha_SCS"};
// Terms of the wrench, written only when CreateContributionSets is true. The order has no meaning,
// as the sets are looked up by name.
const strings contributions {"M_Dynamic", "F_Weight", "F_Dynamic", "M_Distal", "F_Distal", "M_Weight"};

// Tolerance relative to the largest component of the set: a largest value of 500 allows 0.001. One
// bound serves the whole set because small components carry the rounding of the large ones. A set
// of zeros gets a tolerance of 0 and must match exactly.
double allowance(const std::vector<float>& expected)
{
    double largest = 0.0;
    for (const float v : expected)
        largest = std::max(largest, std::fabs(static_cast<double>(v)));
    return 2e-6 * largest;
}

class BodyDynamics : public ClassicalMechanicsPlugin
{
protected:
    ostrana::data_group segments() { return trial.create_group("In/Segments"); }

    // The sets and mass of one segment of the fixture under In/Segments.
    void add_fixture_segment(const json& segment)
    {
        ostrana::data_group group = trial.create_group("In/Segments/" + segment["name"].get<std::string>());
        // Only the sets present in the fixture are written, so a ground that has just its wrench
        // and a fully described segment go through the same code.
        for (const std::string& name : vector_sets)
            if (segment.contains(name))
            {
                // The sample count is derived from the data: three components per sample here,
                // nine for the inertia below. Thus 30 values make a {3, 1, 10} set.
                const std::vector<float> values = floats(segment[name]);
                write_set(group, name, {3, 1, static_cast<std::int64_t>(values.size() / 3)}, values);
            }
        if (segment.contains("I_COM"))
        {
            const std::vector<float> values = floats(segment["I_COM"]);
            write_set(group, "I_COM", {3, 3, static_cast<std::int64_t>(values.size() / 9)}, values);
        }
        if (segment.contains("Mass"))
            write_scalar(group, "Mass", ostrana::data_type::dt_float32, segment["Mass"].get<float>());
    }

    // The definition lists segments in walking order, starting with the one whose wrench is
    // already known. The names need not exist, which the tests of broken chains use.
    void add_chain(const std::string& name, const strings& definition)
    {
        ostrana::data_group chain = trial.create_group("In/Chains/" + name);
        ostrana::data_attribute attribute = chain.create_attribute(
            "Definition", ostrana::data_shape {static_cast<std::int64_t>(definition.size())}, ostrana::data_type::dt_string);
        EXPECT_TRUE(attribute.write_values(definition));
    }

    // A ground with a known wrench and a segment of mass 5 kg hanging still from it, n samples.
    void add_still_segment(const std::string& name, std::int64_t n = 3, const std::string& ground = "Ground")
    {
        // The ground is made once and shared, so a test can add several segments. A later call
        // with another n leaves the existing ground at its first sample count.
        if (!trial.exists_group("In/Segments/" + ground))
        {
            ostrana::data_group g = trial.create_group("In/Segments/" + ground);
            write_set(g, "F_Proximal", {3, 1, n}, constant_vectors(n, {0, 0, 0}));
            write_set(g, "M_Proximal", {3, 1, n}, constant_vectors(n, {0, 0, 0}));
            write_set(g, "p_Proximal", {3, 1, n}, constant_vectors(n, {0, 0, 0}));
        }
        ostrana::data_group s = trial.create_group("In/Segments/" + name);
        // The joint lies straight above the centre of mass, so the weight has no lever arm about
        // it and the expected moment is zero. The expected force is 5 x 9.81 = 49.05, opposite to
        // gravity.
        write_set(s, "p_Proximal", {3, 1, n}, constant_vectors(n, {0, 0, 500}));
        write_set(s, "p_COM", {3, 1, n}, constant_vectors(n, {0, 0, 300}));
        write_set(s, "I_COM", {3, 3, n}, std::vector<float>(static_cast<std::size_t>(9 * n), 0.0f));
        for (const char* still : {"a_COM", "omega_SCS", "alpha_SCS"})
            write_set(s, still, {3, 1, n}, constant_vectors(n, {0, 0, 0}));
        write_scalar(s, "Mass", ostrana::data_type::dt_float32, 5.0f);
        // The pose is all zeros because these tests use it only for its sample count and its two
        // time attributes, which the results should take over.
        ostrana::data_set pose = write_set(s, "T_SCS", {4, 4, n}, std::vector<float>(static_cast<std::size_t>(16 * n), 0.0f));
        write_scalar(pose, "SampleRate", ostrana::data_type::dt_float64, 100.0);
        write_scalar(pose, "StartTime", ostrana::data_type::dt_float64, 0.5);
    }

    // Gives a valid minimal configuration that a test then alters. Version 1 gets its gravity as a
    // vector; otherwise the vertical axis names the direction in which gravity pulls, so "-Z"
    // means downwards along z.
    static json request(const strings& chains, const std::string& version = "@2")
    {
        json configuration = {{"callable_unit", "classical-mechanics.body-dynamics" + version},
                              {"SourceGroup", "In"},
                              {"DestinationGroup", "Out"},
                              {"Chains", chains}};
        if (version == "@1")
            configuration["GravityDirection"] = {0, 0, -1};
        else
            configuration["GlobalVerticalAxis"] = "-Z"; // with the default null "GravityDirection"
        return configuration;
    }

    // Results are read under "In", beside the segment's inputs, because the callable writes them
    // there and not as sets directly under "Out".
    std::vector<float> result(const std::string& segment, const std::string& set) const
    {
        return read_set(trial.retrieve_group("In/Segments/" + segment), set);
    }

    strings sets_of(const std::string& segment) const
    {
        return trial.retrieve_group("In/Segments/" + segment).list_set_children_name();
    }
};

TEST_F(BodyDynamics, OneStepGivesTheNewtonEulerWrenchAndItsTerms)
{
    const json fixture = load_fixture("body_dynamics.json");
    const json& reference = fixture["cases"][0];
    // Cases are picked by position, so the name is checked to catch a reordered fixture before its
    // numbers are compared.
    ASSERT_EQ(reference["name"], "single_step");
    for (const json& segment : reference["segments"])
        add_fixture_segment(segment);
    add_chain("Left", reference["chain"]);
    json configuration = request({"Left"});
    configuration["GravityDirection"] = fixture["GravityDirection"];
    configuration["GravityMagnitude"] = fixture["GravityMagnitude"];
    configuration["CreateContributionSets"] = true;
    const pembrix::status status = evaluate(configuration);
    ASSERT_TRUE(status) << status.message("\n - ");

    const json& expected = reference["expected"];
    // The two results and the six contributions. Each set gets its own allowance, so a large
    // moment does not loosen the check on a small force.
    for (const std::string name : {"F_Proximal", "M_Proximal", "F_Distal", "M_Distal", "F_Weight", "M_Weight", "F_Dynamic", "M_Dynamic"})
    {
        const std::vector<float> values = floats(expected[name]);
        expect_sequence_near(result("Shank", name), values, allowance(values), name);
    }
}

TEST_F(BodyDynamics, TwoSegmentsMovingAsOneGiveTheWrenchOfTheCombinedBody)
{
    const json fixture = load_fixture("body_dynamics.json");
    const json& reference = fixture["cases"][1];
    ASSERT_EQ(reference["name"], "rigid_pair");
    for (const json& segment : reference["segments"])
        add_fixture_segment(segment);
    add_chain("Leg", reference["chain"]);
    // GravityMagnitude is left out, so the references also depend on the callable's default
    // magnitude.
    json configuration = request({"Leg"});
    configuration["GravityDirection"] = fixture["GravityDirection"];
    const pembrix::status status = evaluate(configuration);
    ASSERT_TRUE(status) << status.message("\n - ");
    // The upper step read the lower segment's wrench back from the store.
    for (const std::string name : {"F_Proximal", "M_Proximal"})
    {
        const std::vector<float> values = floats(reference["expected"][name]);
        expect_sequence_near(result("Upper", name), values, allowance(values), name);
    }
    // The destination lists the segments that were solved, not the ground, and their groups there
    // hold no sets of their own.
    EXPECT_EQ(trial.retrieve_group("Out/Segments").list_group_children_name(), (strings {"Lower", "Upper"}));
    EXPECT_EQ(trial.retrieve_group("Out/Segments/Upper").list_set_children_name(), strings {});
}

TEST_F(BodyDynamics, TheResultsAreDescribedAndTakeTheTimeOfThePose)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    ASSERT_TRUE(evaluate(request({"Leg"})));
    // F_Proximal and M_Proximal are the only additions to the seven sets written by the helper; no
    // contribution set appears without being asked for. Capitals sort before small letters in this
    // list.
    EXPECT_EQ(sets_of("Shank"), (strings {"F_Proximal", "I_COM", "M_Proximal", "T_SCS", "a_COM", "alpha_SCS", "omega_SCS", "p_COM", "p_Proximal"}));
    for (const auto& [name, metric] : {std::pair {"F_Proximal", "Force"}, std::pair {"M_Proximal", "Moment"}})
    {
        const ostrana::data_set set = trial.retrieve_group("In/Segments/Shank").retrieve_set(name);
        std::vector<std::string> text;
        set.retrieve_attribute("MetricType").read_values(text);
        EXPECT_EQ(text, strings {metric});
        // 100 and 0.5 come from the attributes of T_SCS. No other input set has them, so they can
        // only have been taken from the pose.
        EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 100.0);
        EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), 0.5);
    }
    // Hanging still: the joint carries the weight, 200 mm above the centre of mass.
    expect_sequence_near(result("Shank", "F_Proximal"), constant_vectors(3, {0, 0, 49.05f}), 1e-4, "force");
    // The tolerance is wider than for the force because the lever arm of 200 scales any rounding
    // of it.
    expect_sequence_near(result("Shank", "M_Proximal"), constant_vectors(3, {0, 0, 0}), 1e-3, "moment");
}

TEST_F(BodyDynamics, ContributionSetsAreWrittenWhenAskedWithoutAttributes)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    json configuration = request({"Leg"});
    configuration["CreateContributionSets"] = true;
    ASSERT_TRUE(evaluate(configuration));
    // Unlike the two results, which carry MetricType and the time attributes, the contributions
    // are bare sets even though a valid pose is there.
    for (const std::string& name : contributions)
        EXPECT_EQ(trial.retrieve_group("In/Segments/Shank").retrieve_set(name).list_attributes_name(), strings {}) << name;
    expect_sequence_near(result("Shank", "F_Weight"), constant_vectors(3, {0, 0, -49.05f}), 1e-4, "weight");
}

TEST_F(BodyDynamics, VersionTwoTakesGravityFromTheVerticalAxisWhenNoneIsGiven)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    json configuration = request({"Leg"});
    configuration["GlobalVerticalAxis"] = "-Z";
    configuration["CreateContributionSets"] = true;
    ASSERT_TRUE(evaluate(configuration));
    const std::vector<float> weight = result("Shank", "F_Weight");
    expect_sequence_near(weight, constant_vectors(3, {0, 0, -49.05f}), 1e-4, "weight");
    // With three samples per run, weight[0] and weight[3] are x and y of the first sample.
    // Comparing values cannot tell -0 from 0, so the sign bit is tested to show that all three
    // components of the axis were negated.
    EXPECT_TRUE(std::signbit(weight[0]) && std::signbit(weight[3])) << "5 x (-0, -0, -9.81)";

    // All eight output sets have to go before the second run, since one that is left would make
    // the callable fail instead of replacing it.
    for (const char* name : {"F_Proximal", "M_Proximal", "M_Dynamic", "F_Weight", "F_Dynamic", "M_Distal", "F_Distal", "M_Weight"})
        trial.retrieve_group("In/Segments/Shank").delete_set(name);
    configuration["GlobalVerticalAxis"] = "+X";
    // The weight must be 5 x 2 = 10 along +x. The direction follows the sign and letter of the
    // axis, and the magnitude applies to it as well.
    configuration["GravityMagnitude"] = 2;
    ASSERT_TRUE(evaluate(configuration));
    expect_sequence_near(result("Shank", "F_Weight"), constant_vectors(3, {10, 0, 0}), 1e-5, "weight along +X");
}

TEST_F(BodyDynamics, AGivenGravityIgnoresTheVerticalAxis)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    json configuration = request({"Leg"});
    configuration["GravityDirection"] = {0, -1, 0};
    // "up" would be refused if it were read, so the successful run shows that the axis is not even
    // checked once a direction is given. Gravity along -y then asks for +49.05 along y.
    configuration["GlobalVerticalAxis"] = "up";
    ASSERT_TRUE(evaluate(configuration));
    expect_sequence_near(result("Shank", "F_Proximal"), constant_vectors(3, {0, 49.05f, 0}), 1e-4, "force");
}

TEST_F(BodyDynamics, AnInvalidVerticalAxisFailsBeforeAnyChain)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    // Sign and capital letter are both required and nothing may follow them. The store can be
    // reused for each value because a refused axis leaves no result behind, which the last check
    // in the loop confirms.
    for (const char* axis : {"-z", "Z", "+Z+", "", "+W"})
    {
        SCOPED_TRACE(axis);
        json configuration = request({"Leg"});
        configuration["GlobalVerticalAxis"] = axis;
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages(),
                  (strings {"Failure(s) when evaluating callable 'classical-mechanics.body-dynamics@2.0.0':",
                            "Invalid GlobalVerticalAxis. Must be [+/-][X/Y/Z]."}));
        EXPECT_FALSE(trial.retrieve_group("In/Segments/Shank").exists_set("F_Proximal"));
    }
}

TEST_F(BodyDynamics, VersionOneKeepsANullGravityAndWarnsThatItIsDeprecated)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    json configuration = request({"Leg"}, "@1");
    // Version 1 takes a zero vector as no gravity at all. With the segment at rest nothing is left
    // to carry, so the force must be exactly zero, with no tolerance.
    configuration["GravityDirection"] = {0, 0, 0};
    ASSERT_TRUE(evaluate(configuration));
    expect_sequence_near(result("Shank", "F_Proximal"), constant_vectors(3, {0, 0, 0}), 0.0, "force");
    EXPECT_EQ(core_problems(), (strings {"warning: Callable found with name classical-mechanics.body-dynamics and version "
                                         "1.0.0 is currently deprecated."}));
}

TEST_F(BodyDynamics, ChainsThatCannotBeWalkedAreWarnedAboutAndTheOthersGoOn)
{
    add_still_segment("Shank");
    add_still_segment("Thigh");
    add_chain("Single", {"Ground"});
    // Shank comes before the missing segment and is still solved; Thigh comes after it and must
    // not be reached by this chain.
    add_chain("Broken", {"Ground", "Shank", "Missing", "Thigh"});
    add_chain("Right", {"Ground", "Thigh"});
    trial.create_group("In/Chains/Undefined");
    // The warnings are expected in the order of this list. "Right" comes last to show that the
    // four before it did not stop the run. Had "Broken" gone on to Thigh, "Right" would have met
    // an existing result and failed.
    const pembrix::status status = evaluate(request({"Nowhere", "Undefined", "Single", "Broken", "Right"}));
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(core_problems(),
              (strings {"warning: No chain named 'Nowhere' in the Chains group",
                        "warning: No attribute 'Definition' in the chain 'Undefined'",
                        "warning: At least 2 segments must be listed in the chain 'Single' with the first one fully defined (e.g. the ground)",
                        "warning: Missing segment 'Missing' in the chain 'Broken'. Impossible to continue the computation for this chain"}));
    EXPECT_TRUE(trial.retrieve_group("In/Segments/Shank").exists_set("F_Proximal"));
    EXPECT_TRUE(trial.retrieve_group("In/Segments/Thigh").exists_set("F_Proximal"));
    EXPECT_EQ(trial.retrieve_group("Out/Segments").list_group_children_name(), (strings {"Shank", "Thigh"}));
}

TEST_F(BodyDynamics, AStepThatCannotBeSolvedEndsTheRun)
{
    // One way to make a step unsolvable and the message it must give. Unlike a chain that cannot
    // be walked, which only warns, each of these makes the whole evaluation fail.
    struct step_failure
    {
        const char* what;
        std::function<void(ostrana::data_group&)> spoil; // on the Shank group
        std::string message;
    };
    // Each case changes one input of Shank and leaves the rest valid, so the message can only come
    // from that change. The first gives the acceleration four samples against three elsewhere; the
    // last puts a result in place before the run.
    const step_failure cases[] = {
        {"a longer acceleration", [](ostrana::data_group& s) { s.delete_set("a_COM"); write_set(s, "a_COM", {3, 1, 4}, constant_vectors(4, {0, 0, 0})); },
         "Number of samples mismatch between sets used to compute the dynamics of the segment 'Shank'"},
        {"no inertia", [](ostrana::data_group& s) { s.delete_set("I_COM"); }, "No set found with the name 'Shank/I_COM'"},
        {"a flat centre of mass", [](ostrana::data_group& s) { s.delete_set("p_COM"); write_set(s, "p_COM", {3, 3}, std::vector<float>(9, 0.0f)); },
         "Incompatible shape for the set 'Shank/p_COM'"},
        {"an inertia of vectors", [](ostrana::data_group& s) { s.delete_set("I_COM"); write_set(s, "I_COM", {3, 1, 3}, constant_vectors(3, {1, 1, 1})); },
         "Incompatible shape for the set 'Shank/I_COM'"},
        {"no mass", [](ostrana::data_group& s) { s.delete_attribute("Mass"); }, "No attribute found with the name 'Mass' for the segment 'Shank'"},
        {"a result already there", [](ostrana::data_group& s) { write_set(s, "M_Proximal", {3, 1, 3}, constant_vectors(3, {7, 7, 7})); },
         "Impossible to create the set 'Shank/M_Proximal': it exists already in the group 'In/Segments/Shank', and this "
         "callable does not replace a set (remove it to run again)"},
    };
    for (const step_failure& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case starts from fresh inputs, otherwise the damage done to Shank by one case
        // would decide the message of the next.
        trial.delete_group("In");
        add_still_segment("Shank");
        add_still_segment("Thigh");
        add_chain("Left", {"Ground", "Shank"});
        add_chain("Right", {"Ground", "Thigh"});
        ostrana::data_group shank = trial.retrieve_group("In/Segments/Shank");
        c.spoil(shank);
        // "Left" holds the spoiled segment and is asked for first. Thigh in "Right" is valid, so
        // its missing result below shows that the run ended at the failure.
        const pembrix::status status = evaluate(request({"Left", "Right"}));
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages(),
                  (strings {"Failure(s) when evaluating callable 'classical-mechanics.body-dynamics@2.0.0':", c.message}));
        EXPECT_FALSE(trial.retrieve_group("In/Segments/Thigh").exists_set("F_Proximal")) << "the later chain ran";
    }
}

TEST_F(BodyDynamics, ASecondRunNamesTheResultItDoesNotReplace)
{
    add_still_segment("RightFoot");
    add_chain("Right", {"Ground", "RightFoot"});
    ASSERT_TRUE(evaluate(request({"Right"})));
    // The contents are taken after the first run, results included. The comparison at the end
    // shows that the refused run neither changed nor added anything, not even part of a result.
    const strings before = classical_mechanics_testing::store_contents(trial);
    const pembrix::status again = evaluate(request({"Right"}));
    EXPECT_EQ(again.contextual_messages(),
              (strings {"Failure(s) when evaluating callable 'classical-mechanics.body-dynamics@2.0.0':",
                        "Impossible to create the set 'RightFoot/F_Proximal': it exists already in the group "
                        "'In/Segments/RightFoot', and this callable does not replace a set (remove it to run again)"}));
    EXPECT_EQ(classical_mechanics_testing::store_contents(trial), before);
}

TEST_F(BodyDynamics, APoseThatDoesNotFitOnlyCostsTheTimeAttributes)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    ostrana::data_group shank = trial.retrieve_group("In/Segments/Shank");
    shank.delete_set("T_SCS");
    // Five samples of sixteen values make 80, against three samples in the other sets. The wrench
    // does not need the pose, so the run succeeds, reports the mismatch and leaves out SampleRate
    // and StartTime.
    write_set(shank, "T_SCS", {4, 4, 5}, std::vector<float>(80, 0.0f));
    const pembrix::status status = evaluate(request({"Leg"}));
    ASSERT_TRUE(status) << status.message("\n - ");
    // This is the same text that ends the run when an acceleration has the wrong length; here it
    // is only reported and the status stays good.
    EXPECT_EQ(reported(), strings {"Number of samples mismatch between sets used to compute the dynamics of the segment 'Shank'"});
    EXPECT_EQ(shank.retrieve_set("F_Proximal").list_attributes_name(), strings {"MetricType"});
    expect_sequence_near(result("Shank", "F_Proximal"), constant_vectors(3, {0, 0, 49.05f}), 1e-4, "force");
}

TEST_F(BodyDynamics, LeadingDimensionsOfAnInputAreReadAsItsFirstBlock)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    ostrana::data_group shank = trial.retrieve_group("In/Segments/Shank");
    shank.delete_set("a_COM");
    // Two blocks: the first at rest, the second in free fall.
    std::vector<float> blocks = constant_vectors(3, {0, 0, 0});
    const std::vector<float> falling = constant_vectors(3, {0, 0, -9810});
    blocks.insert(blocks.end(), falling.begin(), falling.end());
    // The shape has a leading dimension of 2, so the first nine values are the block at rest. Had
    // the falling block been used, its -9810 would cancel gravity and the force would be 0 instead
    // of 49.05.
    write_set(shank, "a_COM", {2, 3, 1, 3}, blocks);
    ASSERT_TRUE(evaluate(request({"Leg"})));
    expect_sequence_near(result("Shank", "F_Proximal"), constant_vectors(3, {0, 0, 49.05f}), 1e-4, "force");
}

TEST_F(BodyDynamics, WithoutAVersionTheCurrentOneRuns)
{
    add_still_segment("Shank");
    add_chain("Leg", {"Ground", "Shank"});
    json configuration = request({"Leg"});
    // The configuration is otherwise the one for version 2. The empty list of problems shows that
    // the deprecated 1.0.0 was not chosen, as it would have left a warning.
    configuration["callable_unit"] = "classical-mechanics.body-dynamics";
    ASSERT_TRUE(evaluate(configuration));
    EXPECT_EQ(core_problems(), strings {});
}

} // namespace
