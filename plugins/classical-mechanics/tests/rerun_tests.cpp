// The segment and joint callables run again into a destination that holds an earlier run's
// results: each re-run is compared, set by set and attribute by attribute, with a fresh run on the
// same inputs, or, when a set of another kind holds a result's name, is refused before it changes
// anything.
#include "plugin_support.h"
#include "store_support.h"

#include <ostrana_testing/group_contents.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using ostrana_testing::group_contents;
using strings = std::vector<std::string>;

// n poses turning about X by `phase` + 0.1 k and moving by (k, 2 k, 3 k) phase.
std::vector<float> poses(std::int64_t n, float phase)
{
    // Starting from zeros covers the elements that are not set below: the rest of row 0 and column
    // 0, and the first three entries of the last row.
    std::vector<float> runs(static_cast<std::size_t>(16 * n), 0.0f);
    // Each matrix element is a run of n samples and the elements follow row by row. With n = 4,
    // row 1 and column 2 is element 6, so its samples start at 24.
    const auto at = [&runs, n](int r, int c, std::int64_t k) -> float& {
        return runs[static_cast<std::size_t>((4 * r + c) * n + k)];
    };
    for (std::int64_t k = 0; k < n; ++k)
    {
        // The rotation advances by 0.1 from one sample to the next and the phase shifts its start,
        // so segments with different phases have different poses: phase 1.5 gives 1.7 at k = 2.
        const float angle = phase + 0.1f * static_cast<float>(k);
        at(0, 0, k) = 1.0f;
        at(1, 1, k) = std::cos(angle);
        at(1, 2, k) = -std::sin(angle);
        at(2, 1, k) = std::sin(angle);
        at(2, 2, k) = std::cos(angle);
        // For phase 1.5 and k = 2 the translation is (3, 6, 9).
        for (int r = 0; r < 3; ++r)
            at(r, 3, k) = static_cast<float>((r + 1) * k) * phase;
        at(3, 3, k) = 1.0f;
    }
    return runs;
}

// n centres of mass: x run, y run, z run.
std::vector<float> centres(std::int64_t n, float phase)
{
    std::vector<float> runs;
    // The position is quadratic in k, so its second derivative is not zero and a stale or missing
    // acceleration can be told apart. For phase 1, component 3 at k = 2 is 12 + 3 = 15.
    for (int c = 1; c <= 3; ++c)
        for (std::int64_t k = 0; k < n; ++k)
            runs.push_back(phase * static_cast<float>(c * k * k) + static_cast<float>(c));
    return runs;
}

// Where a callable writes one segment's results, below the destination group.
struct callable_case
{
    std::string name;
    // Builds the configuration for a given destination, so the same callable can be run into "Out"
    // and into "Fresh" with nothing else changed.
    std::function<json(const std::string& destination)> request;
    std::string results_below;              // the destination's child group that holds them
    strings results;                        // named below that group, in the order written
    std::vector<std::int64_t> rows_columns; // of each result, in pairs
};

// Gives the tests a small set of inputs that can be rebuilt, a run that must succeed, and the
// comparison they rest on: what a re-run leaves in "Out" must equal what the same callable writes
// into the new group "Fresh". The tests differ in what they change between the first run and the
// second. Store and logs live as long as one test, so loops inside a test reset the groups
// themselves and count warnings from a noted position.
class Reruns : public ClassicalMechanicsPlugin
{
protected:
    // A segment of the source group "In" with poses, a centre of mass (with their time
    // attributes), the inertial constants and a mass factor.
    void add_segment(const std::string& name, std::int64_t n, float phase, bool start_time = true)
    {
        // An earlier segment of this name is dropped whole, so a call with another sample count or
        // without a start time leaves nothing of the old one behind.
        if (trial.exists_group("In/Segments/" + name))
            trial.delete_group("In/Segments/" + name);
        ostrana::data_group segment = trial.create_group("In/Segments/" + name);
        ostrana::data_set pose = write_set(segment, "T_SCS", {4, 4, n}, poses(n, phase));
        // The rates and start times scale with the phase and differ between the two sets. Phase
        // 1.5 gives the poses 300 and 0.75 and the centre 150 and 0.375, so an attribute kept from
        // an earlier run or taken from the wrong source shows. The rates also differ in type,
        // float64 and float32.
        write_scalar(pose, "SampleRate", ostrana::data_type::dt_float64, 200.0 * phase);
        ostrana::data_set position = write_set(segment, "p_COM", {3, 1, n}, centres(n, phase));
        write_scalar(position, "SampleRate", ostrana::data_type::dt_float32, 100.0f * phase);
        if (start_time)
        {
            write_scalar(pose, "StartTime", ostrana::data_type::dt_float64, 0.5 * phase);
            write_scalar(position, "StartTime", ostrana::data_type::dt_float64, 0.25 * phase);
        }
        write_floats(segment, "p_COM^SCS", {phase, 2.0f, 3.0f});
        write_floats(segment, "I_COM^SCS", {4, 1, 0, 1, 5, 0, 0, 0, phase});
        write_scalar(segment, "MassScaleFactor", ostrana::data_type::dt_float32, 0.5f);
    }

