// "classical-mechanics.ground-reaction-wrench" evaluated through the host on synthetic
// force-platform groups laid out as the C3D plug-in's platform detection writes them.
#include "fixtures.h"
#include "plugin_support.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::expect_wrench_near;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Sixteen values row by row; in a transform laid out like this the translation stands in elements
// 3, 7 and 11.
const std::vector<float> identity {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A quarter turn about z, then a translation: (x, y, z) -> (-y, x, z) + (1, 2, 0.5).
const std::vector<float> turned {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 0.5f, 0, 0, 0, 1};

using platform = classical_mechanics_testing::platform_data;

// Gives the tests a platform to write, a valid request to vary and a way to read the result back.
// A test first lays out the platform group under trial, then evaluates a request, then looks at
// the sets in the group Wrenches. State stays in trial between evaluations of one test, which
// matters because the callable refuses to replace a set that exists.
class GroundReactionWrench : public ClassicalMechanicsPlugin
{
protected:
    // A platform group at Trial/<path> as the C3D plug-in's detection lays one out.
    void add_platform(const std::string& path, const platform& p)
    {
        classical_mechanics_testing::write_platform(trial, path, p);
    }

    static json request(const std::string& location)
    {
        // GlobalTransformation and FzThreshold are left out, so a test that does not add them runs
        // on the defaults. Without GlobalTransformation the result is the global wrench, whose set
        // name has no suffix.
        return {{"callable_unit", "classical-mechanics.ground-reaction-wrench"},
                {"SourceGroup", "Devices/ForcePlate/FP1"},
                {"DestinationGroup", "Wrenches"},
                {"Location", location}};
    }

    // Runs one location and answers the set written, which must have the shape (9, 1, n).
    std::vector<float> wrench_at(const std::string& location, bool global, std::int64_t n)
    {
        json configuration = request(location);
        configuration["GlobalTransformation"] = global;
        const pembrix::status status = evaluate(configuration);
        // EXPECT instead of ASSERT, because a fatal assertion can only be used in a function
        // returning void. The lines below therefore still run after a failed evaluation.
        EXPECT_TRUE(status) << status.message("\n - ");
        // The local wrench has its own name, as in W_COP^LCS beside W_COP, so both can stand in
        // the same group.
        const std::string name = "W_" + location + (global ? "" : "^LCS");
        const ostrana::data_set set = trial.retrieve_group("Wrenches").retrieve_set(name);
        EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t> {9, 1, n})) << name;
        std::vector<float> values = read_set(trial.retrieve_group("Wrenches"), name);
        // Removed so that the same location can be evaluated again in one test; a leftover set
        // would make the next call fail as already existing.
        trial.retrieve_group("Wrenches").delete_set(name);
        return values;
    }

    strings wrench_sets() const
    {
        // A missing group and a group without sets both answer an empty list, so callers can check
        // that nothing was written without knowing whether the group was created.
        return trial.exists_group("Wrenches") ? trial.retrieve_group("Wrenches").list_set_children_name() : strings {};
    }
};

// Component k of sample i of a wrench of n samples.
float at(const std::vector<float>& w, std::int64_t n, int k, std::int64_t i)
{
    // With n = 2, the x of the position (k = 6) of sample 1 is element 13.
    return w[static_cast<std::size_t>(k * n + i)];
}

void expect_sample(const std::vector<float>& w, std::int64_t n, std::int64_t i, const std::array<float, 9>& expected,
                   const std::string& what)
{
    // Components 0 to 2 are the force, 3 to 5 the moment and 6 to 8 the position. The tolerance is
    // absolute, the same for newtons, newton metres and metres.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(at(w, n, k, i), expected[k], 1e-5) << what << ": component " << k << ", sample " << i;
}

