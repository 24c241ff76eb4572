// "classical-mechanics.compute-ground-reaction-wrenches" 1.0.0 and 2.0.0 evaluated through the
// host on the force-platform groups below Devices/ForcePlate.
#include "fixtures.h"
#include "plugin_support.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::expect_wrench_near;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::platform_data;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_platform;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

const char* const version_1 = "classical-mechanics.compute-ground-reaction-wrenches@1";
const char* const version_2 = "classical-mechanics.compute-ground-reaction-wrenches@2";

// Each test follows one path: write platforms into the trial, build a configuration with
// request(), evaluate it, then read the sets below Wrenches and compare them. Success is asserted
// through run(), while tests that expect a failure call evaluate() themselves to inspect the
// status. An existing result set is refused, so a test that evaluates twice into the same
// destination must delete Wrenches in between.
class ComputeGroundReactionWrenches : public ClassicalMechanicsPlugin
{
protected:
    // GlobalTransformation and PointInPolygon are left out on purpose. Tests that do not set them
    // rely on the defaults, which give results in the global frame under names without a suffix,
    // and in version 2 a filter that is on.
    static json request(const char* unit, const strings& locations)
    {
        return {{"callable_unit", unit},
                {"SourceGroup", "Devices/ForcePlate"},
                {"DestinationGroup", "Wrenches"},
                {"Locations", locations}};
    }

    void run(const json& configuration)
    {
        // The assertion returns from this helper only. After a failed run the calling test goes
        // on, so further failures may follow the status message.
        const pembrix::status status = evaluate(configuration);
        ASSERT_TRUE(status) << status.message("\n - ");
    }

    ostrana::data_group platform(const std::string& name) { return trial.retrieve_group("Devices/ForcePlate/" + name); }

    // The platforms of the NumPy fixture: FP1 without corners, FP2 with them.
    json add_fixture_platforms()
    {
        // The lists given to write_platform are positional: force, moment, the position of SO,
        // then the platform transformation. Swapping two of them would still compile and give
        // wrong wrenches.
        const json fixture = load_fixture("ground_reaction_wrench.json");
        const std::array<const char*, 2> names {"FP1", "FP2"};
        for (std::size_t k = 0; k < names.size(); ++k)
        {
            const json& p = fixture["platforms"][k];
            ostrana::data_group group = write_platform(trial, std::string("Devices/ForcePlate/") + names[k],
                                                       {floats(p["F_HO^LCS"]), floats(p["M_HO^LCS"]), floats(p["p_SO^LCS"]),
                                                        floats(p["T_LCS"])});
            // FP1 has no corners in the fixture, so version 2 has nothing to filter it against.
            // The attribute is written only where the fixture has one, which keeps both situations
            // in one trial.
            if (p.contains("Corners"))
                write_floats(group, "Corners", floats(p["Corners"]));
        }
        return fixture["platforms"];
    }

    // The values come back flat, one component after the other: with n samples, component k of
    // sample i is at k * n + i. Components 0 to 2 are the force, 3 to 5 the moment and 6 to 8 the
    // position.
    std::vector<float> wrench(const std::string& platform_name, const std::string& set) const
    {
        return read_set(trial.retrieve_group("Wrenches/" + platform_name), set);
    }
};

// Both versions must give the same numbers here, including version 2 on FP2, whose corners switch
// the filter on: the fixture's contacts lie on that plate and are left alone.
TEST_F(ComputeGroundReactionWrenches, EveryPlatformAtEveryLocationAgreesWithNumPy)
{
    const json platforms = add_fixture_platforms();
    for (const char* unit : {version_1, version_2})
        for (const bool global : {true, false})
        {
            SCOPED_TRACE(std::string(unit) + (global ? " global" : " LCS"));
            // Sets of the previous pass would make this run fail, since the callable does not
            // replace a set.
            trial.delete_group("Wrenches");
            // The long name "point-of-application" is accepted as well as "POA"; the result is
            // named W_POA in either case.
            json configuration = request(unit, {"COP", "point-of-application", "SO", "HO"});
            configuration["GlobalTransformation"] = global;
            run(configuration);
            // Results in the platform's own frame carry the suffix in their names, so W_COP
            // becomes W_COP^LCS.
            const std::string suffix = global ? "" : "^LCS";
            const std::array<const char*, 2> names {"FP1", "FP2"};
            for (std::size_t k = 0; k < names.size(); ++k)
            {
                // The names are listed alphabetically, not in the order requested: HO was asked
                // for last and comes second.
                EXPECT_EQ(trial.retrieve_group(std::string("Wrenches/") + names[k]).list_set_children_name(),
                          (strings {"W_COP" + suffix, "W_HO" + suffix, "W_POA" + suffix, "W_SO" + suffix}));
                const std::int64_t n = platforms[k]["samples"];
                for (const char* location : {"COP", "POA", "SO", "HO"})
                    expect_wrench_near(wrench(names[k], "W_" + std::string(location) + suffix),
                                       floats(platforms[k]["expected"][location][global ? "global" : "local"]), n,
                                       std::string(names[k]) + " " + location);
            }
        }
}