    // The inputs of a first run: two segments of 4 samples.
    void first_inputs()
    {
        // Results and set-aside data go along with the inputs, so each pass of a loop starts from
        // a store in which nothing has been run.
        for (const char* group : {"In", "Out", "Fresh", "Elsewhere"})
            if (trial.exists_group(group))
                trial.delete_group(group);
        add_segment("Shank", 4, 1.0f);
        add_segment("Thigh", 4, 1.5f);
    }

    // Used where the run has to succeed. The assertion ends just this function: after a failure
    // the calling test goes on and its later expectations may fail as a consequence.
    void run(const json& configuration)
    {
        const pembrix::status status = evaluate(configuration);
        ASSERT_TRUE(status) << status.message("\n - ");
    }

    // Runs the callable again into "Out", then on the same inputs into the new group "Fresh":
    // both must hold the same.
    void expect_rerun_as_fresh(const callable_case& c)
    {
        // "Out" is run without being cleared, which is the point of the comparison, while "Fresh"
        // is deleted first because a previous call may have filled it. The inputs must not change
        // between the two runs.
        run(c.request("Out"));
        if (trial.exists_group("Fresh"))
            trial.delete_group("Fresh");
        run(c.request("Fresh"));
        EXPECT_EQ(group_contents(trial.retrieve_group("Out")), group_contents(trial.retrieve_group("Fresh")));
    }

    // The warnings of the runs so far that name a set an earlier run left.
    strings earlier_sets_warned() const
    {
        // The two texts searched for are that of a removed result and that of a set left in place.
        // Other warnings are passed over, so a test that must exclude those has to look at
        // core_problems itself.
        strings out;
        for (const std::string& line : core_problems())
            if (line.find("which an earlier run left") != std::string::npos ||
                line.find("was left as it is") != std::string::npos)
                out.push_back(line);
        return out;
    }

    // The sets and attributes of the store: what a refused run must leave as it was (the groups
    // a run makes on the way stay, as after any failed run).
    strings written_contents()
    {
        strings lines = group_contents(store.root());
        // Group lines end with a slash in this listing, which is how they are told from the lines
        // of sets and attributes.
        std::erase_if(lines, [](const std::string& line) { return line.ends_with('/'); });
        return lines;
    }

    // The run into "Out" fails with those messages and writes nothing.
    void expect_refused(const callable_case& c, const strings& messages)
    {
        // Taken over the whole store, so a change to the sources would be noticed as well as one
        // to the destination.
        const strings before = written_contents();
        const json request = c.request("Out");
        const pembrix::status status = evaluate(request);
        EXPECT_EQ(status.value(), 32);
        // The heading carries the version the host assumes when a callable declares none. This
        // helper therefore suits callables without a version; one that declares 2.0.0 would have
        // another heading.
        strings expected {"Failure(s) when evaluating callable '" + request["callable_unit"].get<std::string>() + "@0.0.0':"};
        expected.insert(expected.end(), messages.begin(), messages.end());
        EXPECT_EQ(status.contextual_messages(), expected);
        EXPECT_EQ(written_contents(), before);
    }

