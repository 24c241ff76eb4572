// The segment and joint callables with the destination equal to the source (the usual set-up),
// where results lie beside the sets the user gave: a user's set never blocks a run and is never
// changed, and a re-run (over results another callable annotated, or where an earlier result is
// no longer given) gives what a fresh run on the same inputs gives.
#include "chain_support.h"
#include "plugin_support.h"
#include "store_support.h"

#include <ostrana_testing/group_contents.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using ostrana_testing::group_contents;
using strings = std::vector<std::string>;

// n poses turning about Z by `phase` + 0.2 k and moving along X; the sample `gap` (when within
// the range) is NaN, as an occluded marker leaves it.
std::vector<float> poses(std::int64_t n, float phase, std::int64_t gap = -1)
{
    // The 16 elements of the 4 by 4 matrix are stored row by row, each as a run of n samples. For
    // n = 6, element (0, 3) at sample 2 is at (4 * 0 + 3) * 6 + 2 = 20.
    std::vector<float> runs(static_cast<std::size_t>(16 * n), 0.0f);
    const auto at = [&runs, n](int r, int c, std::int64_t k) -> float& {
        return runs[static_cast<std::size_t>((4 * r + c) * n + k)];
    };
    for (std::int64_t k = 0; k < n; ++k)
    {
        const float angle = phase + 0.2f * static_cast<float>(k);
        at(0, 0, k) = std::cos(angle);
        at(0, 1, k) = -std::sin(angle);
        at(1, 0, k) = std::sin(angle);
        at(1, 1, k) = std::cos(angle);
        at(2, 2, k) = 1.0f;
        // The position depends on the phase as well as the angle: with phase 1 it is 0, 10, 20 and
        // with phase 0.5 it is 0, 5, 10. Changing the phase therefore changes both rotation and
        // translation.
        at(0, 3, k) = 10.0f * phase * static_cast<float>(k);
        at(3, 3, k) = 1.0f;
        // Comes after the pose is filled in, so that the whole matrix is lost, its constant last
        // row included. The default of -1 matches no sample, as k starts at 0.
        if (k == gap)
            for (int e = 0; e < 16; ++e)
                runs[static_cast<std::size_t>(e * n + k)] = std::numeric_limits<float>::quiet_NaN();
    }
    return runs;
}

std::vector<float> centres(std::int64_t n, float phase)
{
    // Component c at sample k is phase * c * k + c. With phase 1 the first row is 1, 2, 3 and so
    // on, the second 2, 4, 6, so a mix-up of rows or samples changes the values.
    std::vector<float> runs;
    for (int c = 1; c <= 3; ++c)
        for (std::int64_t k = 0; k < n; ++k)
            runs.push_back(phase * static_cast<float>(c * k) + static_cast<float>(c));
    return runs;
}

// The inputs a segment group holds, each given or not.
struct segment_inputs
{
    // The tests name these fields in designated initialisers, which must follow the order of
    // declaration. Reordering the fields breaks those calls.
    std::int64_t n = 6;
    // Feeds the poses, the constants and the mass factor alike, so segments of different phase
    // have different results and one cannot pass for another.
    float phase = 1.0f;
    std::int64_t gap = -1;
    bool pose = true;
    // Without this constant the inertial parameters give the segment no p_COM, but they still give
    // it an I_COM as long as there are poses.
    bool centre_constant = true;
    bool users_centre = false; // a p_COM set given by the user, as the whole centre of mass reads it
};

class InPlaceRuns : public ClassicalMechanicsPlugin
{
protected:
    // Puts (or puts again) the inputs of a segment of "In" into the given store's group, leaving
    // whatever else the group holds.
    static void put_segment(ostrana::data_group trial_group, const std::string& name, const segment_inputs& in)
    {
        // Tests call this a second time to change the inputs after a run. The results of that run
        // must survive the call, since the re-run has to find them.
        ostrana::data_group segment = classical_mechanics_testing::cleared_segment(trial_group, name, in.users_centre);
        if (in.pose)
        {
            ostrana::data_set pose = write_set(segment, "T_SCS", {4, 4, in.n}, poses(in.n, in.phase, in.gap));
            write_scalar(pose, "SampleRate", ostrana::data_type::dt_float32, 100.0f);
            write_scalar(pose, "StartTime", ostrana::data_type::dt_float64, 0.5);
        }
        if (in.users_centre)
        {
            ostrana::data_set centre = write_set(segment, "p_COM", {3, 1, in.n}, centres(in.n, in.phase));
            write_scalar(centre, "SampleRate", ostrana::data_type::dt_float32, 100.0f);
            write_scalar(centre, "MetricType", ostrana::data_type::dt_string, "Position");
            write_scalar(centre, "Origin", ostrana::data_type::dt_string, "Measured");
        }
        // This is the constant in the segment's own frame, an attribute of the group. It is
        // distinct from the set p_COM, which is either a result or the user's own.
        if (in.centre_constant)
            write_floats(segment, "p_COM^SCS", {in.phase, 2.0f, 3.0f});
        // A symmetric 3 by 3 tensor, row by row. It is written whatever the flags say, so only a
        // lack of poses can keep I_COM from being computed.
        write_floats(segment, "I_COM^SCS", {4, 1, 0, 1, 5, 0, 0, 0, in.phase});
        // Phase 1 gives 0.375 and phase 1.5 gives 0.4375. Both are exact in single precision.
        write_scalar(segment, "MassScaleFactor", ostrana::data_type::dt_float32, 0.25f + 0.125f * in.phase);
    }

