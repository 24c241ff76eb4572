// Groups holding a link that leads nowhere (a soft link to a removed object, an external link to a
// missing file, a soft link that leads to itself), whose listings the store answers with nothing:
// a re-run's clean-up keeps a result group that holds such a link beside the user's set, and every
// segment or force platform beside such a link is computed. The files are read back with h5py.
#include "plugin_support.h"
#include "store_support.h"

#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/links_leading_nowhere.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_platform;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using nlohmann::json;
using ostrana_testing::link_leading_nowhere;
using strings = std::vector<std::string>;

constexpr std::int64_t samples = 5;

// Every link below the group named by sys.argv[2], in name order, one per line: a group as
// "name/", a set as "name(shape)=values" (its shape alone when sys.argv[3:] names it), any other
// link by its kind ("name->SoftLink").
constexpr const char* h5py_walk = R"(def walk(group, prefix):
    for name in sorted(group.keys()):
        link = group.get(name, getlink=True)
        if not isinstance(link, h5py.HardLink):
            print(prefix + name + "->" + type(link).__name__)
        elif isinstance(group[name], h5py.Group):
            print(prefix + name + "/")
            walk(group[name], prefix + name + "/")
        else:
            data = group[name][()]
            values = "" if name in sys.argv[3:] else "=" + ",".join(repr(float(v)) for v in data.flat)
            print(prefix + name + str(data.shape) + values)
walk(f[sys.argv[2]], ""))";

class LinksLeadingNowhere : public ClassicalMechanicsPlugin
{
protected:
    // A segment of "<source>/Segments" as the segment callables read one: poses turning about Z,
    // a centre of mass, the inertial constants and a mass factor.
    static void add_segment(ostrana::data_group source, const std::string& name, float phase)
    {
        ostrana::data_group segment = source.create_group("Segments/" + name);
        std::vector<float> pose(16 * samples, 0.0f);
        std::vector<float> centre;
        for (std::int64_t k = 0; k < samples; ++k)
        {
            const float angle = phase + 0.2f * static_cast<float>(k);
            const auto at = [&](int r, int c) -> float& { return pose[static_cast<std::size_t>((4 * r + c) * samples + k)]; };
            at(0, 0) = std::cos(angle);
            at(0, 1) = -std::sin(angle);
            at(1, 0) = std::sin(angle);
            at(1, 1) = std::cos(angle);
            at(2, 2) = 1.0f;
            at(0, 3) = phase * static_cast<float>(k);
            at(3, 3) = 1.0f;
        }
        for (int c = 1; c <= 3; ++c)
            for (std::int64_t k = 0; k < samples; ++k)
                centre.push_back(phase * static_cast<float>(c * k * k));
        write_scalar(write_set(segment, "T_SCS", {4, 4, samples}, pose), "SampleRate", ostrana::data_type::dt_float32,
                     100.0f);
        write_scalar(write_set(segment, "p_COM", {3, 1, samples}, centre), "SampleRate",
                     ostrana::data_type::dt_float32, 100.0f);
        write_floats(segment, "p_COM^SCS", {phase, 2.0f, 3.0f});
        write_floats(segment, "I_COM^SCS", {4, 1, 0, 1, 5, 0, 0, 0, phase});
        write_scalar(segment, "MassScaleFactor", ostrana::data_type::dt_float32, 0.5f);
    }