    // Tests pick entries by position, with 0 for Euler angles and 1 for the rotation vector, and
    // branch on the name "body kinematics" and on "Joints" as the child group. Reordering or
    // renaming entries changes what those tests cover. The paths name the Thigh's results, since
    // the Thigh is the segment that the tests alter.
    static std::vector<callable_case> segment_callables()
    {
        return {
            {"euler angles",
             [](const std::string& destination) {
                 // No reference segment is given, so the joint is formed against the global frame
                 // and its group is called ThighGlobal.
                 return json {{"callable_unit", "classical-mechanics.euler-angles"}, {"SourceGroup", "In"},
                              {"DestinationGroup", destination}, {"SegmentsList", {"Shank", "Thigh"}},
                              {"Sequence", {0, 1, 2}}, {"IntrinsicRotations", true}};
             },
             "Joints", {"ThighGlobal/EulerAngles"}, {3, 1}},
            {"rotation vector",
             [](const std::string& destination) {
                 return json {{"callable_unit", "classical-mechanics.rotation-vector"}, {"SourceGroup", "In"},
                              {"DestinationGroup", destination}, {"SegmentsList", {"Shank", "Thigh"}}};
             },
             "Joints", {"ThighGlobal/RotationVector"}, {3, 1}},
            {"body kinematics",
             [](const std::string& destination) {
                 return json {{"callable_unit", "classical-mechanics.body-kinematics"}, {"SourceGroup", "In"},
                              {"DestinationGroup", destination}};
             },
             "Segments", {"Thigh/omega_SCS", "Thigh/alpha_SCS", "Thigh/v_COM", "Thigh/a_COM"}, {3, 1, 3, 1, 3, 1, 3, 1}},
            {"inertial parameters",
             [](const std::string& destination) {
                 return json {{"callable_unit", "classical-mechanics.inertial-parameters"}, {"SourceGroup", "In"},
                              {"DestinationGroup", destination}};
             },
             "Segments", {"Thigh/p_COM", "Thigh/I_COM"}, {3, 1, 3, 3}},
        };
    }

    static callable_case whole_centre()
    {
        // The child group is empty because the result is written straight into the destination. It
        // is kept out of the list above since it has no results for a single segment, and the
        // tests that cover it append it.
        return {"whole centre of mass",
                [](const std::string& destination) {
                    return json {{"callable_unit", "classical-mechanics.whole-centre-mass"}, {"SourceGroup", "In"},
                                 {"DestinationGroup", destination}};
                },
                "", {"p_COM"}, {3, 1}};
    }

    // The path of result k below "Out".
    static std::string result_path(const callable_case& c, std::size_t k)
    {
        // For Euler angles this gives "Joints/ThighGlobal/EulerAngles"; with an empty child group
        // the slash has to be left out too, giving "p_COM".
        return (c.results_below.empty() ? "" : c.results_below + "/") + c.results[k];
    }
};

// ---- Attributes --------------------------------------------------------------------------------

TEST_F(Reruns, ARerunGivesItsResultsTheAttributesAFreshRunGives)
{
    std::vector<callable_case> callables = segment_callables();
    callables.push_back(whole_centre());
    for (const callable_case& c : callables)
    {
        SCOPED_TRACE(c.name);
        first_inputs();
        // Leaves results of 4 samples with the first rates and start times; what follows rewrites
        // them in three rounds, without clearing "Out" in between.
        run(c.request("Out"));

        // Other samples, rates and start times.
        add_segment("Shank", 6, 2.0f);
        // The sample count changes from 4 to 6, so the old sets cannot just be overwritten in
        // place with their former shape. The Thigh's pose rate goes from 300 to 100 and its start
        // time from 0.75 to 0.25.
        add_segment("Thigh", 6, 0.5f);
        expect_rerun_as_fresh(c);

        // Sources without a start time: the start time an earlier run gave a set goes.
        add_segment("Thigh", 6, 1.25f, false);
        expect_rerun_as_fresh(c);
        // The Shank still has a start time in this round, so the whole centre of mass is left to
        // the comparison with the fresh run. The other callables' results for the Thigh have no
        // source for one any more.
        if (c.name != "whole centre of mass")
        {
            EXPECT_FALSE(trial.retrieve_set("Out/" + result_path(c, 0)).exists_attribute("StartTime"));
        }

        // Attributes another callable put on a result (as the signal plug-in's gap filling does).
        add_segment("Thigh", 6, 1.5f);
        for (std::size_t k = 0; k < c.results.size(); ++k)
        {
            // These sets bear the callable's mark from the runs above, so they count as its own
            // and the added attributes must go: the fresh run has none of them.
            ostrana::data_set set = trial.retrieve_set("Out/" + result_path(c, k));
            write_scalar(set, "Comment", ostrana::data_type::dt_int32, 7);
            write_scalar(set, "FillGapType", ostrana::data_type::dt_string, "LinearInterpolation");
        }
        expect_rerun_as_fresh(c);
    }
    // Replacing its own results is the ordinary case and must be silent, over the three rounds of
    // each callable.
    EXPECT_EQ(earlier_sets_warned(), strings {});
}

