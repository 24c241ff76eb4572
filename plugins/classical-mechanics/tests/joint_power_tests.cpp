// "classical-mechanics.joint-power" evaluated through the host on the lower limbs: the power of
// each joint, where the run stops, and runs repeated on the same store.
#include "plugin_support.h"
#include "sequence_expectations.h"
#include "store_support.h"

#include <ostrana/classical_mechanics/joint_power.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

// Order matters to the callable, not to this list: the run goes ankle, knee, hip on the left and
// then on the right, while the store lists the results by name, which puts the hip before the
// knee.
const strings joints {"LeftAnkle", "LeftKnee", "LeftHip", "RightAnkle", "RightKnee", "RightHip"};
// The position in this list is data: add_legs stores it as the StartTime of the segment's pose,
// and the power test looks it up again. Reordering is harmless as long as both sides keep using
// the same list.
const strings segment_names {"LeftFoot", "LeftShank", "LeftThigh", "Pelvis", "RightFoot", "RightShank", "RightThigh"};

TEST(JointPower, IsTheMomentDotTheRelativeAngularVelocityInWatts)
{
    // M = (1000, 2000, 3000) N mm, omega_distal - omega_proximal = (1, -1, 2) rad/s, then equal
    // velocities.
    const std::vector<float> moment {1000, 1000, 2000, 2000, 3000, 3000};
    // Values are stored component by component: the x of both samples, then y, then z. Sample 0 is
    // therefore distal (1, 0, 2) minus proximal (0, 1, 0) = (1, -1, 2), and 1000 - 2000 + 6000 =
    // 5000 N mm/s, which is 5 W after dividing by 1000. In sample 1 both velocities are (4, 5, 6),
    // so the power is 0.
    const std::vector<float> distal {1, 4, 0, 5, 2, 6};
    const std::vector<float> proximal {0, 4, 1, 5, 0, 6};
    // Filled with -1, which is neither expected result, so a sample the function failed to write
    // would show.
    std::vector<float> power(2, -1.0f);
    ostrana::classical_mechanics::joint_power_sequence(power.data(), moment.data(), distal.data(), proximal.data(), 2);
    EXPECT_EQ(power, (std::vector<float> {5.0f, 0.0f}));
}

// Fixture whose helpers share the `trial` store: add_legs fills "In", a test may then alter single
// segments through segment(), evaluate(request()) writes below "Out", and written() and power()
// read that back. add_legs has to come before segment(), and "In" is deleted before add_legs is
// called again in the same test.
class JointPowerCallable : public ClassicalMechanicsPlugin
{
protected:
    // Every segment of both legs and the pelvis over n samples. Each turns about x 1 rad/s faster
    // than the segment below it (feet 0, shanks 1, thighs 2, pelvis 3) and bears a proximal
    // moment of (1000, 0, 0) N mm, so that each joint's power is -1 W.
    void add_legs(std::int64_t n = 4)
    {
        for (std::size_t i = 0; i < segment_names.size(); ++i)
        {
            ostrana::data_group segment = trial.create_group("In/Segments/" + segment_names[i]);
            const std::string& name = segment_names[i];
            // The pelvis falls through to 3. A joint takes its distal segment's velocity minus its
            // proximal one's, so the left hip gives 1000 * (2 - 3) / 1000 = -1 W, as do the ankles
            // and knees.
            const float turn = name.ends_with("Foot") ? 0.0f : name.ends_with("Shank") ? 1.0f : name.ends_with("Thigh") ? 2.0f : 3.0f;
            write_set(segment, "omega_SCS", {3, 1, n}, constant_vectors(n, {turn, 0, 0}));
            write_set(segment, "M_Proximal", {3, 1, n}, constant_vectors(n, {1000, 0, 0}));
            // A pose of zeros is enough here: what the tests check of it is its shape, its number
            // of samples and the two attributes below.
            ostrana::data_set pose = write_set(segment, "T_SCS", {4, 4, n}, std::vector<float>(static_cast<std::size_t>(16 * n), 0.0f));
            write_scalar(pose, "SampleRate", ostrana::data_type::dt_float64, 250.0);
            // A different start time per segment reveals which segment's pose a result took its
            // attributes from.
            write_scalar(pose, "StartTime", ostrana::data_type::dt_float64, static_cast<double>(i));
        }
    }