// Only COP and POA depend on where the contact lies, so only they are filtered. SO and HO must
// keep their full wrench under both versions, even with the contact off the plate.
TEST_F(ComputeGroundReactionWrenches, AContactOffThePlatformIsTheNullWrenchUnderTwoOnly)
{
    const json platforms = add_fixture_platforms();
    const json& plate = platforms[1];
    // The recorded rectangle moved one metre along the global x axis: the contacts are off it.
    std::vector<float> corners = floats(plate["Corners"]);
    // The corners are stored component by component: four x values, then four y, then four z.
    // Adding to the first four therefore moves the whole rectangle along x without deforming it.
    for (int k = 0; k < 4; ++k)
        corners[static_cast<std::size_t>(k)] += 1.0f;
    // The recorded corners are removed first, so that the attribute is written anew with the moved
    // values.
    platform("FP2").delete_attribute("Corners");
    write_floats(platform("FP2"), "Corners", corners);

    const std::int64_t n = plate["samples"];
    const std::vector<float> t = floats(plate["T_LCS"]);
    const std::vector<float> p = floats(plate["p_SO^LCS"]);
    std::array<double, 3> global_p {};
    // T_LCS is read row by row with four values to a row: three of rotation, then the translation.
    // Row 1, for instance, uses t[4] to t[6] and adds t[7]. The result is SO in the global frame,
    // where a filtered wrench is expected to be placed.
    for (int r = 0; r < 3; ++r)
        global_p[r] = t[4 * r] * p[0] + t[4 * r + 1] * p[1] + t[4 * r + 2] * p[2] + t[4 * r + 3];

    for (const bool global : {true, false})
    {
        SCOPED_TRACE(global ? "global" : "LCS");
        const std::string suffix = global ? "" : "^LCS";
        for (const char* unit : {version_1, version_2})
        {
            trial.delete_group("Wrenches");
            json configuration = request(unit, {"COP", "POA", "SO", "HO"});
            configuration["GlobalTransformation"] = global;
            run(configuration);
            for (const char* location : {"COP", "POA", "SO", "HO"})
            {
                const std::vector<float> expected = floats(plate["expected"][location][global ? "global" : "local"]);
                const std::vector<float> actual = wrench("FP2", "W_" + std::string(location) + suffix);
                // Comparing the unit by pointer is enough, because the loop takes it from the same
                // two constants.
                const bool filtered = unit == version_2 && (std::string(location) == "COP" || std::string(location) == "POA");
                if (!filtered)
                {
                    expect_wrench_near(actual, expected, n, std::string(unit) + " " + location);
                    continue;
                }
                // This must stop the test on a wrong size, since the loops below index up to 9 * n
                // - 1.
                ASSERT_EQ(actual.size(), static_cast<std::size_t>(9 * n));
                for (std::int64_t i = 0; i < n; ++i)
                    for (int k = 0; k < 9; ++k)
                    {
                        // A null wrench has zero force and moment, but its position is not zero:
                        // components 6 to 8 hold SO, in the global or the local frame. For k = 7
                        // the value expected is the y coordinate, at index 1.
                        const double null = k < 6 ? 0.0 : global ? global_p[k - 6] : p[k - 6];
                        EXPECT_NEAR(actual[static_cast<std::size_t>(k * n + i)], null, 1e-6)
                            << location << " sample " << i << ", component " << k;
                    }
            }
        }
    }
    // Without the filter version 2.0.0 writes what 1.0.0 does.
    trial.delete_group("Wrenches");
    // GlobalTransformation is not set here, hence the comparison with the global values under the
    // plain name W_COP.
    json unfiltered = request(version_2, {"COP"});
    unfiltered["PointInPolygon"] = false;
    run(unfiltered);
    expect_wrench_near(wrench("FP2", "W_COP"), floats(plate["expected"]["COP"]["global"]), n, "unfiltered");
}

