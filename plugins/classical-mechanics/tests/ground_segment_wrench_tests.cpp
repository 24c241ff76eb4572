// "classical-mechanics.ground-segment-wrench" evaluated through the host: the platforms' "W_POA"
// wrenches below Devices/ForcePlate gathered into Out/Segments/Ground, chosen by name or by the
// contacts of marker trajectories.
#include "fixtures.h"
#include "plugin_support.h"
#include "store_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::store_contents;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using strings = std::vector<std::string>;

// A failed evaluation reports a list of messages that opens with this line. The tests compare
// whole lists, so the order counts: this header, then the cause, then any closing message.
const std::string header = "Failure(s) when evaluating callable 'classical-mechanics.ground-segment-wrench@0.0.0':";
// Closes the list when the choice of wrenches fails. Failures outside that choice do not carry it:
// an unknown source group ends with its own message, and so does a clash with existing results.
const std::string not_found = "[GroundSegment] Could not find wrenches with given mode.";

// A wrench sequence of n samples: a vertical force fz (per sample), a moment (1, 2, 3) and the
// point (x, y, 0).
std::vector<float> vertical_wrench(const std::vector<float>& fz, float x, float y)
{
    // The nine components lie one after the other, each as a run of n samples, so component c at
    // sample i is w[c * n + i]. With n = 2 the two forces fz are w[4] and w[5], and y fills w[14]
    // and w[15].
    const std::size_t n = fz.size();
    std::vector<float> w(9 * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        w[2 * n + i] = fz[i];
        w[3 * n + i] = 1.0f;
        w[4 * n + i] = 2.0f;
        w[5 * n + i] = 3.0f;
        // The point takes components 6 to 8. The last of them, z, keeps the zero of the initial
        // fill, as do the two horizontal forces.
        w[6 * n + i] = x;
        w[7 * n + i] = y;
    }
    return w;
}

// The rectangle x0..x0 + 0.6, 0..0.4 as "Corners" (three rows of four).
std::vector<float> corners_at(float x0)
{
    // The rows are x, y and z, so corner k is read down a column: (x0, 0), (x0 + 0.6, 0), (x0 +
    // 0.6, 0.4), (x0, 0.4). The order walks round the rectangle.
    return {x0, x0 + 0.6f, x0 + 0.6f, x0, 0, 0, 0.4f, 0.4f, 0, 0, 0, 0};
}

// A marker trajectory of n samples at (x, y, 0) over [first, end), far away elsewhere.
std::vector<float> marker(std::size_t n, std::size_t first, std::size_t end, float x, float y)
{
    std::vector<float> t(3 * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The range is half open: marker(200, 100, 181, ...) is at the given place from sample 100
        // to sample 180 inclusive. The 50 used elsewhere lies outside every rectangle these tests
        // set up, the farthest of which ends at x = 5.6.
        const bool there = i >= first && i < end;
        t[i] = there ? x : 50.0f;
        t[n + i] = there ? y : 50.0f;
    }
    return t;
}

class GroundSegment : public ClassicalMechanicsPlugin
{
protected:
    // Returns the platform's group so that a caller can write "Corners" on it in the same
    // statement. Passing another name gives a platform that exists but has no "W_POA".
    ostrana::data_group add_wrench(const std::string& platform, const std::vector<float>& w, const char* name = "W_POA")
    {
        ostrana::data_group group = trial.create_group("Devices/ForcePlate/" + platform);
        // The sample count comes from the length of the data, so w must hold nine values per
        // sample.
        const auto n = static_cast<std::int64_t>(w.size() / 9);
        ostrana::data_set set = write_set(group, name, {9, 1, n}, w);
        // The manual mode test expects these two values again on each result set, so a change here
        // must be made there too.
        write_scalar(set, "SampleRate", ostrana::data_type::dt_float64, 1000.0);
        write_scalar(set, "StartTime", ostrana::data_type::dt_float64, 0.25);
        return group;
    }