    void run(const json& configuration)
    {
        const pembrix::status status = evaluate(configuration);
        ASSERT_TRUE(status) << status.message("\n - ");
    }

    // The request of the callable from "In" into "In".
    static json in_place(const std::string& unit, json more = json::object())
    {
        json request {{"callable_unit", "classical-mechanics." + unit}, {"SourceGroup", "In"}, {"DestinationGroup", "In"}};
        // Keys in the extra part replace those set above, so a caller could also redirect the
        // source or the destination.
        request.update(more);
        return request;
    }

    strings warnings_naming(const std::string& text) const
    {
        // The problems add up over a whole test. Callers that loop note the count before a run and
        // drop that many entries from the front afterwards.
        strings out;
        for (const std::string& line : core_problems())
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        return out;
    }

    // A second store with the plug-in's callables run on it: a fresh run to compare with.
    struct fresh_store
    {
        // Must stay declared before the trial, whose initialiser uses it: members are initialised
        // in the order of declaration.
        ostrana::data_store store;
        ostrana::data_group trial = store.root().create_group("Trial");
    };

    static void run_on(fresh_store& fresh, const json& configuration)
    {
        const pembrix::status status = ostrana::callable_builder().evaluate(fresh.trial, configuration);
        ASSERT_TRUE(status) << status.message("\n - ");
    }
};

// ---- A centre of mass the user gave --------------------------------------------------------------