TEST_F(ComputeGroundReactionWrenches, EachStretchOfLoadIsJudgedByItsMeanPoint)
{
    // Fz = [0, 50, 50, 0] with the centre of pressure at (0.7, 0.1), off the rectangle
    // (0, 0)-(0.6, 0.4); then the same load at (0.3, 0.1), on it.
    const std::vector<float> corners {0, 0.6f, 0.6f, 0, 0, 0, 0.4f, 0.4f, 0, 0, 0, 0};
    // The centre of pressure follows from x = -My / Fz and y = Mx / Fz. For the first case My =
    // -50 * 0.7 = -35, so x = 35 / 50 = 0.7, beyond the edge at 0.6; y = 5 / 50 = 0.1 in both
    // cases.
    for (const auto& [x, on] : {std::pair {0.7f, false}, std::pair {0.3f, true}})
    {
        SCOPED_TRACE(x);
        // The devices go too, so that the second case writes its platform into an empty place
        // instead of over the first.
        trial.delete_group("Devices");
        trial.delete_group("Wrenches");
        const ostrana::data_group group =
            write_platform(trial, "Devices/ForcePlate/FP1",
                           {{0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 50, 0}, {0, 5, 5, 0, 0, -50 * x, -50 * x, 0, 0, 0, 0, 0}});
        write_floats(group, "Corners", corners);
        json configuration = request(version_2, {"COP"});
        // In the local frame the positions can be compared with the numbers above directly, with
        // no platform transformation in between.
        configuration["GlobalTransformation"] = false;
        run(configuration);
        const std::vector<float> w = wrench("FP1", "W_COP^LCS");
        ASSERT_EQ(w.size(), 36u);
        // With four samples, 2 * 4 + 1 is the vertical force at sample 1. Both loaded samples must
        // share one verdict, kept at 50 or brought to 0 together.
        EXPECT_EQ(w[2 * 4 + 1], on ? 50.0f : 0.0f);
        EXPECT_EQ(w[2 * 4 + 2], on ? 50.0f : 0.0f);
        // Component 6 is the x position and component 7 the y position; each is checked at a
        // different loaded sample.
        EXPECT_NEAR(w[6 * 4 + 1], on ? x : 0.0f, 1e-6);
        EXPECT_NEAR(w[7 * 4 + 2], on ? 0.1f : 0.0f, 1e-6);
        // The unloaded samples at both ends stay zero in either case, whatever the verdict on the
        // load between them.
        EXPECT_EQ(w[2 * 4 + 0], 0.0f); // through the threshold
        EXPECT_EQ(w[2 * 4 + 3], 0.0f);
    }
}

TEST_F(ComputeGroundReactionWrenches, CornersWithTooFewValuesLeaveThePlatformUnfiltered)
{
    const json platforms = add_fixture_platforms();
    std::vector<float> corners = floats(platforms[1]["Corners"]);
    // Nine values leave the four x, the four y and a single z, so the rectangle is incomplete.
    corners.resize(9);
    platform("FP2").delete_attribute("Corners");
    write_floats(platform("FP2"), "Corners", corners);
    // Unusable corners do not fail the run: run() still requires success, and the wrench must
    // equal the unfiltered one.
    run(request(version_2, {"COP"}));
    expect_wrench_near(wrench("FP2", "W_COP"), floats(platforms[1]["expected"]["COP"]["global"]), platforms[1]["samples"],
                       "nine corner values");
    // The whole list is compared, so FP1, which has no corners at all, must not add a warning of
    // its own.
    EXPECT_EQ(core_problems(),
              strings {"warning: The attribute 'Corners' holds 9 values where 12 are needed: the wrench 'COP' is not filtered"});
}

