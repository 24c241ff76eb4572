// Sets that the segment and joint callables did not write, where their results go: a user's set
// (of any result name, with attributes of its own, in the source or the destination), a result of
// a version of the plug-in that did not mark its results, a set of fixed extents. None is ever
// changed by a first run or a re-run; a run goes on without the result it would have written
// there, and says so. An earlier result of the callable itself, which bears its mark, is replaced
// or removed; on an engine that cannot remove, such a result where the run gives none refuses the
// run, before anything is written.
#include "chain_support.h"
#include "plugin_support.h"

#include <ostrana_testing/group_contents.h>

#include <gtest/gtest.h>

#include <hdf5.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace classical_mechanics_testing;
using nlohmann::json;
using ostrana_testing::group_contents;
using strings = std::vector<std::string>;

constexpr const char* mark = "WrittenBy";

// A user's float32 set of (rows, columns, n) values with attributes of its own, one of them the
// "MetricType" a result of that name would have.
void put_users_set(ostrana::data_group trial, const std::string& path, std::int64_t rows, std::int64_t columns,
                   std::int64_t n, float seed)
{
    std::vector<float> values(static_cast<std::size_t>(rows * columns * n));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = seed + 0.5f * static_cast<float>(i);
    ostrana::data_set set = write_set(trial, path, {rows, columns, n}, values);
    write_scalar(set, "Origin", ostrana::data_type::dt_string, "Measured");
    write_scalar(set, "SampleRate", ostrana::data_type::dt_float32, 100.0f);
    write_scalar(set, "MetricType", ostrana::data_type::dt_string, "Position");
    write_scalar(set, "Comment", ostrana::data_type::dt_int32, 7);
}

// An engine whose newest group table is the third, as an earlier host's: nothing can be removed.
void* engine_without_removal(ostrana::engine_api_id id)
{
    return id == ostrana::engine_api_id::data_group_v4 ? nullptr : ostrana::engine_call(id);
}

class UsersSets : public ClassicalMechanicsPlugin
{
protected:
    void reset()
    {
        for (const char* group : {"In", "Out", "Fresh"})
            if (trial.exists_group(group))
                trial.delete_group(group);
    }

    // The warnings of the runs so far that say a set was left as it is, from the index on.
    strings left_warnings(std::size_t from = 0) const
    {
        strings out;
        for (const std::string& line : core_problems())
            if (line.find("was left as it is") != std::string::npos)
                out.push_back(line);
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(from, out.size())));
        return out;
    }

    static bool names(const strings& warnings, const std::string& shown)
    {
        return std::any_of(warnings.begin(), warnings.end(),
                           [&shown](const std::string& line) { return line.find("'" + shown + "'") != std::string::npos; });
    }

    // Every line that describes one of the sets, in order.
    strings lines_of(const strings& paths)
    {
        const strings contents = group_contents(trial);
        strings out;
        for (const std::string& path : paths)
        {
            const strings lines = set_lines(contents, path);
            EXPECT_FALSE(lines.empty()) << path;
            out.insert(out.end(), lines.begin(), lines.end());
        }
        return out;
    }

    static void expect_succeeded(const strings& outcomes)
    {
        for (const std::string& outcome : outcomes)
            EXPECT_TRUE(outcome.ends_with(": 0")) << outcome;
    }
};

// ---- A user's set, of every result name ---------------------------------------------------------