// ---- Results of segments skipped --------------------------------------------------------------

TEST_F(Reruns, AResultThatThisRunDoesNotGiveIsRemovedAsAFreshRunHasNone)
{
    struct unusable
    {
        std::string what;
        // Receives the Thigh's source group. The last entry ignores it and deletes the group
        // through its parent, as a group is not asked to delete itself.
        std::function<void(ostrana::data_group&)> spoil;
        bool listed_only; // only callables given a list of segments still look for it
    };
    const std::vector<unusable> spoils {
        {"poses of another shape", [](ostrana::data_group& s) { s.delete_set("T_SCS"); write_set(s, "T_SCS", {3, 3, 4}, std::vector<float>(36, 0.0f)); }, false},
        {"poses of rank 2", [](ostrana::data_group& s) { s.delete_set("T_SCS"); write_set(s, "T_SCS", {4, 4}, std::vector<float>(16, 0.0f)); }, false},
        {"no poses", [](ostrana::data_group& s) { s.delete_set("T_SCS"); }, false},
        {"the segment removed", [this](ostrana::data_group&) { trial.delete_group("In/Segments/Thigh"); }, true},
    };
    for (const callable_case& c : segment_callables())
        for (const unusable& u : spoils)
        {
            if (u.listed_only && c.results_below != "Joints")
                continue;
            SCOPED_TRACE(c.name + ", " + u.what);
            // Each combination begins with a complete first run, so there is a Thigh result to
            // remove. The Shank then gets 5 samples in place of 4, which makes the second run do
            // real work beside the removal.
            first_inputs();
            run(c.request("Out"));
            add_segment("Shank", 5, 2.0f);
            ostrana::data_group thigh = trial.retrieve_group("In/Segments/Thigh");
            u.spoil(thigh);
            // The log keeps growing over the combinations of this test, so the number of warnings
            // so far is noted and those before it are cut off below.
            const std::size_t warned_before = earlier_sets_warned().size();
            expect_rerun_as_fresh(c);
            strings warned;
            // One warning is due for each result, in the order they are written: body kinematics
            // gives four, from 'Thigh/omega_SCS' to 'Thigh/a_COM'. The fresh run finds nothing to
            // remove and adds none, which is why the two runs can be counted together.
            for (const std::string& result : c.results)
                warned.push_back("warning: The set '" + result + "', which an earlier run left, was removed: this run "
                                 "gives it no result");
            strings now = earlier_sets_warned();
            now.erase(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(warned_before));
            EXPECT_EQ(now, warned);
        }

    // The centre of mass given up alone, and its derivatives.
    for (const callable_case& c : segment_callables())
    {
        if (c.results_below == "Joints")
            continue;
        SCOPED_TRACE(c.name + ", no centre of mass");
        first_inputs();
        run(c.request("Out"));
        ostrana::data_group thigh = trial.retrieve_group("In/Segments/Thigh");
        // The two callables take the centre from different inputs: body kinematics from the set
        // p_COM, inertial parameters from the attribute p_COM^SCS. The poses stay usable in both
        // cases.
        if (c.name == "body kinematics")
            thigh.delete_set("p_COM");
        else
            thigh.delete_attribute("p_COM^SCS");
        expect_rerun_as_fresh(c);
        EXPECT_FALSE(trial.exists_set("Out/Segments/Thigh/" + std::string(c.name == "body kinematics" ? "a_COM" : "p_COM")));
        // Result 1 is alpha_SCS or I_COM, which does not need the missing centre. Losing one input
        // must not take away the results that can still be given.
        EXPECT_TRUE(trial.exists_set("Out/" + result_path(c, 1)));
    }
}