TEST_F(InPlaceRuns, InertialParametersLeaveAUsersCentreAndWriteEveryOtherResult)
{
    // In both variants the run can compute no centre for the segment. With poses it can still
    // compute the inertia tensor, and without them it computes neither, so the user's set is met
    // beside a new result and alone.
    const segment_inputs with_pose {.centre_constant = false, .users_centre = true};
    const segment_inputs without_pose {.pose = false, .centre_constant = false, .users_centre = true};
    for (const segment_inputs& users : {with_pose, without_pose})
    {
        SCOPED_TRACE(users.pose ? "poses but no constant" : "no poses");
        if (trial.exists_group("In"))
            trial.delete_group("In");
        put_segment(trial, "Seg0", {.phase = 1.0f});
        put_segment(trial, "Seg1", {.phase = 1.5f});
        put_segment(trial, "Seg2", users);
        // Taken after the inputs are in place and before the run, so it holds just what the user
        // gave.
        const strings users_centre = group_contents(trial.retrieve_group("In/Segments/Seg2"));
        const std::size_t warned_before = warnings_naming("'Seg2/p_COM'").size();
        run(in_place("inertial-parameters"));

        // As the callable always did: every other result written, the segment's centre skipped.
        // The user's centre is added to the store of the fresh run after that run.
        fresh_store reference;
        put_segment(reference.trial, "Seg0", {.phase = 1.0f});
        put_segment(reference.trial, "Seg1", {.phase = 1.5f});
        // The user's centre is kept away from the reference run and added only afterwards. The
        // reference thus shows what the run writes when no such set is in its way, and any
        // influence of the set on the other results appears as a difference.
        segment_inputs without_centre = users;
        without_centre.users_centre = false;
        put_segment(reference.trial, "Seg2", without_centre);
        run_on(reference, in_place("inertial-parameters"));
        put_segment(reference.trial, "Seg2", users);
        if (users.pose)
        {
            // The inertia tensor the run writes beside the user's centre.
            ostrana::data_group seg2 = reference.trial.retrieve_group("In/Segments/Seg2");
            ostrana::data_group here = trial.retrieve_group("In/Segments/Seg2");
            // Compared on its own first, so that a wrong tensor is reported by its values and not
            // only as a difference in the listing of the group.
            EXPECT_EQ(read_set(seg2, "I_COM"), read_set(here, "I_COM"));
        }
        EXPECT_EQ(group_contents(trial.retrieve_group("In")), group_contents(reference.trial.retrieve_group("In")));
        for (const char* segment : {"Seg0", "Seg1"})
            for (const char* result : {"p_COM", "I_COM"})
                EXPECT_TRUE(trial.exists_set(std::string("In/Segments/") + segment + "/" + result)) << segment << result;

        // The user's centre as it was, and the warnings that say why it was not written.
        strings kept = group_contents(trial.retrieve_group("In/Segments/Seg2"));
        // I_COM is the one result the run may add to this segment. With its lines taken out, the
        // group has to be what it was before the run.
        std::erase_if(kept, [](const std::string& line) { return line.starts_with("/I_COM"); });
        EXPECT_EQ(kept, users_centre);
        strings warned = warnings_naming("'Seg2/p_COM'");
        warned.erase(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(warned_before));
        // Exactly one warning per run is expected. The decision rests on the attribute
        // 'WrittenBy': a set without this callable's mark is kept, while
        // AnEarlierResultAmongTheSourcesSegmentsIsRemovedAsAFreshRunHasNone covers results that an
        // earlier run left.
        EXPECT_EQ(warned,
                  strings {"warning: The set 'Seg2/p_COM' was left as it is although this run gives it no result: it does "
                           "not bear the mark of this callable (the attribute 'WrittenBy' = "
                           "'classical-mechanics.inertial-parameters'), so it may be a user's (remove it if an earlier run "
                           "left it; results of versions of the plug-in before the mark bear none)"});

        // The whole centre of mass then reads every segment's centre.
        run({{"callable_unit", "classical-mechanics.whole-centre-mass"}, {"SourceGroup", "In"}, {"DestinationGroup", "Body"}});
        // Three components of six samples, the default length of a segment.
        std::vector<float> expected(18, 0.0f);
        for (const char* segment : {"Seg0", "Seg1", "Seg2"})
        {
            ostrana::data_group group = trial.retrieve_group(std::string("In/Segments/") + segment);
            float factor = 0.0f;
            group.retrieve_attribute("MassScaleFactor").read(factor);
            const std::vector<float> centre = read_set(group, "p_COM");
            ASSERT_EQ(centre.size(), expected.size()) << segment;
            // The expected value is the plain weighted sum, not divided by the sum of the factors.
            // Here these are 0.375, 0.4375 and 0.375, which add up to 1.1875.
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] += factor * centre[i];
        }
        const std::vector<float> body = read_set(trial.retrieve_group("Body"), "p_COM");
        ASSERT_EQ(body.size(), expected.size());
        // The tolerance grows with the value: for an expected 9 it is 1e-4 * 10 = 1e-3.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(body[i], expected[i], 1e-4f * (1.0f + std::abs(expected[i]))) << i;
        trial.delete_group("Body");
    }
}

TEST_F(InPlaceRuns, AnEarlierResultAmongTheSourcesSegmentsIsRemovedAsAFreshRunHasNone)
{
    struct in_place_case
    {
        std::string unit;
        segment_inputs first;
        segment_inputs spoiled;
        strings removed;
    };
    // Each case takes away one input of Seg1 and lists the results that go with it. Losing the
    // constant costs only the centre, while losing the poses costs the tensor too. In the last
    // case the centre is still given, yet its velocity and acceleration go as well.
    const std::vector<in_place_case> cases {
        {"inertial-parameters", {}, {.centre_constant = false}, {"Seg1/p_COM"}},
        {"inertial-parameters", {}, {.pose = false}, {"Seg1/p_COM", "Seg1/I_COM"}},
        {"body-kinematics", {.users_centre = true}, {.pose = false, .users_centre = true},
         {"Seg1/omega_SCS", "Seg1/alpha_SCS", "Seg1/v_COM", "Seg1/a_COM"}},
    };
    for (const in_place_case& c : cases)
    {
        // The last removed name is part of the label because two cases use the same callable: one
        // ends in p_COM, the other in I_COM.
        SCOPED_TRACE(c.unit + " " + c.removed.back());
        if (trial.exists_group("In"))
            trial.delete_group("In");
        put_segment(trial, "Seg0", c.first);
        put_segment(trial, "Seg1", c.first);
        run(in_place(c.unit));
        put_segment(trial, "Seg1", c.spoiled);
        // Shows that the old results are still there when the second run starts. If changing the
        // inputs had removed them, the comparison below would prove nothing about the run.
        for (const std::string& name : c.removed)
            EXPECT_TRUE(trial.exists_set("In/Segments/" + name));
        const std::size_t warned_before = warnings_naming("which an earlier run left").size();
        run(in_place(c.unit));

        fresh_store fresh;
        // The fresh store sees only the final inputs, with Seg1 spoiled from the start, so it
        // never holds the results that the re-run has to remove.
        put_segment(fresh.trial, "Seg0", c.first);
        put_segment(fresh.trial, "Seg1", c.spoiled);
        run_on(fresh, in_place(c.unit));
        EXPECT_EQ(group_contents(trial.retrieve_group("In")), group_contents(fresh.trial.retrieve_group("In")));
        strings expected;
        // One warning for each removed set, in the order listed in the case, so the order of those
        // names matters.
        for (const std::string& name : c.removed)
            expected.push_back("warning: The set '" + name + "', which an earlier run left, was removed: this run "
                               "gives it no result");
        strings warned = warnings_naming("which an earlier run left");
        warned.erase(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(warned_before));
        EXPECT_EQ(warned, expected);
    }
}