    static json request()
    {
        return {{"callable_unit", "classical-mechanics.joint-power"}, {"SourceGroup", "In"}, {"DestinationGroup", "Out"}};
    }

    ostrana::data_group segment(const std::string& name) { return trial.retrieve_group("In/Segments/" + name); }

    strings written() const
    {
        // A run refused before it created "Out/Joints" yields an empty list here, so tests can
        // compare the result without checking for the group first.
        return trial.exists_group("Out/Joints") ? trial.retrieve_group("Out/Joints").list_group_children_name() : strings {};
    }

    std::vector<float> power(const std::string& joint) const
    {
        return read_set(trial.retrieve_group("Out/Joints/" + joint), "Power");
    }
};

TEST_F(JointPowerCallable, WritesThePowerOfTheSixLowerLimbJoints)
{
    add_legs();
    ASSERT_TRUE(evaluate(request()));
    EXPECT_EQ(written(), (strings {"LeftAnkle", "LeftHip", "LeftKnee", "RightAnkle", "RightHip", "RightKnee"}));
    // The proximal segment of each joint, whose pose supplies the timing of the result. Both hips
    // share the pelvis.
    const std::pair<const char*, const char*> proximal_of[] = {
        {"LeftAnkle", "LeftShank"}, {"LeftKnee", "LeftThigh"}, {"LeftHip", "Pelvis"},
        {"RightAnkle", "RightShank"}, {"RightKnee", "RightThigh"}, {"RightHip", "Pelvis"}};
    for (const auto& [joint, proximal] : proximal_of)
    {
        SCOPED_TRACE(joint);
        const ostrana::data_set set = trial.retrieve_group(std::string("Out/Joints/") + joint).retrieve_set("Power");
        EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {1, 1, 4}));
        EXPECT_EQ(power(joint), std::vector<float>(4, -1.0f));
        std::vector<std::string> metric;
        set.retrieve_attribute("MetricType").read_values(metric);
        EXPECT_EQ(metric, strings {"Power"});
        EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 250.0);
        // The index of the proximal segment is the StartTime add_legs gave it: LeftAnkle expects 1
        // (LeftShank), RightKnee 6 (RightThigh) and both hips 3 (Pelvis). The distal segment's
        // time would differ, for example 0 for LeftAnkle.
        const double start = static_cast<double>(std::find(segment_names.begin(), segment_names.end(), proximal) - segment_names.begin());
        EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), start);
    }
}

TEST_F(JointPowerCallable, SegmentsTurningTogetherGiveNoPower)
{
    add_legs();
    for (const std::string& name : segment_names)
    {
        // The moments stay at 1000 N mm, so a zero power can come only from the velocities
        // cancelling.
        segment(name).delete_set("omega_SCS");
        write_set(segment(name), "omega_SCS", {3, 1, 4}, constant_vectors(4, {1.5f, -2, 0.25f}));
    }
    ASSERT_TRUE(evaluate(request()));
    for (const std::string& joint : joints)
        expect_sequence_near(power(joint), std::vector<float>(4, 0.0f), 0.0, joint);
}

TEST_F(JointPowerCallable, TheFirstJointThatCannotBeComputedEndsTheRunAndKeepsTheEarlierOnes)
{
    add_legs();
    // The right ankle still works because it takes its moment from RightFoot and just the velocity
    // and pose from RightShank. The right hip has complete inputs, yet it is missing from the
    // results because the run ended at the knee before it.
    segment("RightShank").delete_set("M_Proximal"); // the distal moment of the right knee
    const pembrix::status status = evaluate(request());
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages(), (strings {"Failure(s) when evaluating callable 'classical-mechanics.joint-power@0.0.0':",
                                                      "No set found with the name 'M_Proximal'"}));
    EXPECT_EQ(written(), (strings {"LeftAnkle", "LeftHip", "LeftKnee", "RightAnkle"}));
}