TEST_F(UsersSets, AUsersSetWhereAResultGoesIsNeverChangedByAFirstRunOrARerun)
{
    // S0 and S1 give every result; S2 gives no centre of mass (no constants), S3 nothing (no poses).
    const auto put_inputs = [this](bool in_place, float shift) {
        put_chain_segment(trial, "S0", {.phase = 1.0f + shift, .users_centre = !in_place});
        put_chain_segment(trial, "S1", {.phase = 1.25f + shift, .users_centre = !in_place});
        put_chain_segment(trial, "S2", {.phase = 1.5f + shift, .centre_constant = false, .inertia_constant = false,
                                        .users_centre = !in_place});
        put_chain_segment(trial, "S3", {.phase = 1.75f + shift, .pose = false, .users_centre = !in_place});
    };
    struct result_name
    {
        std::string below; // the destination's child group that holds it
        std::string name;
        std::int64_t rows;
        std::int64_t columns;
    };
    std::vector<result_name> results {{"", "p_COM", 3, 1}};
    for (const char* segment : {"S1", "S2", "S3"})
    {
        results.push_back({"Segments", std::string(segment) + "/p_COM", 3, 1});
        results.push_back({"Segments", std::string(segment) + "/I_COM", 3, 3});
        for (const char* name : {"omega_SCS", "alpha_SCS", "v_COM", "a_COM"})
            results.push_back({"Segments", std::string(segment) + "/" + name, 3, 1});
    }
    for (const char* joint : {"S1S0", "S3S0"})
        for (const char* name : {"EulerAngles", "RotationVector"})
            results.push_back({"Joints", std::string(joint) + "/" + name, 3, 1});

    for (const std::string destination : {"In", "Out"})
    {
        SCOPED_TRACE(destination);
        const bool in_place = destination == "In";
        reset();
        put_inputs(in_place, 0.0f);
        strings users;  // below the trial group
        strings shown;  // as the warnings name those of the destination
        float seed = 1.0f;
        for (const result_name& r : results)
        {
            const std::string below = r.below.empty() ? "" : r.below + "/";
            users.push_back(destination + "/" + below + r.name);
            shown.push_back(r.name);
            // With another destination, the source holds them too (its measured centres aside).
            if (!in_place && !(r.below == "Segments" && r.name.ends_with("/p_COM")))
                users.push_back("In/" + below + r.name);
        }
        for (const std::string& path : users)
        {
            const bool inertia = path.ends_with("I_COM");
            put_users_set(trial, path, 3, inertia ? 3 : 1, 6, seed);
            seed += 10.0f;
        }
        const strings before = lines_of(users);

        // A first run, then a re-run on other values.
        for (const float shift : {0.0f, 0.125f})
        {
            SCOPED_TRACE(shift == 0.0f ? "first run" : "re-run");
            put_inputs(in_place, shift);
            const std::size_t warned = left_warnings().size();
            expect_succeeded(run_chain(trial, destination));
            EXPECT_EQ(lines_of(users), before);
            const strings now = left_warnings(warned);
            for (const std::string& name : shown)
                EXPECT_TRUE(names(now, name)) << name;
            // The results no user's set stands in the way of are written.
            for (const char* result : {"Segments/S0/p_COM", "Segments/S0/omega_SCS", "Segments/S0/I_COM",
                                       "Joints/S2S0/EulerAngles", "Joints/S2S0/RotationVector"})
            {
                const std::string path = destination + "/" + result;
                ASSERT_TRUE(trial.exists_set(path)) << path;
                EXPECT_TRUE(trial.retrieve_set(path).exists_attribute(mark)) << path;
            }
        }
    }
}

TEST_F(UsersSets, ASetOrGroupWhereAResultGroupGoesIsLeftAndTheOtherJointsAreWritten)
{
    for (const char* unit : {"euler-angles", "rotation-vector"})
    {
        SCOPED_TRACE(unit);
        reset();
        for (const char* segment : {"S0", "S1", "S2"})
            put_chain_segment(trial, segment, {});
        json request {{"callable_unit", std::string("classical-mechanics.") + unit}, {"SourceGroup", "In"},
                      {"DestinationGroup", "Out"}, {"SegmentsList", {"S1", "S2"}}};
        if (std::string(unit) == "euler-angles")
            request.update({{"Sequence", {0, 1, 2}}, {"IntrinsicRotations", true}});
        const std::string leaf = std::string(unit) == "euler-angles" ? "EulerAngles" : "RotationVector";
        put_users_set(trial, "Out/Joints/S1Global", 3, 1, 6, 2.0f);
        ASSERT_TRUE(trial.create_group("Out/Joints/S2Global/" + leaf + "/Inner"));
        const strings before = group_contents(trial.retrieve_group("Out"));
        const std::size_t warned_before = left_warnings().size();
        const pembrix::status status = evaluate(request);
        ASSERT_TRUE(status) << status.message("\n - ");
        EXPECT_EQ(group_contents(trial.retrieve_group("Out")), before);
        const strings warned = left_warnings(warned_before);
        EXPECT_EQ(warned, (strings {"warning: The set 'S1Global' was left as it is and this run's result 'S1Global/" +
                                        leaf + "' was not written: the set holds the name of the result's group "
                                               "(remove it to have the result written)",
                                    "warning: The group 'S2Global/" + leaf +
                                        "' was left as it is and this run's result was not written there: it holds "
                                        "the result's name (remove it to have the result written)"}));
    }
}