// ---- Results another callable annotated ----------------------------------------------------------

TEST_F(InPlaceRuns, AResultTheGapFillingAnnotatedIsReplacedWholeByARerun)
{
    ostrana::plugin_handle signal;
    // The gap filling belongs to another plug-in, which must be loaded before its callable can be
    // evaluated below.
    ASSERT_TRUE(manager.load(&signal, SIGNAL_PLUGIN));
    struct annotated_case
    {
        json request;
        std::string result;
    };
    // Each request is paired with one of its results, the one that gets annotated. The comparison
    // at the end still covers everything under "In".
    const std::vector<annotated_case> cases {
        {in_place("euler-angles", {{"SegmentsList", {"Seg0", "Seg1"}}, {"Sequence", {2, 0, 1}}, {"IntrinsicRotations", true}}),
         "In/Joints/Seg1Global/EulerAngles"},
        {in_place("rotation-vector", {{"SegmentsList", {"Seg0", "Seg1"}}}), "In/Joints/Seg1Global/RotationVector"},
        {in_place("body-kinematics"), "In/Segments/Seg1/omega_SCS"},
    };
    for (const annotated_case& c : cases)
    {
        SCOPED_TRACE(c.result);
        if (trial.exists_group("In"))
            trial.delete_group("In");
        put_segment(trial, "Seg0", {.users_centre = true});
        // One lost sample with known samples on both sides leaves a gap that can be filled in the
        // result.
        put_segment(trial, "Seg1", {.n = 8, .gap = 3, .users_centre = true});
        run(c.request);
        run({{"callable_unit", "zandok.signal.apply-set-fill-gap"}, {"SourceSets", {c.result}}, {"MaxGapLength", 4}});
        // Makes sure that the filling did annotate the result. Otherwise the re-run would have
        // nothing foreign to replace and the test would pass for the wrong reason.
        ASSERT_TRUE(trial.retrieve_set(c.result).exists_attribute("FillGapType"));

        // New poses, a new sample count, and a source without a start time.
        const segment_inputs changed {.n = 7, .phase = 0.5f, .gap = 2, .users_centre = true};
        // Every property that could linger is changed: 7 samples instead of 8, the gap at 2
        // instead of 3 and another phase.
        put_segment(trial, "Seg1", changed);
        // The first result was made from poses with a start time of 0.5. The re-run must not keep
        // that value now that the source has none.
        trial.retrieve_set("In/Segments/Seg1/T_SCS").delete_attribute("StartTime");
        run(c.request);

        fresh_store fresh;
        put_segment(fresh.trial, "Seg0", {.users_centre = true});
        put_segment(fresh.trial, "Seg1", changed);
        // The same deletion is needed in the fresh store, since put_segment writes a start time
        // with the poses. Without it the two runs would have different inputs.
        fresh.trial.retrieve_set("In/Segments/Seg1/T_SCS").delete_attribute("StartTime");
        run_on(fresh, c.request);
        EXPECT_EQ(group_contents(trial.retrieve_group("In")), group_contents(fresh.trial.retrieve_group("In")));
    }
}

TEST_F(InPlaceRuns, AListedSegmentThatLostItsPosesLosesItsJoint)
{
    const json request = in_place("euler-angles", {{"SegmentsList", {"Seg0", "Seg1"}}, {"Sequence", {0, 1, 2}},
                                                   {"IntrinsicRotations", false}, {"Degrees", true}});
    put_segment(trial, "Seg0", {});
    put_segment(trial, "Seg1", {});
    run(request);
    // The segment stays in the list of the request and its group still exists, but it has no
    // poses. The run is expected to succeed all the same.
    put_segment(trial, "Seg1", {.pose = false});
    run(request);

    fresh_store fresh;
    put_segment(fresh.trial, "Seg0", {});
    put_segment(fresh.trial, "Seg1", {.pose = false});
    run_on(fresh, request);
    EXPECT_EQ(group_contents(trial.retrieve_group("In")), group_contents(fresh.trial.retrieve_group("In")));
    // The comparison above would also hold if both runs left an empty joint group, so its absence
    // is checked separately.
    EXPECT_FALSE(trial.exists_group("In/Joints/Seg1Global"));
}

} // namespace