    void add_marker(const std::string& path, const std::vector<float>& t)
    {
        // The path is relative to the trial. No sample rate is written with the trajectory, and
        // WithoutWrenchesTheReferenceGivesTheLength relies on that when it expects a result
        // without one.
        write_set(trial, path, {3, 1, static_cast<std::int64_t>(t.size() / 3)}, t);
    }

    static json manual(const strings& names)
    {
        // The names are passed on even when the list is empty, which is how the "no names" case
        // reaches the callable.
        return {{"callable_unit", "classical-mechanics.ground-segment-wrench"},
                {"SourceGroup", "Devices/ForcePlate"},
                {"DestinationGroup", "Out"},
                {"GroundName", "Ground"},
                {"Automatic", false},
                {"WrenchNames", names}};
    }

    static json automatic(const strings& references, const strings& competitors = {})
    {
        // "Automatic" is left out on purpose of the request: the contact detection has to be what
        // runs when the key is absent. Setting it here would leave that default untested.
        json configuration = {{"callable_unit", "classical-mechanics.ground-segment-wrench"},
                              {"SourceGroup", "Devices/ForcePlate"},
                              {"DestinationGroup", "Out"},
                              {"GroundName", "Ground"},
                              {"ReferenceSets", references}};
        // Without competitors the key is absent rather than an empty list, so most automatic runs
        // also cover a request that never mentions "UnreferenceSets".
        if (!competitors.empty())
            configuration["UnreferenceSets"] = competitors;
        return configuration;
    }

    void run(const json& configuration)
    {
        const pembrix::status status = evaluate(configuration);
        // A fatal assertion returns from this helper only. The calling test goes on and may then
        // report further failures when it reads results that were not written.
        ASSERT_TRUE(status) << status.message("\n - ");
    }

    // The selection refuses the configuration with that message, and the store stays as it was.
    void expect_refused(const json& configuration, const std::string& message)
    {
        // The contents are taken before the evaluation and compared afterwards, so a group or set
        // created ahead of the refusal would make the test fail, even if it were empty.
        const std::vector<std::string> before = store_contents(store.root());
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages(), (strings {header, message, not_found}));
        EXPECT_EQ(store_contents(store.root()), before);
    }

    std::vector<float> proximal(const char* name) const { return read_set(trial.retrieve_group("Out/Segments/Ground"), name); }

    // -Fz of the result at each sample.
    std::vector<float> vertical_force() const
    {
        // F_Proximal holds the rows x, y and z one after the other, so z starts at two thirds of
        // the values: index 400 of 600 for 200 samples. The result has the opposite sign of the
        // platform's force, so a load of 700 reads back as -700.
        const std::vector<float> f = proximal("F_Proximal");
        return std::vector<float>(f.begin() + static_cast<std::ptrdiff_t>(2 * f.size() / 3), f.end());
    }
};

TEST_F(GroundSegment, ManualModeSumsTheNamedPlatformsAsNumPyDoes)
{
    const json fixture = load_fixture("ground_segment.json");
    add_wrench("FP1", floats(fixture["wrenches"][0]));
    add_wrench("FP2", floats(fixture["wrenches"][1]));
    run(manual({"FP1", "FP2"}));
    // The tolerance is an absolute part plus 1e-5 of the expected value. For an expected force of
    // 1000 it is 1e-4 + 1e-2, about 0.0101, which leaves room for single precision at large
    // values.
    const auto expect = [&](const char* name, double tolerance) {
        const std::vector<float> actual = proximal(name);
        const std::vector<float> expected = floats(fixture[name]);
        // The sizes are asserted first because the loop indexes both vectors by the length of the
        // actual one.
        ASSERT_EQ(actual.size(), expected.size()) << name;
        for (std::size_t k = 0; k < actual.size(); ++k)
            EXPECT_NEAR(actual[k], expected[k], tolerance + 1e-5 * std::fabs(expected[k])) << name << " " << k;
    };
    expect("F_Proximal", 1e-4);
    expect("M_Proximal", 2e-3);
    expect("p_Proximal", 1e-6);

    const ostrana::data_group ground = trial.retrieve_group("Out/Segments/Ground");
    EXPECT_EQ(ground.retrieve_attribute("DeviceType").read<std::string>(), "Segment");
    // Each result carries its own metric, but the sample rate and start time are those add_wrench
    // put on the platforms' sets. The 12 samples are the length of the fixture's wrenches.
    for (const auto& [set, metric] : {std::pair {"F_Proximal", "Force"}, std::pair {"M_Proximal", "Moment"},
                                      std::pair {"p_Proximal", "Position"}})
    {
        const ostrana::data_set s = ground.retrieve_set(set);
        EXPECT_EQ(s.shape(false).dimensions(), (std::vector<std::int64_t> {3, 1, 12})) << set;
        EXPECT_EQ(s.retrieve_attribute("MetricType").read<std::string>(), metric);
        EXPECT_EQ(s.retrieve_attribute("SampleRate").read<double>(), 1000.0);
        EXPECT_EQ(s.retrieve_attribute("StartTime").read<double>(), 0.25);
    }
}