TEST_F(Reruns, AJointRelativeToAReferenceThatIsGoneIsRemovedWithItsGroup)
{
    // Taken by value because the request is replaced below.
    for (callable_case c : segment_callables())
    {
        if (c.results_below != "Joints")
            continue;
        SCOPED_TRACE(c.name);
        // The original is copied out first and captured by value. Calling c.request from inside
        // its own replacement would recurse without end.
        const auto plain = c.request;
        c.request = [plain](const std::string& destination) {
            json request = plain(destination);
            // With the Shank as reference the run gives two joints, ThighShank and ThighGlobal, so
            // one can lose its input while the other keeps it.
            request["SegmentsList"] = {"Thigh"};
            request["SegmentReference"] = "Shank";
            return request;
        };
        first_inputs();
        run(c.request("Out"));
        EXPECT_TRUE(trial.exists_group("Out/Joints/ThighShank"));
        // The Shank's group stays and just its poses go, which is enough to make the reference
        // unusable.
        trial.retrieve_group("In/Segments/Shank").delete_set("T_SCS");
        expect_rerun_as_fresh(c);
        // The removed result was the last set in its group, so the group goes with it. ThighGlobal
        // needs the Thigh's poses alone and is written again.
        EXPECT_FALSE(trial.exists_group("Out/Joints/ThighShank"));
        EXPECT_TRUE(trial.exists_group("Out/Joints/ThighGlobal"));
    }
}

TEST_F(Reruns, AJointGroupHoldingMoreThanTheResultStays)
{
    const callable_case c = segment_callables()[0]; // Euler angles
    first_inputs();
    run(c.request("Out"));
    ostrana::data_group joint = trial.retrieve_group("Out/Joints/ThighGlobal");
    // A second set in the joint's group, standing for what another callable or a user keeps there.
    write_set(joint, "Power", {1, 1, 4}, std::vector<float>(4, 1.0f));
    trial.retrieve_group("In/Segments/Thigh").delete_set("T_SCS");
    run(c.request("Out"));
    // The result without input is removed, but the group holds something else and so is kept
    // together with its attributes; deleting it as in the test above would take "Power" along.
    EXPECT_FALSE(joint.exists_set("EulerAngles"));
    EXPECT_EQ(joint.list_set_children_name(), strings {"Power"});
    EXPECT_TRUE(joint.exists_attribute("DeviceType"));
}

TEST_F(Reruns, ASetOfAnotherKindWhereThisRunGivesNothingIsLeftWithAWarning)
{
    const callable_case c = segment_callables()[1]; // rotation vector
    first_inputs();
    ostrana::data_group out = trial.create_group("Out");
    // Placed before this callable has run at all and without its mark. The type is float64 where
    // the callable's own result would be float32, so it is plainly not an earlier result.
    ostrana::data_set intruder =
        out.create_set("Joints/ThighGlobal/RotationVector", ostrana::data_shape({3, 1, 4}), ostrana::data_type::dt_float64);
    ASSERT_TRUE(intruder);
    // Without poses the callable has nothing to write at this name, so the question is whether it
    // removes the set, not whether it replaces it.
    trial.retrieve_group("In/Segments/Thigh").delete_set("T_SCS");
    run(c.request("Out"));
    EXPECT_TRUE(out.exists_set("Joints/ThighGlobal/RotationVector"));
    // The full list is compared: the set is reported once, and the Shank, which is handled
    // normally, adds nothing.
    EXPECT_EQ(earlier_sets_warned(),
              strings {"warning: The set 'ThighGlobal/RotationVector' was left as it is although this run gives it no "
                       "result: it does not bear the mark of this callable (the attribute 'WrittenBy' = "
                       "'classical-mechanics.rotation-vector'), so it may be a user's (remove it if an earlier run left "
                       "it; results of versions of the plug-in before the mark bear none)"});
}

// ---- Sets this callable did not write, at a result's name ---------------------------------------