TEST_F(ComputeGroundReactionWrenches, APlatformThatFailsLeavesTheOthersWritten)
{
    write_platform(trial, "Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
    // An empty group stands between two valid platforms. It lacks both source sets, and FP3 shows
    // that the loop carries on after the failure.
    trial.create_group("Devices/ForcePlate/FP2");
    write_platform(trial, "Devices/ForcePlate/FP3", {{0, 0, 100}, {5, -10, 2}});
    const pembrix::status status = evaluate(request(version_2, {"POA", "HO"}));
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages(),
              (strings {"Failure(s) when evaluating callable 'classical-mechanics.compute-ground-reaction-wrenches@2.0.0':",
                        "Invalid or incompatible shape for source sets 'F_HO^LCS' or 'M_HO^LCS'"}));
    // The output group of the failing platform is made all the same and stays empty, so the
    // presence of a group does not mean that there are results in it.
    EXPECT_EQ(trial.retrieve_group("Wrenches").list_group_children_name(), (strings {"FP1", "FP2", "FP3"}));
    EXPECT_EQ(trial.retrieve_group("Wrenches/FP1").list_set_children_name(), (strings {"W_HO", "W_POA"}));
    EXPECT_EQ(trial.retrieve_group("Wrenches/FP2").list_set_children_name(), strings {});
    EXPECT_EQ(trial.retrieve_group("Wrenches/FP3").list_set_children_name(), (strings {"W_HO", "W_POA"}));
}

TEST_F(ComputeGroundReactionWrenches, FailuresSayWhy)
{
    write_platform(trial, "Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
    const std::string header = "Failure(s) when evaluating callable 'classical-mechanics.compute-ground-reaction-wrenches@2.0.0':";

    json missing = request(version_2, {"COP"});
    missing["SourceGroup"] = "Devices/Nothing";
    EXPECT_EQ(evaluate(missing).contextual_messages(), (strings {header, "Invalid source group"}));
    // The source is checked before anything is created, so this failure leaves no destination
    // group behind.
    EXPECT_FALSE(trial.exists_group("Wrenches"));

    // An unknown location fails alone; the others are written.
    const pembrix::status unknown = evaluate(request(version_2, {"CENTER-OF-PRESSURE", "SO"}));
    EXPECT_EQ(unknown.contextual_messages(), (strings {header, "Unknown location 'CENTER-OF-PRESSURE'"}));
    EXPECT_EQ(trial.retrieve_group("Wrenches/FP1").list_set_children_name(), strings {"W_SO"});

    // A set in the way of the platform's output group: each set then fails on its own.
    trial.delete_group("Wrenches");
    // A set already bears the name that the output group needs, so the group cannot be made.
    write_set(trial.create_group("Wrenches"), "FP1", {1}, {7.0f});
    // The run does not stop at the missing group: it still tries each location and reports one
    // message for each, after the one for the group.
    EXPECT_EQ(evaluate(request(version_2, {"COP", "HO"})).contextual_messages(),
              (strings {header, "Error to create the group 'FP1'", "Error to create the set 'W_COP'",
                        "Error to create the set 'W_HO'"}));
    // The set in the way must keep its value.
    EXPECT_EQ(read_set(trial.retrieve_group("Wrenches"), "FP1"), std::vector<float> {7.0f});

    // A second run names the sets of the first, which it does not replace.
    trial.delete_group("Wrenches");
    run(request(version_2, {"COP", "HO"}));
    // The snapshot is taken after a successful run; comparing it again at the end proves that the
    // refused run altered nothing, not even partly.
    const strings before = classical_mechanics_testing::store_contents(trial);
    EXPECT_EQ(evaluate(request(version_2, {"COP", "HO"})).contextual_messages(),
              (strings {header,
                        "Error to create the set 'W_COP': it exists already in the group 'Wrenches/FP1', and this "
                        "callable does not replace a set (remove it to run again)",
                        "Error to create the set 'W_HO': it exists already in the group 'Wrenches/FP1', and this "
                        "callable does not replace a set (remove it to run again)"}));
    EXPECT_EQ(classical_mechanics_testing::store_contents(trial), before);
}

TEST_F(ComputeGroundReactionWrenches, NoLocationStillChecksThePlatformsAndMakesTheirGroups)
{
    write_platform(trial, "Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
    // With no location there is nothing to compute, yet the run succeeds and FP1 gets an empty
    // output group.
    run(request(version_1, {}));
    EXPECT_EQ(trial.retrieve_group("Wrenches").list_group_children_name(), strings {"FP1"});
    EXPECT_EQ(trial.retrieve_group("Wrenches/FP1").list_set_children_name(), strings {});
}

} // namespace