TEST_F(GroundSegment, APlatformWithoutTheWrenchIsLeftOut)
{
    add_wrench("FP1", vertical_wrench({100, 200}, 0.1f, 0.2f));
    // The group FP2 exists and is named in the request, but it holds no "W_POA". That is no error,
    // unlike a name with no group at all. Had its load been added, the forces would be -400 and
    // -600.
    add_wrench("FP2", vertical_wrench({300, 400}, 0.5f, 0.6f), "W_COP");
    run(manual({"FP1", "FP2"}));
    EXPECT_EQ(vertical_force(), (std::vector<float> {-100, -200}));
    // A second run does not overwrite the first one's sets.
    const pembrix::status again = evaluate(manual({"FP2"}));
    // FP2 alone offers no wrench, yet the run gets past the selection and stops only where the
    // result sets are to be created. The closing message is therefore a different one from
    // not_found.
    EXPECT_EQ(again.contextual_messages(), (strings {header, "Proximal set already exists in destination group.",
                                                     "[GroundSegment] Could not create proximal sets."}));
    EXPECT_EQ(vertical_force(), (std::vector<float> {-100, -200}));
}

TEST_F(GroundSegment, SelectionFailuresSayWhy)
{
    struct failure
    {
        const char* what;
        json configuration;
        strings messages;
    };
    add_wrench("FP1", vertical_wrench(std::vector<float>(5, 100.0f), 0.1f, 0.2f));
    // Four samples against the five of FP1. Each platform is valid alone, so only naming both
    // together gives the shape failure.
    add_wrench("FP2", vertical_wrench(std::vector<float>(4, 100.0f), 0.1f, 0.2f));
    add_wrench("FP3", vertical_wrench(std::vector<float>(5, 100.0f), 0.1f, 0.2f));
    ostrana::data_group deep = trial.create_group("Devices/ForcePlate/FP4");
    // The 45 values and the five samples match those of FP3, so the extra leading dimension is the
    // only thing that can be refused.
    write_set(deep, "W_POA", {1, 9, 1, 5}, std::vector<float>(45, 1.0f));
    json wrong_source = manual({"FP1"});
    wrong_source["SourceGroup"] = "Devices/Nothing";
    // In "unknown name" the first platform is valid, which shows that one bad name fails the whole
    // request instead of being skipped. "no source" fails before any wrench is looked for and so
    // has no closing message.
    const failure cases[] = {
        {"no names", manual({}), {"No wrenches specified in manual mode.", not_found}},
        {"unknown name", manual({"FP1", "FP9"}), {"No group of this name exists in the source group : 'FP9'.", not_found}},
        {"sample counts differ", manual({"FP1", "FP2"}), {"[GroundSegment] Invalid shape for the 'W_POA' data_set.", not_found}},
        {"four dimensions", manual({"FP3", "FP4"}), {"[GroundSegment] Invalid shape for the 'W_POA' data_set.", not_found}},
        {"no source", wrong_source, {"Failed to retrieve Source Group."}},
    };
    for (const failure& c : cases)
    {
        SCOPED_TRACE(c.what);
        const pembrix::status status = evaluate(c.configuration);
        EXPECT_EQ(status.value(), 32);
        strings expected {header};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(status.contextual_messages(), expected);
        // A failure must not leave an empty ground group behind. The cases also share one trial,
        // so a leftover would disturb the ones after it.
        EXPECT_FALSE(trial.exists_group("Out/Segments/Ground"));
    }
}