TEST_F(GroundReactionWrench, TheCentreOfPressureLeavesTheFreeMoment)
{
    // The point follows from the moment: x = -My / Fz = 10 / 100 = 0.1 and y = Mx / Fz = 5 / 100 =
    // 0.05. Moving there uses up Mx and My and leaves Mz = 2, as the force has no horizontal part.
    add_platform("Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
    for (const bool global : {false, true})
        expect_sample(wrench_at("COP", global, 1), 1, 0, {0, 0, 100, 0, 0, 2, 0.1f, 0.05f, 0}, global ? "global" : "LCS");
}

TEST_F(GroundReactionWrench, EachPositionIsThePointItsMomentIsTakenAbout)
{
    // A vertical force through the hardware origin, then a sample without load; the surface origin
    // at p = (0.1, 0.2, -0.04). About the surface origin the moment is (-20, 10, 0); the centre of
    // pressure is where the line of action meets the surface: (0, 0, -0.04).
    platform p {{0, 0, 0, 0, 0, 100}, {0, 0, 0, 0, 0, 0}, {0.1f, 0.2f, -0.04f}, turned};
    // The lists in p are component-major, so with two samples the 100 at the end is the Fz of
    // sample 1 and sample 0 carries no load.
    const std::int64_t n = 2;
    add_platform("Devices/ForcePlate/FP1", p);
    struct expectation
    {
        const char* location;
        std::array<float, 9> lcs;
        std::array<float, 9> global;
    };
    // Worked for SO: p x F = (0.2 * 100, -0.1 * 100, 0) = (20, -10, 0), and the moment about p is
    // its negative. In the global frame forces and moments are only turned, (-20, 10, 0) to (-10,
    // -20, 0), while positions are also moved: (0.1, 0.2, -0.04) becomes (-0.2 + 1, 0.1 + 2, -0.04
    // + 0.5).
    const expectation cases[] = {
        {"HO", {0, 0, 100, 0, 0, 0, 0, 0, 0}, {0, 0, 100, 0, 0, 0, 1, 2, 0.5f}},
        {"SO", {0, 0, 100, -20, 10, 0, 0.1f, 0.2f, -0.04f}, {0, 0, 100, -10, -20, 0, 0.8f, 2.1f, 0.46f}},
        {"COP", {0, 0, 100, 0, 0, 0, 0, 0, -0.04f}, {0, 0, 100, 0, 0, 0, 1, 2, 0.46f}},
        {"POA", {0, 0, 100, 0, 0, 0, 0, 0, -0.04f}, {0, 0, 100, 0, 0, 0, 1, 2, 0.46f}},
    };
    // Without load there is no line of action to meet the surface, so the position falls back to
    // the surface origin, here in the platform's frame and below in the global one.
    const std::array<float, 9> null_lcs {0, 0, 0, 0, 0, 0, 0.1f, 0.2f, -0.04f};
    const std::array<float, 9> null_global {0, 0, 0, 0, 0, 0, 0.8f, 2.1f, 0.46f};
    for (const expectation& c : cases)
    {
        const std::vector<float> lcs = wrench_at(c.location, false, n);
        const std::vector<float> global = wrench_at(c.location, true, n);
        expect_sample(lcs, n, 1, c.lcs, std::string(c.location) + " LCS");
        expect_sample(global, n, 1, c.global, std::string(c.location) + " global");
        // Only these two locations are derived from the load itself; HO and SO are fixed points,
        // and their unloaded sample is not checked here.
        if (std::string(c.location) == "COP" || std::string(c.location) == "POA")
        {
            expect_sample(lcs, n, 0, null_lcs, std::string(c.location) + " LCS without load");
            expect_sample(global, n, 0, null_global, std::string(c.location) + " global without load");
        }
    }
}

TEST_F(GroundReactionWrench, LocationTextsIgnoreCaseAndNameTheSetCanonically)
{
    add_platform("Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
    json local = request("cop");
    local["GlobalTransformation"] = false;
    ASSERT_TRUE(evaluate(local));
    ASSERT_TRUE(evaluate(request("Point-Of-Application")));
    ASSERT_TRUE(evaluate(request("hardware-origin")));
    // The names carry the short form whatever spelling the request used, so a reader of the store
    // can rely on one name for a location.
    EXPECT_EQ(wrench_sets(), (strings {"W_COP^LCS", "W_HO", "W_POA"}));
    // The same location succeeds a second time because this request is global and writes W_COP, a
    // different set from W_COP^LCS.
    ASSERT_TRUE(evaluate(request("cop")));
    EXPECT_EQ(wrench_sets(), (strings {"W_COP", "W_COP^LCS", "W_HO", "W_POA"}));
}

TEST_F(GroundReactionWrench, AZeroThresholdNullsOnlyTheSamplesWithoutVerticalForce)
{
    // Read by component, sample 0 has F = (0, 1, 0) and M = (2, 3, 0), and sample 1 has a NaN Fz
    // with everything else zero.
    add_platform("Devices/ForcePlate/FP1", {{0, 0, 1, 0, 0, nan}, {2, 0, 3, 0, 0, 0}});
    json configuration = request("COP");
    // At a threshold of 0 the sample with Fz = 0 must still count as unloaded: dividing its
    // moments by Fz would put the point at infinity, which the isfinite checks below would catch.
    configuration["FzThreshold"] = 0;
    configuration["GlobalTransformation"] = false;
    ASSERT_TRUE(evaluate(configuration));
    const std::vector<float> w = read_set(trial.retrieve_group("Wrenches"), "W_COP^LCS");
    EXPECT_EQ(at(w, 2, 1, 0), 0.0f); // Fz = 0: the null wrench (Fy was 1), never an infinite point
    EXPECT_TRUE(std::isfinite(at(w, 2, 6, 0)));
    EXPECT_TRUE(std::isfinite(at(w, 2, 7, 0)));
    EXPECT_TRUE(std::isnan(at(w, 2, 2, 1))); // a NaN Fz is never replaced
    EXPECT_TRUE(std::isnan(at(w, 2, 6, 1)));
}

TEST_F(GroundReactionWrench, AnEmptyDestinationIsTheGroupTheCallableRunsOn)
{
    add_platform("Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
    json configuration = request("COP");
    configuration["DestinationGroup"] = "";
    ASSERT_TRUE(evaluate(configuration));
    // The set lands beside the group Devices; the list names sets and not groups, so W_COP stands
    // alone in it.
    EXPECT_EQ(trial.list_set_children_name(), strings {"W_COP"});
}

TEST_F(GroundReactionWrench, TheSetCarriesThePlatformsTimeAttributes)
{
    add_platform("Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
    ASSERT_TRUE(evaluate(request("SO")));
    const ostrana::data_set set = trial.retrieve_group("Wrenches").retrieve_set("W_SO");
    // Neither the request nor the platform data given above holds a start time or a rate, so both
    // have to be carried over from what the platform group stores.
    EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), 0.125);
    EXPECT_EQ(set.retrieve_attribute("NumSamples").read<std::int64_t>(), 1);
    // The stored type is checked apart from the value, so that a count written as another number
    // type does not go unnoticed.
    EXPECT_EQ(set.retrieve_attribute("NumSamples").type(), ostrana::data_type::dt_int64);
    EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 1000.0);
}

TEST_F(GroundReactionWrench, APlatformWithoutSamplesGivesAnEmptyWrench)
{
    // No samples is valid input, not a failure: the set is still written, with its nine components
    // and a last dimension of 0.
    add_platform("Devices/ForcePlate/FP1", {{}, {}});
    ASSERT_TRUE(evaluate(request("POA")));
    EXPECT_EQ(trial.retrieve_group("Wrenches").retrieve_set("W_POA").shape(false).dimensions(),
              (std::vector<std::int64_t> {9, 1, 0}));
}

TEST_F(GroundReactionWrench, AgreesWithNumPyAndGivesBackTheAppliedLoad)
{
    const nlohmann::json fixture = load_fixture("ground_reaction_wrench.json");
    for (const auto& reference : fixture["platforms"])
    {
        const std::string name = reference["name"];
        SCOPED_TRACE(name);
        const std::int64_t n = reference["samples"];
        // Every platform of the fixture is written to the same path, so the previous one has to go
        // first.
        trial.delete_group("Devices");
        add_platform("Devices/ForcePlate/FP1", {floats(reference["F_HO^LCS"]), floats(reference["M_HO^LCS"]),
                                                floats(reference["p_SO^LCS"]), floats(reference["T_LCS"])});
        // Four locations in two frames give eight evaluations per platform; wrench_at removes its
        // set each time, which also lets the global COP be evaluated once more below.
        for (const char* location : {"COP", "POA", "SO", "HO"})
            for (const bool global : {false, true})
                expect_wrench_near(wrench_at(location, global, n),
                                   floats(reference["expected"][location][global ? "global" : "local"]), n,
                                   name + " " + location + (global ? " global" : " LCS"));

        // The centre of pressure of every loaded sample is the point the force was applied at,
        // with the force and the free moment applied there.
        const std::vector<float> cop = wrench_at("COP", true, n);
        const auto& applied = reference["applied"];
        for (std::int64_t i = 0; i < n; ++i)
        {
            // An unloaded sample holds the null wrench at the surface origin, which has no applied
            // point to be compared with.
            if (!applied["loaded"][i].get<bool>())
                continue;
            for (int k = 0; k < 3; ++k)
            {
                // This check does not depend on the expected wrenches of the fixture: it goes back
                // to the load that was put on the platform, so an error shared by both
                // implementations would still show.
                EXPECT_NEAR(at(cop, n, k, i), applied["force"][k][i].get<double>(), 1e-3) << "force " << k << ", sample " << i;
                EXPECT_NEAR(at(cop, n, 3 + k, i), applied["free_moment"][k][i].get<double>(), 2e-3) << "moment " << k << ", sample " << i;
                EXPECT_NEAR(at(cop, n, 6 + k, i), applied["point"][k][i].get<double>(), 1e-5) << "point " << k << ", sample " << i;
            }
        }
    }
}

// One way to make the callable fail. A null prepare leaves the valid platform as it is, empty
// changes leave the valid request as it is, and message is the full reason expected, not a part of
// it.
struct failure_case
{
    const char* what;
    std::function<void(ostrana::data_group& trial)> prepare; // after a valid platform FP1
    json changes; // members replacing those of a valid request
    std::string message;
};

TEST_F(GroundReactionWrench, FailuresSayWhyAndWriteNothing)
{
    auto platform_group = [](ostrana::data_group& t) { return t.retrieve_group("Devices/ForcePlate/FP1"); };
    const failure_case cases[] = {
        {"missing source", nullptr, {{"SourceGroup", "Devices/ForcePlate/FP9"}}, "Invalid source group"},
        {"sample counts differ",
         [&](ostrana::data_group& t) {
             ostrana::data_group g = t.create_group("Devices/ForcePlate/FP2");
             // Both sets are well formed on their own; only the 100 samples against 99 make them
             // unusable together.
             write_set(g, "F_HO^LCS", {3, 1, 100}, std::vector<float>(300, 1.0f));
             write_set(g, "M_HO^LCS", {3, 1, 99}, std::vector<float>(297, 1.0f));
         },
         {{"SourceGroup", "Devices/ForcePlate/FP2"}},
         "Invalid or incompatible shape for source sets 'F_HO^LCS' or 'M_HO^LCS'"},
        {"no force set", [&](ostrana::data_group& t) { platform_group(t).delete_set("F_HO^LCS"); }, {},
         "Invalid or incompatible shape for source sets 'F_HO^LCS' or 'M_HO^LCS'"},
        {"a wrench in place of the force",
         [&](ostrana::data_group& t) {
             platform_group(t).delete_set("F_HO^LCS");
             // Nine values would also divide into three components of three samples, so the number
             // of values is not enough: the first dimension has to be 3.
             write_set(platform_group(t), "F_HO^LCS", {9, 1, 1}, std::vector<float>(9, 1.0f));
         },
         {}, "Invalid or incompatible shape for source sets 'F_HO^LCS' or 'M_HO^LCS'"},
        {"no transform", [&](ostrana::data_group& t) { platform_group(t).delete_attribute("T_LCS"); }, {},
         "Missing attribute 'p_SO^LCS' or 'T_LCS'"},
        {"four surface origin values",
         [&](ostrana::data_group& t) {
             platform_group(t).delete_attribute("p_SO^LCS");
             // The attribute is present but has one value too many for a point, which gives a
             // different message from a missing attribute.
             write_floats(platform_group(t), "p_SO^LCS", {0, 0, 0, 0});
         },
         {}, "Invalid attribute 'p_SO^LCS'"},
        {"nine transform values",
         [&](ostrana::data_group& t) {
             platform_group(t).delete_attribute("T_LCS");
             // A bare 3 x 3 rotation: without the translation the sixteen values of a transform
             // are not complete.
             write_floats(platform_group(t), "T_LCS", {1, 0, 0, 0, 1, 0, 0, 0, 1});
         },
         {}, "Invalid attribute 'T_LCS'"},
        {"American spelling", nullptr, {{"Location", "CENTER-OF-PRESSURE"}}, "Unknown location 'CENTER-OF-PRESSURE'"},
        {"format characters", nullptr, {{"Location", "cop%s%d%n"}}, "Unknown location 'cop%s%d%n'"},
        {"set already there", [](ostrana::data_group& t) { write_set(t.create_group("Wrenches"), "W_COP", {1}, {7.0f}); }, {},
         "Error to create the set 'W_COP': it exists already in the group 'Wrenches', and this callable does not replace "
         "a set (remove it to run again)"},
        {"destination is a set", [](ostrana::data_group& t) { write_set(t, "Taken", {1}, {7.0f}); },
         {{"DestinationGroup", "Taken"}}, "Error to create the group 'Taken'"},
    };
    for (const failure_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases share one trial, so what the previous one left is cleared: a remaining W_COP
        // or Taken would make a later case fail for the wrong reason.
        trial.delete_group("Devices");
        trial.delete_group("Wrenches");
        trial.delete_set("Taken");
        add_platform("Devices/ForcePlate/FP1", {{0, 0, 100}, {5, -10, 2}});
        // Runs after the valid platform is written, because several cases take a part of it away.
        // Calling an empty std::function would throw, hence the check.
        if (c.prepare)
            c.prepare(trial);
        json configuration = request("COP");
        // A case with {} holds a JSON null, and update() throws when given anything but an object.
        if (c.changes.is_object())
            configuration.update(c.changes);
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        // The whole list is compared: a heading that names the callable and its version, then
        // exactly one reason.
        EXPECT_EQ(status.contextual_messages(),
                  (strings {"Failure(s) when evaluating callable 'classical-mechanics.ground-reaction-wrench@0.0.0':",
                            c.message}));
        const strings written = wrench_sets();
        EXPECT_TRUE(written.empty() || written == strings {"W_COP"}) << ::testing::PrintToString(written);
        if (written == strings {"W_COP"})
        {
            // W_COP may exist only because prepare put it there. Its single 7 has to be intact, so
            // a wrench of nine values written over it, or written by another case, fails here.
            EXPECT_EQ(read_set(trial.retrieve_group("Wrenches"), "W_COP"), std::vector<float> {7.0f});
        }
    }
}

TEST_F(GroundReactionWrench, ASampleCountBeyondMemoryFailsWithoutWriting)
{
    // Sets are chunked and filled on demand: one this long costs nothing until it is read.
    ostrana::data_group group = trial.create_group("Devices/ForcePlate/FP1");
    // 2^60 samples in 3 components still fit a signed 64-bit count (about 3.5e18), but the
    // wrench's 9 components do not (about 1.04e19 against 9.2e18). The size of the result
    // therefore cannot be computed plainly, let alone allocated.
    const std::int64_t n = std::int64_t {1} << 60;
    write_set(group, "F_HO^LCS", {3, 1, n}, {});
    write_set(group, "M_HO^LCS", {3, 1, n}, {});
    write_floats(group, "p_SO^LCS", {0, 0, 0});
    // The source has to be complete and valid, or the callable would stop at a missing attribute
    // before it comes to the memory.
    write_floats(group, "T_LCS", identity);
    const pembrix::status status = evaluate(request("COP"));
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages().back(), "Not enough memory for the 1152921504606846976 samples of the set 'W_COP'");
    // The failure comes before the output set is created, so no set of the impossible size stays
    // behind.
    EXPECT_EQ(wrench_sets(), strings {});
}

} // namespace