TEST_F(JointPowerCallable, InputsThatDoNotFitAreEachNamed)
{
    struct input_failure
    {
        const char* what;
        std::function<void(ostrana::data_group&)> spoil; // on In/Segments
        strings messages;
    };
    // The inputs spoiled here belong to the left ankle, the first joint computed, which is why no
    // case leaves a result behind. With no foot, two sets are reported but not T_SCS, since the
    // pose is read from the shank.
    const input_failure cases[] = {
        {"no foot", [](ostrana::data_group& s) { s.delete_group("LeftFoot"); },
         {"No set found with the name 'M_Proximal'", "No set found with the name 'omega_SCS'"}},
        {"a longer velocity", [](ostrana::data_group& s) {
             // Five samples against the moment's four: one set disagrees, so the mismatch is
             // reported once.
             s.retrieve_group("LeftShank").delete_set("omega_SCS");
             write_set(s.retrieve_group("LeftShank"), "omega_SCS", {3, 1, 5}, constant_vectors(5, {0, 0, 0}));
         }, {"Number of samples mismatch between sets used to compute the dynamics of the segment."}},
        {"a moment without samples", [](ostrana::data_group& s) {
             // With zero samples in the moment, the two velocities and the pose, which have four,
             // all disagree with it, and the message is expected three times.
             s.retrieve_group("LeftFoot").delete_set("M_Proximal");
             write_set(s.retrieve_group("LeftFoot"), "M_Proximal", {3, 1, 0}, {});
         }, {"Number of samples mismatch between sets used to compute the dynamics of the segment.",
             "Number of samples mismatch between sets used to compute the dynamics of the segment.",
             "Number of samples mismatch between sets used to compute the dynamics of the segment."}},
        {"a flat pose", [](ostrana::data_group& s) {
             // Sixteen values make one 4 x 4 matrix, but the dimension for the samples is absent,
             // so the shape is refused rather than read as a single sample.
             s.retrieve_group("LeftShank").delete_set("T_SCS");
             write_set(s.retrieve_group("LeftShank"), "T_SCS", {4, 4}, std::vector<float>(16, 0.0f));
         }, {"Incompatible shape for the set 'T_SCS'"}},
        {"a tensor for a velocity", [](ostrana::data_group& s) {
             // The last dimension still matches the four samples. It is the 3 x 3 block per
             // sample, where a 3 x 1 vector is needed, that gets refused.
             s.retrieve_group("LeftFoot").delete_set("omega_SCS");
             write_set(s.retrieve_group("LeftFoot"), "omega_SCS", {3, 3, 4}, std::vector<float>(36, 0.0f));
         }, {"Incompatible shape for the set 'omega_SCS'"}},
    };
    for (const input_failure& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cases share one store, so both groups are dropped first: a spoiled input or a result
        // from an earlier case would otherwise carry over into the next.
        trial.delete_group("In");
        trial.delete_group("Out");
        add_legs();
        // spoil takes a non-const reference, so the group needs a named variable; the temporary
        // returned by retrieve_group would not bind to it.
        ostrana::data_group segments = trial.retrieve_group("In/Segments");
        c.spoil(segments);
        const pembrix::status status = evaluate(request());
        EXPECT_EQ(status.value(), 32);
        strings expected {"Failure(s) when evaluating callable 'classical-mechanics.joint-power@0.0.0':"};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(status.contextual_messages(), expected);
        EXPECT_EQ(written(), strings {});
    }
}