TEST_F(Reruns, WhatThisCallableDidNotWriteIsLeftWhereAResultGoesAndOnceMarkedReplacedWhole)
{
    using put_function = std::function<void(ostrana::data_group&, const std::string&, const std::vector<std::int64_t>&)>;
    // Something placed at a result's path before the first run. The flag tells whether it can be
    // given the mark and then be replaced; a group at that path cannot, so its case ends after the
    // first half of the test.
    struct intruder
    {
        std::string what;
        put_function put;
        bool is_set;
    };
    // Makes a writer for a set of the given element type and fills it with ones from a double
    // buffer, the count being taken from the shape. The type is captured by value because the
    // returned function outlives this call.
    const auto typed = [](ostrana::data_type type) {
        return [type](ostrana::data_group& out, const std::string& path, const std::vector<std::int64_t>& dimensions) {
            ostrana::data_set set = out.create_set(path, ostrana::data_shape(dimensions), type);
            ASSERT_TRUE(set);
            std::vector<double> values(static_cast<std::size_t>(set.shape(false).num_elements()), 1.0);
            ASSERT_TRUE(set.select(set.shape(false), false).write(values.data()));
        };
    };
    // The values rise by 0.25, so a partial overwrite can be seen: dimensions (3, 1, 4) give 12
    // values from 0 to 2.75.
    const auto values_of = [](const std::vector<std::int64_t>& d) {
        std::vector<float> values(static_cast<std::size_t>(d[0] * d[1] * d[2]));
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = 0.25f * static_cast<float>(i);
        return values;
    };
    // The entries approach the real result step by step: another type, a set that refers to data
    // elsewhere, another shape, then float32 in the right shape, and at last the same with
    // attributes a result has. The last two can be told from a result by the missing mark alone,
    // so a test of type or shape would overwrite them.
    const std::vector<intruder> intruders {
        {"int8", typed(ostrana::dt_int8), true},
        {"uint8", typed(ostrana::dt_uint8), true},
        {"float64", typed(ostrana::dt_float64), true},
        {"references", [this, values_of](ostrana::data_group& out, const std::string& path, const std::vector<std::int64_t>& dimensions) {
             // The values live in "Elsewhere" and the set in the destination selects them. Writing
             // through it would change data outside the destination; first_inputs deletes the
             // group before the next round.
             ostrana::data_set target = write_set(trial.create_group("Elsewhere"), "Values", dimensions, values_of(dimensions));
             ASSERT_TRUE(out.create_set(path, target.select(target.shape(false), false)));
         },
         true},
        {"other rows", [](ostrana::data_group& out, const std::string& path, const std::vector<std::int64_t>& dimensions) {
             write_set(out, path, {dimensions[0] + 1, dimensions[1], dimensions[2]}, {});
         },
         true},
        {"float32 of the result's layout, with an attribute of its own",
         [values_of](ostrana::data_group& out, const std::string& path, const std::vector<std::int64_t>& dimensions) {
             write_scalar(write_set(out, path, dimensions, values_of(dimensions)), "Origin", ostrana::data_type::dt_string, "Measured");
         },
         true},
        {"float32 with the attributes a result has",
         [values_of](ostrana::data_group& out, const std::string& path, const std::vector<std::int64_t>& dimensions) {
             // The closest imitation: same type, shape and usual attributes, but no 'WrittenBy'.
             // It must be left alone like the others.
             ostrana::data_set set = write_set(out, path, dimensions, values_of(dimensions));
             write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, 200.0);
             write_scalar(set, "MetricType", ostrana::data_type::dt_string, "Position");
         },
         true},
        {"a group", [](ostrana::data_group& out, const std::string& path, const std::vector<std::int64_t>&) {
             // The inner group gives the intruder content of its own, so losing a child would be
             // noticed as well as losing the group.
             ASSERT_TRUE(out.create_group(path + "/Inner"));
         },
         false},
    };
    std::vector<callable_case> callables = segment_callables();
    callables.push_back(whole_centre());
    for (const callable_case& c : callables)
        for (const intruder& i : intruders)
            for (std::size_t k = 0; k < c.results.size(); ++k)
            {
                SCOPED_TRACE(c.name + ", " + i.what + ", " + c.results[k]);
                // Results, kinds of intruder and callables are combined, and each combination
                // starts from an empty destination with one intruder in it.
                first_inputs();
                ostrana::data_group out = trial.create_group("Out");
                // Rows and columns are stored in pairs, and the 4 is the sample count of
                // first_inputs. For I_COM, result 1 of inertial parameters, this gives (3, 3, 4).
                const std::vector<std::int64_t> dimensions {c.rows_columns[2 * k], c.rows_columns[2 * k + 1], 4};
                const std::string path = result_path(c, k);
                i.put(out, path, dimensions);
                // Picks the lines that begin with the intruder's path, which takes in its
                // attributes and children too. The group is read anew at each call, so the same
                // function serves before and after the run.
                const auto lines_of_intruder = [&out, &path] {
                    strings lines = group_contents(out);
                    std::erase_if(lines, [&path](const std::string& line) { return !line.starts_with("/" + path); });
                    return lines;
                };
                const strings before = lines_of_intruder();
                // If the filter matched nothing, the comparison after the run would hold between
                // two empty lists and prove nothing.
                ASSERT_FALSE(before.empty());
                const std::size_t warned_before = earlier_sets_warned().size();
                // The run has to succeed although one result finds its place taken: this is a
                // warning, not a failure.
                run(c.request("Out"));
                EXPECT_EQ(lines_of_intruder(), before);
                const strings warned = earlier_sets_warned();
                // Exactly one warning more than before: the blocked result is reported once and
                // the others cause none. This also makes sure that back() has an element to
                // return.
                ASSERT_EQ(warned.size(), warned_before + 1);
                EXPECT_NE(warned.back().find("'" + c.results[k] + "' was left as it is"), std::string::npos) << warned.back();
                // The results are handled one by one, so the others must have been written, and
                // with the mark that lets the next run recognise them as its own.
                for (std::size_t j = 0; j < c.results.size(); ++j)
                    if (j != k)
                    {
                        EXPECT_TRUE(trial.retrieve_set("Out/" + result_path(c, j)).exists_attribute("WrittenBy"))
                            << c.results[j];
                    }

                // A set bearing the mark of the callable is its own: a re-run replaces it whole.
                if (!i.is_set)
                    continue;
                // The mark is the callable's identifier, taken from its own configuration. Nothing
                // else about the set changes, so it is the mark alone that turns a set to be left
                // into one to be replaced.
                write_scalar(out.retrieve_set(path), "WrittenBy", ostrana::data_type::dt_string,
                             c.request("Out")["callable_unit"].get<std::string>());
                // Equality with the fresh run means that the type, shape, values and attributes of
                // the intruder are gone: the float64 set becomes float32 and "Origin" disappears.
                expect_rerun_as_fresh(c);
            }
}