    // Force platforms FP1 and FP2 below the group at `path`, as both ground wrench callables read
    // them: forces and moments at the hardware origin, the wrench "W_POA" and the "Corners" of two
    // rectangles side by side; and the trajectory "Marker", which stands on FP1's.
    static void add_platforms(ostrana::data_group top, const std::string& path)
    {
        for (const auto& [name, x0, fz] : {std::tuple{"FP1", 0.0f, 100.0f}, std::tuple{"FP2", 1.0f, 80.0f}})
        {
            std::vector<float> force(3 * samples, 1.0f);
            std::vector<float> wrench(9 * samples, 0.0f);
            for (std::int64_t k = 0; k < samples; ++k)
            {
                const auto at = [&](std::int64_t row) { return static_cast<std::size_t>(row * samples + k); };
                force[at(2)] = fz + 10.0f * static_cast<float>(k);
                wrench[at(2)] = force[at(2)];
                wrench[at(6)] = x0 + 0.3f;
                wrench[at(7)] = 0.2f;
            }
            const std::vector<float> moment(3 * samples, 2.0f);
            ostrana::data_group platform = write_platform(top, path + "/" + name, {force, moment});
            write_set(platform, "W_POA", {9, 1, samples}, wrench);
            write_floats(platform, "Corners", {x0, x0 + 0.6f, x0 + 0.6f, x0, 0, 0, 0.4f, 0.4f, 0, 0, 0, 0});
        }
        std::vector<float> marker(3 * samples, 0.0f);
        std::fill_n(marker.begin(), samples, 0.3f);
        std::fill_n(marker.begin() + samples, samples, 0.2f);
        write_set(top, "Marker", {3, 1, samples}, marker);
    }

    static pembrix::status run(ostrana::data_group group, const json& configuration)
    {
        return ostrana::callable_builder().evaluate(group, configuration);
    }

    static std::string walk(const std::string& file, const std::string& group, const std::string& shape_only = "")
    {
        return ostrana_testing::h5py_print(OSTRANA_PYTHON, file, h5py_walk, {group, shape_only});
    }

    // The core logger's lines so far that hold the text.
    strings logged_with(const std::string& text) const
    {
        strings found;
        for (const std::string& line : core_log.messages())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }

    // The request run on a file that prepare(file, nullptr) makes, then on one for each kind of link
    // that leads nowhere (prepare(file, &link) making it): what each run writes below "Out" is what
    // the first one wrote, which holds `written`, and the link is named in the one warning given.
    template <typename Prepare>
    void expect_the_same_beside_each_link(const json& request, Prepare&& prepare, const std::string& written,
                                          const std::string& warning)
    {
        const std::string plain = (dir / "plain.h5").string();
        const std::string linked = (dir / "linked.h5").string();
        {
            ostrana::data_store stored = prepare(plain, nullptr);
            const pembrix::status status = run(stored.root(), request);
            ASSERT_TRUE(status) << status.message("\n - ");
        }
        const std::string expected = walk(plain, "Out");
        ASSERT_NE(expected.find(written), std::string::npos) << expected;
        for (const link_leading_nowhere& link : links)
        {
            SCOPED_TRACE(request["callable_unit"].get<std::string>() + ", " + link.kind);
            const std::size_t warned_before = logged_with("leads to no group or set").size();
            {
                ostrana::data_store stored = prepare(linked, &link);
                const pembrix::status status = run(stored.root(), request);
                ASSERT_TRUE(status) << status.message("\n - ");
            }
            EXPECT_EQ(walk(linked, "Out"), expected);
            strings warned = logged_with("leads to no group or set");
            warned.erase(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(warned_before));
            EXPECT_EQ(warned, strings {warning});
        }
    }

    const ostrana_testing::temp_dir dir;
    const std::vector<link_leading_nowhere> links = ostrana_testing::links_leading_nowhere((dir / "missing.h5").string());
};

json segment_callable(const std::string& unit, const std::string& destination)
{
    return {{"callable_unit", "classical-mechanics." + unit}, {"SourceGroup", "In"}, {"DestinationGroup", destination}};
}

json joint_callable(const std::string& unit, const std::string& destination)
{
    json request = segment_callable(unit, destination);
    request["SegmentsList"] = {"S1"};
    request["SegmentReference"] = "S0";
    if (unit == "euler-angles")
    {
        request["Sequence"] = {2, 0, 1};
        request["IntrinsicRotations"] = true;
    }
    return request;
}

// A request of a callable over the force platforms below "Plates".
json platform_callable(const std::string& unit)
{
    json request = {
        {"callable_unit", "classical-mechanics." + unit}, {"SourceGroup", "Plates"}, {"DestinationGroup", "Out"}};
    if (unit == "ground-segment-wrench")
    {
        request["GroundName"] = "Ground";
        request["ReferenceSets"] = {"Marker"};
    }
    else
        request["Locations"] = {"HO", "POA"};
    return request;
}