// ---- Results of a version that did not mark them ----------------------------------------------

TEST_F(UsersSets, ResultsWithoutTheMarkAreLeftAsAUsersSetIsUntilTheUserRemovesThem)
{
    for (const std::string destination : {"In", "Out"})
    {
        SCOPED_TRACE(destination);
        const bool in_place = destination == "In";
        reset();
        const auto put_inputs = [this, in_place](float shift, bool s1_poses) {
            for (int k = 0; k < 4; ++k)
                put_chain_segment(trial, "S" + std::to_string(k),
                                  {.phase = 1.0f + 0.25f * static_cast<float>(k) + shift,
                                   .pose = k != 1 || s1_poses, .users_centre = !in_place});
        };
        put_inputs(0.0f, true);
        expect_succeeded(run_chain(trial, destination));
        // As a version without the mark left them.
        strings unmarked;
        for (const std::string& line : group_contents(trial))
            if (const std::size_t at = line.find("@WrittenBy "); at != std::string::npos)
                unmarked.push_back(line.substr(1, at - 1));
        ASSERT_EQ(unmarked.size(), 2u * 4 + 4u * 4 + 1 + 2u * 3);
        for (const std::string& path : unmarked)
            trial.retrieve_set(path).delete_attribute(mark);
        const strings before = lines_of(unmarked);

        put_inputs(0.5f, false);
        const std::size_t warned = left_warnings().size();
        run_chain(trial, destination);
        EXPECT_EQ(lines_of(unmarked), before);
        const strings now = left_warnings(warned);
        for (const std::string& path : unmarked)
        {
            std::string shown = path.substr(destination.size() + 1);
            for (const char* below : {"Segments/", "Joints/"})
                if (shown.starts_with(below))
                    shown = shown.substr(std::string(below).size());
            // The joints relative to S0 of S1, which lost its poses, are still named.
            EXPECT_TRUE(names(now, shown)) << shown;
        }

        // Once the user removed them (and the joint groups they emptied), a re-run gives what a fresh
        // run gives.
        for (const std::string& path : unmarked)
        {
            trial.delete_set(path);
            const std::string joint = path.substr(0, path.rfind('/'));
            if (joint.find("/Joints/") != std::string::npos && trial.retrieve_group(joint).list_set_children_name().empty())
                trial.delete_group(joint);
        }
        run_chain(trial, destination);
        ostrana::data_store fresh_store;
        ostrana::data_group fresh = fresh_store.root().create_group("Trial");
        for (int k = 0; k < 4; ++k)
            put_chain_segment(fresh, "S" + std::to_string(k),
                              {.phase = 1.5f + 0.25f * static_cast<float>(k), .pose = k != 1, .users_centre = !in_place});
        run_chain(fresh, destination);
        strings here = group_contents(trial);
        // Emptied groups the user's removals left stay, as any the user leaves.
        std::erase_if(here, [](const std::string& line) { return line.ends_with('/'); });
        strings there = group_contents(fresh);
        std::erase_if(there, [](const std::string& line) { return line.ends_with('/'); });
        EXPECT_EQ(here, there);
    }
}

// ---- Sets of fixed extents ---------------------------------------------------------------------