// ---- Whole centre of mass ---------------------------------------------------------------------

TEST_F(Reruns, AWeightedSegmentWhoseCentreCannotBeUsedRefusesTheRun)
{
    // add_segment gives the Thigh a MassScaleFactor, so it has a share in the whole centre.
    // Leaving it out would give a plausible but wrong centre, hence a refusal and not a skipped
    // segment.
    first_inputs();
    ostrana::data_group thigh = trial.retrieve_group("In/Segments/Thigh");
    thigh.delete_set("p_COM");
    // The rank and the sample count are as they should be; just the 9 rows are wrong, with 36
    // values for 9 x 1 x 4.
    write_set(thigh, "p_COM", {9, 1, 4}, std::vector<float>(36, 1.0f));
    expect_refused(whole_centre(), {"Wrong shape for the dataset 'Thigh/p_COM'",
                                    "The 'p_COM' dataset of group 'Thigh', which has a 'MassScaleFactor', is not (3, 1, N)"});
    EXPECT_FALSE(trial.exists_set("Out/p_COM"));
}

TEST_F(Reruns, ARunWithoutAnySampleRemovesAnEarlierCentre)
{
    const callable_case c = whole_centre();
    first_inputs();
    // Leaves a marked centre of 4 samples, the one that the second run has to take away.
    run(c.request("Out"));
    for (const char* segment : {"Shank", "Thigh"})
    {
        ostrana::data_group group = trial.retrieve_group(std::string("In/Segments/") + segment);
        group.delete_set("p_COM");
        // The shape (3, 1, 0) is a valid one with zero samples, so the run is not refused as it is
        // for a wrong row count; it succeeds with nothing to write.
        write_set(group, "p_COM", {3, 1, 0}, {});
    }
    // A fresh run writes nothing; nor does a re-run leave the earlier centre as its own.
    expect_rerun_as_fresh(c);
    // Equality with the fresh group would also hold if both kept something, so the emptiness is
    // checked on its own.
    EXPECT_EQ(group_contents(trial.retrieve_group("Out")), strings {});
}

} // namespace