// A re-run after the segment's poses went removes the results it no longer gives, and the group
// they leave only when it holds nothing else: the user's set and link stay, and so does what
// another callable wrote there (rotation vector's, beside Euler angles').
TEST_F(LinksLeadingNowhere, ACleanUpRemovesAResultGroupOnlyWhenItHoldsNoLink)
{
    const struct
    {
        const char* name;
        std::vector<json> runs; // the last one runs again
        std::string group;      // the results' group below Out
        std::string others;     // the set it holds besides the user's set and link after the re-run
    } cases[] = {
        {"inertial parameters", {segment_callable("inertial-parameters", "Out")}, "Segments/S1", ""},
        {"euler angles",
         {joint_callable("rotation-vector", "Out"), joint_callable("euler-angles", "Out")},
         "Joints/S1S0",
         "RotationVector"},
    };
    const std::string users_set = "MyMeasuredCentre(3, 1, 2)=1.0,2.0,3.0,4.0,5.0,6.0";
    std::vector<const link_leading_nowhere*> kinds {nullptr};
    for (const link_leading_nowhere& link : links)
        kinds.push_back(&link);
    for (const auto& c : cases)
        for (const link_leading_nowhere* link : kinds)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + (link ? link->kind : "no link"));
            const std::string file = (dir / "cleanup.h5").string();
            {
                ostrana::data_store stored(file, ostrana::data_store::openmode::create);
                ostrana::data_group top = stored.root();
                add_segment(top.create_group("In"), "S0", 0.5f);
                add_segment(top.retrieve_group("In"), "S1", 1.0f);
                for (const json& request : c.runs)
                {
                    const pembrix::status status = run(top, request);
                    ASSERT_TRUE(status) << status.message("\n - ");
                }
                ostrana::data_group results = top.retrieve_group("Out/" + c.group);
                ASSERT_TRUE(results);
                write_set(results, "MyMeasuredCentre", {3, 1, 2}, {1, 2, 3, 4, 5, 6});
                if (link)
                {
                    ASSERT_TRUE(link->make(results.id(), "MyRef"));
                }
                top.retrieve_group("In/Segments/S1").delete_set("T_SCS");
                const pembrix::status status = run(top, c.runs.back());
                ASSERT_TRUE(status) << status.message("\n - ");
            }
            std::string expected = users_set;
            if (link)
                expected += std::string("\nMyRef->") + (std::string(link->kind).find("external") != std::string::npos
                                                           ? "ExternalLink"
                                                           : "SoftLink");
            if (!c.others.empty())
                expected += "\n" + c.others + "(3, 1, 5)";
            EXPECT_EQ(walk(file, "Out/" + c.group, c.others), expected);
            EXPECT_EQ(logged_with("was left as it is"), strings {});
        }
}

// Each segment of the source is computed, whatever link that leads nowhere its "Segments" group
// holds beside them: the results equal those of the same source without the link, and the link is
// named in a warning.
TEST_F(LinksLeadingNowhere, EverySegmentBesideALinkThatLeadsNowhereIsComputed)
{
    const auto prepare = [](const std::string& file, const link_leading_nowhere* link) {
        ostrana::data_store stored(file, ostrana::data_store::openmode::create);
        ostrana::data_group source = stored.root().create_group("In");
        add_segment(source, "S0", 0.5f);
        add_segment(source, "S1", 1.0f);
        if (link)
        {
            EXPECT_TRUE(link->make(source.retrieve_group("Segments").id(), "Broken"));
        }
        return stored;
    };
    const std::vector<json> requests {segment_callable("inertial-parameters", "Out"),
                                      segment_callable("body-kinematics", "Out"),
                                      segment_callable("whole-centre-mass", "Out")};
    for (const json& request : requests)
        expect_the_same_beside_each_link(request, prepare, "(3, 1, 5)=", // results were written
                                         "warning: The link 'In/Segments/Broken' leads to no group or set: it was "
                                         "left out of the segments");
}