// A float32 set stored with fixed extents (contiguous), as another program writes one.
void put_fixed_set(ostrana::data_group group, const std::string& name, const std::vector<hsize_t>& dimensions,
                   float seed)
{
    std::size_t count = 1;
    for (const hsize_t d : dimensions)
        count *= d;
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = seed + static_cast<float>(i);
    const hid_t space = H5Screate_simple(static_cast<int>(dimensions.size()), dimensions.data(), nullptr);
    const hid_t set = H5Dcreate2(static_cast<hid_t>(group.id()), name.c_str(), H5T_NATIVE_FLOAT, space, H5P_DEFAULT,
                                 H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(set, 0);
    EXPECT_GE(H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
    H5Dclose(set);
    H5Sclose(space);
}

bool is_contiguous(const ostrana::data_group& group, const std::string& name)
{
    const hid_t set = H5Dopen2(static_cast<hid_t>(group.id()), name.c_str(), H5P_DEFAULT);
    const hid_t creation = H5Dget_create_plist(set);
    const bool contiguous = H5Pget_layout(creation) == H5D_CONTIGUOUS;
    H5Pclose(creation);
    H5Dclose(set);
    return contiguous;
}

json inertial_parameters_into_out()
{
    return {{"callable_unit", "classical-mechanics.inertial-parameters"}, {"SourceGroup", "In"}, {"DestinationGroup", "Out"}};
}

// Segments S0 and S1 of 6 samples, and a centre of mass of 4 samples and fixed extents where the
// result of S1 goes; its group.
ostrana::data_group inputs_with_a_fixed_centre(ostrana::data_group trial)
{
    put_chain_segment(trial, "S0", {});
    put_chain_segment(trial, "S1", {.phase = 1.5f});
    ostrana::data_group s1 = trial.create_group("Out/Segments/S1");
    put_fixed_set(s1, "p_COM", {3, 1, 4}, 5.0f);
    return s1;
}

TEST_F(UsersSets, ASetOfFixedExtentsIsLeftAndOnceMarkedReplacedBeforeOrAfterTheOtherResults)
{
    const json request = inertial_parameters_into_out();
    ostrana::data_group s1 = inputs_with_a_fixed_centre(trial);
    write_scalar(s1.retrieve_set("p_COM"), "Origin", ostrana::data_type::dt_string, "Measured");
    const strings before = set_lines(group_contents(trial), "Out/Segments/S1/p_COM");

    // A user's: left as it is, the other results written.
    pembrix::status status = evaluate(request);
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(set_lines(group_contents(trial), "Out/Segments/S1/p_COM"), before);
    EXPECT_TRUE(is_contiguous(s1, "p_COM"));
    for (const char* result : {"S0/p_COM", "S0/I_COM", "S1/I_COM"})
        EXPECT_TRUE(trial.exists_set(std::string("Out/Segments/") + result)) << result;

    // The callable's own (its mark copied onto it): replaced by a set of the result's samples.
    s1.retrieve_set("p_COM").delete_attribute("Origin");
    write_scalar(s1.retrieve_set("p_COM"), mark, ostrana::data_type::dt_string, "classical-mechanics.inertial-parameters");
    status = evaluate(request);
    ASSERT_TRUE(status) << status.message("\n - ");
    json fresh = request;
    fresh["DestinationGroup"] = "Fresh";
    status = evaluate(fresh);
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(group_contents(trial.retrieve_group("Out")), group_contents(trial.retrieve_group("Fresh")));
}

// An engine whose newest set table is the third, as an earlier host's: a resize cannot be asked
// about before it is tried.
void* engine_without_resize_question(ostrana::engine_api_id id)
{
    return id == ostrana::engine_api_id::data_set_v4 ? nullptr : ostrana::engine_call(id);
}

// A re-run that takes its own set of fixed extents over succeeds by making it anew: no line of its
// log is an error, since nothing failed. An earlier host, which cannot be asked, still gets the run
// done (its store logs the refused resize).
TEST_F(UsersSets, ARerunReplacingItsOwnSetOfFixedExtentsLogsNoError)
{
    for (const bool asked : {true, false})
    {
        SCOPED_TRACE(asked ? "the engine is asked" : "an earlier engine");
        reset();
        ostrana::data_group s1 = inputs_with_a_fixed_centre(trial);
        write_scalar(s1.retrieve_set("p_COM"), mark, ostrana::data_type::dt_string,
                     "classical-mechanics.inertial-parameters");
        const std::size_t before = core_log.messages_starting_with("error: ").size();
        const pembrix::status status = asked ? evaluate(inertial_parameters_into_out())
                                             : evaluate_through(engine_without_resize_question,
                                                                inertial_parameters_into_out());
        ASSERT_TRUE(status) << status.message("\n - ");
        EXPECT_FALSE(is_contiguous(s1, "p_COM"));
        EXPECT_EQ(s1.retrieve_set("p_COM").shape(false), (ostrana::data_shape {3, 1, 6}));
        const strings errors = core_log.messages_starting_with("error: ");
        EXPECT_EQ(strings(errors.begin() + static_cast<std::ptrdiff_t>(before), errors.end()),
                  asked ? strings {} : strings {"Impossible to resize a dataset"});
        EXPECT_EQ(unit_log.messages_starting_with("error: "), strings {});
    }
}

// ---- An engine that cannot remove ---------------------------------------------------------------

TEST_F(UsersSets, WithoutRemovalAnEarlierResultWhereTheRunGivesNoneRefusesItBeforeItWrites)
{
    struct removal_case
    {
        json request;
        strings refused; // the earlier results named
    };
    const json joints {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"SegmentsList", {"S1", "S2"}}};
    json euler = joints;
    euler.update({{"callable_unit", "classical-mechanics.euler-angles"}, {"Sequence", {0, 1, 2}},
                  {"IntrinsicRotations", true}});
    json rotation = joints;
    rotation["callable_unit"] = "classical-mechanics.rotation-vector";
    const std::vector<removal_case> cases {
        {{{"callable_unit", "classical-mechanics.inertial-parameters"}, {"SourceGroup", "In"}, {"DestinationGroup", "Out"}},
         {"S1/p_COM", "S1/I_COM"}},
        {{{"callable_unit", "classical-mechanics.body-kinematics"}, {"SourceGroup", "In"}, {"DestinationGroup", "Out"}},
         {"S1/omega_SCS", "S1/alpha_SCS", "S1/v_COM", "S1/a_COM"}},
        {euler, {"S1Global/EulerAngles"}},
        {rotation, {"S1Global/RotationVector"}},
    };
    for (const removal_case& c : cases)
    {
        SCOPED_TRACE(c.request["callable_unit"].get<std::string>());
        reset();
        for (const char* segment : {"S0", "S1", "S2"})
            put_chain_segment(trial, segment, {.users_centre = true});
        pembrix::status status = evaluate_through(engine_without_removal, c.request);
        ASSERT_TRUE(status) << status.message("\n - ");
        put_chain_segment(trial, "S1", {.phase = 2.0f, .pose = false, .users_centre = true});
        put_chain_segment(trial, "S2", {.phase = 2.0f, .users_centre = true});
        strings before = group_contents(trial);
        std::erase_if(before, [](const std::string& line) { return line.ends_with('/'); });

        status = evaluate_through(engine_without_removal, c.request);
        EXPECT_FALSE(status);
        strings expected;
        for (const std::string& name : c.refused)
            expected.push_back("Impossible to remove the set '" + name + "', which an earlier run of this callable "
                               "wrote and this run gives no result: the engine cannot remove a set (remove it to run "
                               "again)");
        EXPECT_EQ(status.contextual_messages(), expected);
        strings after = group_contents(trial);
        std::erase_if(after, [](const std::string& line) { return line.ends_with('/'); });
        EXPECT_EQ(after, before);

        // With the engine that can, the re-run goes on.
        status = evaluate(c.request);
        ASSERT_TRUE(status) << status.message("\n - ");
    }
}

TEST_F(UsersSets, WithoutRemovalAnEarlierCentreWhereTheRunGivesNoneRefusesIt)
{
    const json request {{"callable_unit", "classical-mechanics.whole-centre-mass"}, {"SourceGroup", "In"},
                        {"DestinationGroup", "Out"}};
    put_chain_segment(trial, "S0", {.users_centre = true});
    ASSERT_TRUE(evaluate_through(engine_without_removal, request));
    put_chain_segment(trial, "S0", {.n = 0, .users_centre = true});
    const strings before = group_contents(trial.retrieve_group("Out"));
    const pembrix::status status = evaluate_through(engine_without_removal, request);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.contextual_messages(),
              strings {"Impossible to remove the set 'p_COM', which an earlier run of this callable wrote and this run "
                       "gives no result: the engine cannot remove a set (remove it to run again)"});
    EXPECT_EQ(group_contents(trial.retrieve_group("Out")), before);
}

TEST_F(UsersSets, WithoutRemovalASetTheStoreCannotResizeEndsTheRunWithWhatItWrote)
{
    const json request = inertial_parameters_into_out();
    ostrana::data_group s1 = inputs_with_a_fixed_centre(trial);
    write_scalar(s1.retrieve_set("p_COM"), mark, ostrana::data_type::dt_string, "classical-mechanics.inertial-parameters");
    const pembrix::status status = evaluate_through(engine_without_removal, request);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.contextual_messages(),
              (strings {"Impossible to create or update the set 'S1/p_COM'",
                        "Before it stopped, this run wrote the sets 'S0/p_COM', 'S0/I_COM'"}));
}

} // namespace