TEST_F(JointPowerCallable, LeadingDimensionsAreAccepted)
{
    add_legs();
    segment("LeftShank").delete_set("T_SCS");
    write_set(segment("LeftShank"), "T_SCS", {1, 4, 4, 4}, std::vector<float>(64, 0.0f));
    segment("LeftFoot").delete_set("M_Proximal");
    // Two blocks of moments: the first is the one used.
    std::vector<float> blocks = constant_vectors(4, {1000, 0, 0});
    // The second block would make itself known: -9000 * (0 - 1) / 1000 is 9 W, and the sum of both
    // blocks would give 8 W, against the -1 W expected from the first.
    const std::vector<float> other = constant_vectors(4, {-9000, 0, 0});
    blocks.insert(blocks.end(), other.begin(), other.end());
    write_set(segment("LeftFoot"), "M_Proximal", {2, 3, 1, 4}, blocks);
    ASSERT_TRUE(evaluate(request()));
    EXPECT_EQ(power("LeftAnkle"), std::vector<float>(4, -1.0f));
}

TEST_F(JointPowerCallable, ASecondRunOnTheSameStoreWritesTheNewPowers)
{
    add_legs(4);
    ASSERT_TRUE(evaluate(request()));
    // Only the input is replaced. "Out" keeps the four-sample powers of the first run, so the
    // second has to replace them with sets of six samples.
    trial.delete_group("In");
    add_legs(6);
    for (const std::string& name : segment_names)
    {
        segment(name).delete_set("M_Proximal");
        // The reversed and doubled moment gives -2000 * -1 / 1000 = 2 W, so neither the value nor
        // the length can be mistaken for the first run's -1 W over four samples.
        write_set(segment(name), "M_Proximal", {3, 1, 6}, constant_vectors(6, {-2000, 0, 0}));
    }
    const pembrix::status status = evaluate(request());
    ASSERT_TRUE(status) << status.message("\n - ");
    for (const std::string& joint : joints)
        EXPECT_EQ(power(joint), std::vector<float>(6, 2.0f)) << joint;

    trial.retrieve_group("Out/Joints/LeftKnee").delete_set("Power");
    write_set(trial.retrieve_group("Out/Joints/LeftKnee"), "Power", {3, 1, 6}, std::vector<float>(18, 7.0f));
    // A set of that name which this callable did not write is left as it is; the run goes on.
    const pembrix::status kept = evaluate(request());
    ASSERT_TRUE(kept) << kept.message("\n - ");
    // The run succeeds, so the set left in place is reported through the core's problems and not
    // the status; the latest entry is the one from this run.
    EXPECT_EQ(core_problems().back(), left_where_result_goes("Joints/LeftKnee/Power", "joint-power"));
    EXPECT_EQ(read_set(trial.retrieve_group("Out/Joints/LeftKnee"), "Power"), std::vector<float>(18, 7.0f));
}

TEST_F(JointPowerCallable, RunLevelFailuresSayWhy)
{
    add_legs();
    // These three sets occupy names where the callable needs a group: the destination itself, its
    // "Joints", and the source's "Segments". The legs in "In" are complete, so a failure comes
    // from the changed setting alone.
    write_set(trial, "Taken", {1}, {1.0f});
    write_set(trial.create_group("Blocked"), "Joints", {1}, {1.0f});
    write_set(trial.create_group("NoSegments"), "Segments", {1}, {1.0f});
    // Where a set blocks a group, the store's own error comes first and the callable's explanation
    // last. That last message differs in every case, so it also serves as the trace label.
    const std::pair<json, strings> cases[] = {
        {{{"SourceGroup", "Nowhere"}}, {"Invalid source group."}},
        {{{"SourceGroup", "NoSegments"}}, {"Error to create the group 'Segments'", "Invalid source Segments group."}},
        {{{"DestinationGroup", "Taken"}}, {"Error to create the group 'Taken'", "Invalid Destination group."}},
        {{{"DestinationGroup", "Blocked"}}, {"Error to create the group 'Joints'", "Invalid destination Joints group."}},
    };
    for (const auto& [changes, messages] : cases)
    {
        SCOPED_TRACE(messages.back());
        json configuration = request();
        // update replaces just the key given by the case: with "Nowhere" as the source, the
        // destination is still "Out".
        configuration.update(changes);
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        strings expected {"Failure(s) when evaluating callable 'classical-mechanics.joint-power@0.0.0':"};
        expected.insert(expected.end(), messages.begin(), messages.end());
        EXPECT_EQ(status.contextual_messages(), expected);
    }
}

} // namespace