// Every force platform of the source group is used, whatever link that leads nowhere the group
// holds beside them: the results equal those of the same platforms without the link (the ground
// segment's contact on FP1 included), and the link is named in a warning.
TEST_F(LinksLeadingNowhere, EveryForcePlatformBesideALinkThatLeadsNowhereIsUsed)
{
    const auto prepare = [](const std::string& file, const link_leading_nowhere* link) {
        ostrana::data_store stored(file, ostrana::data_store::openmode::create);
        add_platforms(stored.root(), "Plates");
        if (link)
        {
            EXPECT_TRUE(link->make(stored.root().retrieve_group("Plates").id(), "Broken"));
        }
        return stored;
    };
    for (const json& request : {platform_callable("compute-ground-reaction-wrenches"),
                                platform_callable("ground-segment-wrench")})
        expect_the_same_beside_each_link(request, prepare, "100.0,", // FP1's load was reached
                                         "warning: The link 'Plates/Broken' leads to no group or set: it was left "
                                         "out of the force platforms");
}

// A host without the table that names every link cannot tell a group whose listings come back
// empty from one a link that leads nowhere hides: the segments or platforms of such a group are
// refused before anything is written, and a result group the removals may have emptied is left,
// with a warning.
TEST_F(LinksLeadingNowhere, AnEarlierHostRefusesSegmentsItCannotListAndLeavesAGroupItCannotTell)
{
    add_segment(trial.create_group("In"), "S0", 0.5f);
    add_segment(trial.retrieve_group("In"), "S1", 1.0f);
    add_platforms(trial, "Plates");
    ASSERT_TRUE(links.front().make(trial.retrieve_group("In/Segments").id(), "Broken"));
    ASSERT_TRUE(links.front().make(trial.retrieve_group("Plates").id(), "Broken"));
    const struct
    {
        json request;
        std::string group;      // the group named
        strings messages_after; // the callable's own
    } refusals[] = {
        {segment_callable("inertial-parameters", "Out"), "In/Segments", {}},
        {platform_callable("compute-ground-reaction-wrenches"), "Plates", {}},
        {platform_callable("ground-segment-wrench"),
         "Plates",
         {"[GroundSegment] Could not find wrenches with given mode."}},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.request["callable_unit"].get<std::string>());
        const pembrix::status refused = evaluate_through(ostrana_testing::host_without_link_names, refusal.request);
        EXPECT_EQ(refused.value(), 32);
        strings expected {"Impossible to list the group '" + refusal.group + "': it lists nothing, and this engine "
                          "cannot name its links to tell an empty group from one whose members a link that leads "
                          "nowhere hides"};
        expected.insert(expected.end(), refusal.messages_after.begin(), refusal.messages_after.end());
        EXPECT_EQ(refused.contextual_messages(), expected);
        EXPECT_FALSE(trial.exists_group("Out"));
    }

    trial.delete_group("In");
    add_segment(trial.create_group("In"), "S0", 0.5f);
    add_segment(trial.retrieve_group("In"), "S1", 1.0f);
    ASSERT_TRUE(evaluate(joint_callable("euler-angles", "Out")));
    trial.retrieve_group("In/Segments/S1").delete_set("T_SCS");
    const pembrix::status rerun =
        evaluate_through(ostrana_testing::host_without_link_names, joint_callable("euler-angles", "Out"));
    ASSERT_TRUE(rerun) << rerun.message("\n - ");
    EXPECT_FALSE(trial.exists_set("Out/Joints/S1S0/EulerAngles"));
    EXPECT_TRUE(trial.exists_group("Out/Joints/S1S0"));
    EXPECT_EQ(logged_with("was left as it is"),
              strings {"warning: The group 'S1S0' was left as it is although this run's removals may have emptied "
                       "it: this engine cannot name its links, so it cannot tell an empty group from one holding a "
                       "link that leads nowhere"});
}

} // namespace