TEST_F(GroundSegment, AContactCountsFromWhenTheMarkerIsOnThePlatformWhileItIsLoaded)
{
    // Platform FP2 carries load from sample 95 to 190; the foot marker is over it from 100 to 180.
    std::vector<float> fz(200, 0.0f);
    for (std::size_t i = 95; i <= 190; ++i)
        fz[i] = 700.0f;
    // FP1 is loaded throughout but spans x from 0 to 0.6, while the marker is at 1.3 or at 50. Its
    // 500 must therefore never show up in the sum.
    write_floats(add_wrench("FP1", vertical_wrench(std::vector<float>(200, 500.0f), 0.3f, 0.2f)), "Corners", corners_at(0));
    write_floats(add_wrench("FP2", vertical_wrench(fz, 1.3f, 0.2f)), "Corners", corners_at(1));
    add_marker("Markers/LeftHeel", marker(200, 100, 181, 1.3f, 0.25f));
    run(automatic({"Markers/LeftHeel"}));
    const std::vector<float> f = vertical_force();
    ASSERT_EQ(f.size(), 200u);
    for (std::size_t i = 0; i < 200; ++i)
    {
        // The contact is where both conditions hold: load from 95 to 190 and marker from 100 to
        // 180 give 100 to 180. At sample 97 the platform is loaded, but the expected force is
        // zero.
        EXPECT_EQ(f[i], i >= 100 && i <= 180 ? -700.0f : 0.0f) << i;
        // EXPECT_EQ treats 0 and -0 as equal, so the sign is checked separately: samples outside
        // the contact hold a negative zero.
        EXPECT_EQ(std::signbit(f[i]), true) << i;
    }
    const std::vector<float> p = proximal("p_Proximal");
    // Samples 99 and 100 lie on either side of the start of the contact. p[2 * 200 + k] is z at
    // sample k and p[k] is x, and both stay at positions worth zero throughout.
    EXPECT_EQ(p[2 * 200 + 99], 0.0f);
    EXPECT_EQ(p[2 * 200 + 100], 0.0f);
    EXPECT_EQ(p[99], 0.0f);
    EXPECT_EQ(p[100], 0.0f); // the x of the point counts only wrenches pushing along x
}

TEST_F(GroundSegment, EachContactGoesToTheNearerFoot)
{
    // One platform whose wrench point stays at (0.3, 0.2). The left heel, on the platform, is 0.1
    // away at three of four samples and 0.3 at the fourth (mean 0.15, minimum 0.1); the right heel
    // is 0.12 away.
    write_floats(add_wrench("FP1", vertical_wrench({600, 600, 600, 600}, 0.3f, 0.2f)), "Corners", corners_at(0));
    // The distances to (0.3, 0.2) are 0.1, 0.1, 0.1 and 0.3 once the last x is moved to 0.6. That
    // x is on the edge of the rectangle, and y stays within it.
    std::vector<float> left = marker(4, 0, 4, 0.4f, 0.2f);
    left[3] = 0.6f;
    add_marker("Markers/LeftHeel", left);
    add_marker("Markers/RightHeel", marker(4, 0, 4, 0.3f, 0.32f));
    // By the mean the right heel wins, 0.12 against 0.15, and the left gets nothing. By the
    // minimum the left wins, 0.1 against 0.12. The lower-case "min" gives the outcome of "Mean",
    // so the value is matched with its case.
    for (const auto& [method, claimed] : {std::pair {"Mean", false}, std::pair {"Min", true}, std::pair {"min", false}})
    {
        SCOPED_TRACE(method);
        // Results are never overwritten, so each pass needs the output of the one before out of
        // the way.
        trial.delete_group("Out");
        json configuration = automatic({"Markers/LeftHeel"}, {"Markers/RightHeel"});
        configuration["ClusterDistanceMethod"] = method;
        run(configuration);
        EXPECT_EQ(vertical_force(), std::vector<float>(4, claimed ? -600.0f : -0.0f));
    }
}

TEST_F(GroundSegment, BoxesComeFromEachWrenchsOwnPlatform)
{
    // A group with corners but no wrench comes first: it takes no part, and FP2 keeps its own
    // rectangle (the marker is on FP2's, not on FP1's).
    write_floats(trial.create_group("Devices/ForcePlate/A_Mat"), "Corners", corners_at(5));
    write_floats(add_wrench("FP1", vertical_wrench({500, 500}, 0.3f, 0.2f)), "Corners", corners_at(0));
    write_floats(add_wrench("FP2", vertical_wrench({700, 700}, 1.3f, 0.2f)), "Corners", corners_at(1));
    add_marker("Markers/Heel", marker(2, 0, 2, 1.3f, 0.2f));
    run(automatic({"Markers/Heel"}));
    EXPECT_EQ(vertical_force(), (std::vector<float> {-700, -700}));

    // A wrench whose platform has no rectangle, or one of nine values, fails the mode.
    for (const std::size_t count : {0u, 9u})
    {
        SCOPED_TRACE(count);
        trial.delete_group("Out");
        ostrana::data_group fp2 = trial.retrieve_group("Devices/ForcePlate/FP2");
        fp2.delete_attribute("Corners");
        if (count != 0)
            write_floats(fp2, "Corners", std::vector<float>(count, 0.0f));
        const pembrix::status status = evaluate(automatic({"Markers/Heel"}));
        EXPECT_EQ(status.contextual_messages(),
                  (strings {header, "[GroundSegment] Automatic detection: Not all detected wrenches have valid corners.", not_found}));
    }
}

TEST_F(GroundSegment, UnusableTrajectoriesAreWarnedAboutAndIgnored)
{
    write_floats(add_wrench("FP1", vertical_wrench({500, 500, 500}, 0.3f, 0.2f)), "Corners", corners_at(0));
    add_marker("Markers/Heel", marker(3, 0, 3, 0.3f, 0.2f));
    add_marker("Markers/Short", marker(2, 0, 2, 0.3f, 0.2f));
    add_marker("Markers/Long", marker(4, 0, 4, 0.3f, 0.2f));
    write_set(trial, "Markers/Empty", {3, 1, 0}, {});
    // Two trajectories stacked in one set of four dimensions. The trailing dimensions match a
    // usable marker of three samples, so it is the rank that rules it out.
    write_set(trial, "Markers/Pair", {2, 3, 1, 3}, std::vector<float>(18, 0.3f));
    // One usable reference, listed last, is enough for the run to succeed. It alone claims the
    // platform, whatever was ignored before it.
    run(automatic({"Markers/Missing", "Markers/Empty", "Markers/Pair", "Markers/Short", "Markers/Heel"}, {"Markers/Long"}));
    EXPECT_EQ(vertical_force(), (std::vector<float> {-500, -500, -500}));
    // The whole list is compared, so an extra warning fails the test as well. Reference sets are
    // reported in the order of the request, followed by the competitors.
    EXPECT_EQ(core_problems(),
              (strings {"warning: [GroundSegment] Could not retrieve set Markers/Missing for ReferenceSets.",
                        "warning: [GroundSegment] Could not retrieve set Markers/Empty for ReferenceSets.",
                        "warning: [GroundSegment] Could not retrieve set Markers/Pair for ReferenceSets.",
                        "warning: [GroundSegment] The set Markers/Short for ReferenceSets has 2 samples where the wrenches "
                        "have 3: it is ignored.",
                        "warning: [GroundSegment] The set Markers/Long for UnreferenceSets has 4 samples where the wrenches "
                        "have 3: it is ignored."}));
}

TEST_F(GroundSegment, ReferenceSetsNoneOfWhichIsATrajectoryFailTheRunNamingThem)
{
    write_floats(add_wrench("FP1", vertical_wrench({500, 500, 500}, 0.3f, 0.2f)), "Corners", corners_at(0));
    write_set(trial, "Markers/Empty", {3, 1, 0}, {});
    // This competitor is a usable trajectory of the right length, so the refusal can only come
    // from the references.
    add_marker("Markers/RightHeel", marker(3, 0, 3, 2.0f, 0.2f));
    expect_refused(automatic({"Markers/LeftHeel", "Markers/Empty"}, {"Markers/RightHeel"}),
                   "[GroundSegment] Automatic detection: none of the ReferenceSets can be used as a trajectory: "
                   "Markers/LeftHeel, Markers/Empty.");
    // Unusable UnreferenceSets alone are only warned about.
    add_marker("Markers/LeftHeel", marker(3, 0, 3, 0.3f, 0.2f));
    // The refused run wrote nothing, so this one can create its results without "Out" being
    // deleted first.
    run(automatic({"Markers/LeftHeel"}, {"Markers/Missing"}));
    EXPECT_EQ(vertical_force(), (std::vector<float> {-500, -500, -500}));
}

TEST_F(GroundSegment, AGapInTheReferenceDoesNotEndTheContact)
{
    // FP2 carries load from sample 95 to 190 with the heel marker over it from 100 to 180; the
    // other heel stands on FP1. The marker is lost over a few samples of the stance.
    struct example
    {
        const char* what;
        std::size_t gap_first;
        std::size_t gap_end;
        std::size_t contact_first;
        std::size_t contact_last;
    };
    // Lost samples next to a seen contact count as contact while the platform is loaded. With 93
    // to 102 lost, the marker is first seen on FP2 at 103, and the contact reaches back to the
    // start of the load at 95. With 175 to 194 lost, it reaches forward to the end of the load at
    // 190, not to 180.
    const example cases[] = {
        {"mid-stance", 130, 133, 100, 180},
        {"one sample", 150, 151, 100, 180},
        {"at the start of the load", 93, 103, 95, 180},
        {"to the end of the contact", 175, 195, 100, 190},
    };
    std::vector<float> fz(200, 0.0f);
    for (std::size_t i = 95; i <= 190; ++i)
        fz[i] = 700.0f;
    write_floats(add_wrench("FP1", vertical_wrench(std::vector<float>(200, 500.0f), 0.3f, 0.2f)), "Corners", corners_at(0));
    write_floats(add_wrench("FP2", vertical_wrench(fz, 1.3f, 0.2f)), "Corners", corners_at(1));
    // The competitor stays on FP1 for the whole trial and is never near FP2. It must neither take
    // over FP2 while the reference is lost nor let FP1's load into the result.
    add_marker("Markers/RightHeel", marker(200, 0, 200, 0.3f, 0.25f));
    for (const example& c : cases)
    {
        SCOPED_TRACE(c.what);
        trial.delete_group("Out");
        // Each case stores its marker under its own name, because the trial lives on across the
        // loop and only "Out" is deleted.
        const std::string heel = std::string("Markers/LeftHeel ") + c.what;
        std::vector<float> left = marker(200, 100, 181, 1.3f, 0.25f);
        for (std::size_t i = c.gap_first; i < c.gap_end; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                left[k * 200 + i] = std::numeric_limits<float>::quiet_NaN();
        add_marker(heel, left);
        run(automatic({heel}, {"Markers/RightHeel"}));
        const std::vector<float> f = vertical_force();
        ASSERT_EQ(f.size(), 200u);
        // The comparison covers every sample, so a contact split at the gap, or one reaching a
        // sample too far, is reported with its index.
        for (std::size_t i = 0; i < 200; ++i)
            EXPECT_EQ(f[i], i >= c.contact_first && i <= c.contact_last ? -700.0f : -0.0f) << i;
    }
}

TEST_F(GroundSegment, TrajectoriesAtAnotherRateThanTheWrenchesFailTheRunAndWriteNothing)
{
    // The platform is sampled at 1000 Hz (100 samples) and loaded throughout; the left heel stands
    // on it, the right heel elsewhere.
    write_floats(add_wrench("FP1", vertical_wrench(std::vector<float>(100, 500.0f), 0.3f, 0.2f)), "Corners", corners_at(0));
    // Writes both feet with n samples and returns the matching request. The rate is only a part of
    // the path: the callable is given no rate for the markers and has just the sample counts to
    // compare.
    const auto add_feet = [this](const std::string& rate, std::size_t n) {
        add_marker("Markers" + rate + "/LeftHeel", marker(n, 0, n, 0.3f, 0.2f));
        add_marker("Markers" + rate + "/RightHeel", marker(n, 0, n, 2.0f, 0.2f));
        return automatic({"Markers" + rate + "/LeftHeel"}, {"Markers" + rate + "/RightHeel"});
    };

    // Markers at one tenth of the platform's rate.
    expect_refused(add_feet("100Hz", 10), "[GroundSegment] Automatic detection: the wrenches have 100 samples and the "
                                          "ReferenceSets trajectories 10; trajectories and wrenches must share one "
                                          "sample rate.");

    // Two reference sets of other counts are both named.
    add_marker("Markers100Hz/LeftToe", marker(12, 0, 12, 0.3f, 0.2f));
    // The left heel is listed twice, but its count appears once in the message: "10, 12" and not
    // "10, 12, 10".
    const pembrix::status two = evaluate(automatic({"Markers100Hz/LeftHeel", "Markers100Hz/LeftToe", "Markers100Hz/LeftHeel"}));
    // The size is asserted before the message at index 1 is read, since a shorter list would be
    // indexed out of its range.
    ASSERT_EQ(two.contextual_messages().size(), 3u);
    EXPECT_EQ(two.contextual_messages()[1], "[GroundSegment] Automatic detection: the wrenches have 100 samples and the "
                                            "ReferenceSets trajectories 10, 12; trajectories and wrenches must share one "
                                            "sample rate.");
    EXPECT_FALSE(trial.exists_group("Out"));

    // At the platform's rate the same feet attribute the platform to the left one.
    run(add_feet("1000Hz", 100));
    EXPECT_EQ(vertical_force(), std::vector<float>(100, -500.0f));
}

TEST_F(GroundSegment, WithoutAReferenceTheGroundWrenchIsZero)
{
    write_floats(add_wrench("FP1", vertical_wrench({500, 500, 500}, 0.3f, 0.2f)), "Corners", corners_at(0));
    // An empty list of references is a valid request. It differs from a list whose sets all turn
    // out to be unusable, which is refused.
    run(automatic({}));
    // Forces are negated on the way out, so their zeros are negative, while the zeros of the point
    // stay positive. Comparing with 0 alone would accept either sign.
    for (const float f : proximal("F_Proximal"))
        EXPECT_TRUE(f == 0.0f && std::signbit(f));
    for (const float p : proximal("p_Proximal"))
        EXPECT_TRUE(p == 0.0f && !std::signbit(p));
    // Three components of three samples, the length of the wrench that nobody claimed. Without
    // this check the loops above would also pass on an empty set.
    EXPECT_EQ(proximal("F_Proximal").size(), 9u);
}

TEST_F(GroundSegment, WithoutWrenchesTheReferenceGivesTheLength)
{
    // The group has to exist even though it is empty, because a source group that cannot be found
    // fails the run.
    trial.create_group("Devices/ForcePlate");
    add_marker("Markers/Heel", marker(5, 0, 5, 0.3f, 0.2f));
    run(automatic({"Markers/Heel"}));
    // The five samples of the marker set the length, giving 15 values. EXPECT_EQ does not tell -0
    // from 0 here, so only the amount and the zeros are checked.
    EXPECT_EQ(proximal("F_Proximal"), std::vector<float>(15, -0.0f));
    // The rate of a result comes from the wrenches. There are none here, so the attribute is left
    // off rather than filled with a default.
    EXPECT_FALSE(trial.retrieve_group("Out/Segments/Ground").retrieve_set("F_Proximal").exists_attribute("SampleRate"));
}

} // namespace
