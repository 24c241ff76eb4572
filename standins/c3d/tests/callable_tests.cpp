// The plug-in's callables run through the host's callable builder on imported files: event sets,
// segment poses, and force platforms (real samples, and synthetic platforms of every type under a
// known load).
#include "c3d_fixture.h"

#include <ostrana_testing/platform_geometry.h>

#include <array>
#include <cmath>

namespace {

using c3d_testing::c3d_builder;
using c3d_testing::plain_file;
using strings = std::vector<std::string>;
using ostrana_testing::vec3;

// Runs event, rotation and force platform detection on C3D data and compares the groups, sets and
// attributes they write with expected values. A test first imports a sample or a file made with
// the builder, then runs a detection, then reads the result back from the same data tree; the
// platform tests also split the analog channels between import and detection. For synthetic
// platforms, one helper turns a known load into channel values and another turns the detected
// wrench back into a centre of pressure, so the whole path is checked against the load. Most tests
// share the fixture's root, while the tests that loop over files or platform types open a new
// store for each pass.
class C3dCallables : public c3d_testing::plugin_fixture
{
protected:
    // ASSERT_TRUE can be used here because the helper returns void. On failure it leaves this
    // helper, not the test that called it.
    void import_sample(const std::string& name)
    {
        ASSERT_TRUE(ostrana_testing::import_c3d_file(root, ostrana_testing::c3d_sample_path(name))) << name;
    }

    void import(const std::vector<char>& bytes) { ASSERT_TRUE(c3d_testing::import_bytes(root, bytes)); }

    // GoogleTest builds a new fixture object for each test, so what one test imports is not seen
    // by the next.
    ostrana::data_group root = store.root();
};

// ---- events -----------------------------------------------------------------------------------

TEST_F(C3dCallables, EventsOfTheEventGroup)
{
    import_sample("sample03_gait-pig.c3d");
    ASSERT_TRUE(c3d_testing::detect_events(root));
    const ostrana::data_group events = root.retrieve_group("Format/Events");
    EXPECT_EQ(events.retrieve_attribute("DeviceType").read<std::string>(), "EventToExport");
    // A set is named by the event's context followed by its label, "Left" + "Foot Strike", so the
    // two feet get separate sets although their labels are the same.
    EXPECT_EQ(events.list_set_children_name(),
              (strings{"LeftFoot Off", "LeftFoot Strike", "RightFoot Off", "RightFoot Strike"}));
    const ostrana::data_set strikes = events.retrieve_set("LeftFoot Strike");
    EXPECT_EQ(strikes.type(), ostrana::dt_float32);
    const auto times = values(strikes);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(strikes.retrieve_attribute("Context").read<std::string>(), "Left");
    EXPECT_EQ(strikes.retrieve_attribute("Subject").read<std::string>(), "A22");
    EXPECT_EQ(strikes.retrieve_attribute("Type").read<std::string>(), "Foot Strike");
    // Icons is a list of one element, not a scalar, hence the check of its shape before its value.
    const ostrana::data_attribute icons = strikes.retrieve_attribute("Icons");
    EXPECT_EQ(icons.type(), ostrana::dt_int32);
    EXPECT_EQ(icons.shape().dimensions(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(values<std::int32_t>(icons), (std::vector<std::int32_t>{1}));
}

TEST_F(C3dCallables, HeaderEventsWithoutAnEventGroup)
{
    import_sample("sample01_Eb015pi.c3d");
    ASSERT_TRUE(c3d_testing::detect_events(root));
    const ostrana::data_group events = root.retrieve_group("Format/Events");
    // Header events carry a label but no context, so the label alone names the set. The same label
    // becomes the Type, Context and Subject stay empty, and the icon is 0.
    EXPECT_EQ(events.list_set_children_name(), (strings{"RHS", "RIC", "RTO"}));
    const ostrana::data_set set = events.retrieve_set("RHS");
    EXPECT_EQ(values(set), (std::vector<float>{5.4F}));
    EXPECT_EQ(set.retrieve_attribute("Context").read<std::string>(), "");
    EXPECT_EQ(set.retrieve_attribute("Subject").read<std::string>(), "");
    EXPECT_EQ(set.retrieve_attribute("Type").read<std::string>(), "RHS");
    EXPECT_EQ(values<std::int32_t>(set.retrieve_attribute("Icons")), (std::vector<std::int32_t>{0}));
}

c3d_builder file_with_both_kinds_of_event()
{
    c3d_builder b = plain_file(84, 0, 0, 0, 0);
    // This event must not show up in the results: with an EVENT group present, no set "HDR" is
    // expected.
    b.header.events = {{1.0F, "HDR"}};
    b.group(4, "EVENT");
    b.integers(4, "USED", {3}, {});
    // The first two events share context and label and so fall into one set; the third makes a set
    // of its own. The last argument is the text width, here that of "Right".
    b.texts(4, "CONTEXTS", {"Left", "Left", "Right"}, 5);
    b.texts(4, "LABELS", {"Foot_Strike", "Foot_Strike", "Heel"}, 11);
    b.texts(4, "DESCRIPTIONS", {"", "second", "x"}, 6);
    // (minutes, seconds) pairs: 60.5 s, 2.5 s, 3 s.
    b.reals(4, "TIMES", {1, 0.5F, 0, 2.5F, 0, 3}, {2, 3});
    // An icon of -1 is expected to come out as 0, while 7 is kept.
    b.integers(4, "ICON_IDS", {-1, -1, 7}, {3});
    return b;
}

TEST_F(C3dCallables, TheEventGroupWinsOverHeaderEvents)
{
    import(file_with_both_kinds_of_event().build());
    ASSERT_TRUE(c3d_testing::detect_events(root));
    // Twice: a set that exists is rewritten, not appended to.
    ASSERT_TRUE(c3d_testing::detect_events(root));
    const ostrana::data_group events = root.retrieve_group("Format/Events");
    EXPECT_EQ(events.list_set_children_name(), (strings{"LeftFootStrike", "RightHeel"}));
    const ostrana::data_set strike = events.retrieve_set("LeftFootStrike");
    // The file gives the later event first: 1 min 0.5 s is 60.5 s, then 2.5 s. The set must hold
    // them in order of time, and two values rather than four shows that the second run replaced
    // the first.
    EXPECT_EQ(values(strike), (std::vector<float>{2.5F, 60.5F}));
    // Three forms of one label: Label keeps the underscore, Type has a space in its place, and the
    // set name drops it.
    EXPECT_EQ(strike.retrieve_attribute("Label").read<std::string>(), "Foot_Strike");
    EXPECT_EQ(strike.retrieve_attribute("Type").read<std::string>(), "Foot Strike");
    EXPECT_EQ(strike.retrieve_attribute("Description").read<std::string>(), "second");
    EXPECT_EQ(values<std::int32_t>(strike.retrieve_attribute("Icons")), (std::vector<std::int32_t>{0}));
    const ostrana::data_set heel = events.retrieve_set("RightHeel");
    EXPECT_EQ(heel.retrieve_attribute("Type").read<std::string>(), "Heel");
    EXPECT_EQ(values<std::int32_t>(heel.retrieve_attribute("Icons")), (std::vector<std::int32_t>{7}));
}

TEST_F(C3dCallables, ThePartSeparatorIsWhatNamesLose)
{
    import(file_with_both_kinds_of_event().build());
    // With "ef" as separator, "LeftFoot_Strike" loses those two letters and becomes
    // "LtFoot_Strike". The underscore now stays, and "RightHeel" has nothing to lose. The context
    // is joined before the removal, or "Left" would have remained whole.
    ASSERT_TRUE(c3d_testing::evaluate(root, {{"callable_unit", "org.c3d.events-detect"},
                                             {"DestinationGroup", "Other"},
                                             {"PartSeparator", "ef"}}));
    EXPECT_EQ(root.retrieve_group("Other").list_set_children_name(), (strings{"LtFoot_Strike", "RightHeel"}));
}

TEST_F(C3dCallables, NoEventsStillMakeTheGroup)
{
    import_sample("ezc3dtf_Optotrak.c3d");
    ASSERT_TRUE(c3d_testing::detect_events(root));
    // The group is made even when there is nothing to put in it, so a reader can open it and find
    // no sets instead of having to test for it.
    EXPECT_TRUE(root.exists_group("Format/Events"));
    EXPECT_EQ(root.retrieve_group("Format/Events").list_set_children_name(), strings{});
}

TEST_F(C3dCallables, AMissingSourceGroupFails)
{
    const pembrix::status s =
        c3d_testing::evaluate(root, {{"callable_unit", "org.c3d.events-detect"}, {"SourceGroup", "Nowhere"}});
    EXPECT_EQ(s.value(), 32);
    // The last contextual message is the one compared, and it must name the group that was asked
    // for.
    EXPECT_EQ(s.contextual_messages().back(), "No source group 'Nowhere'");
}

// ---- rotations --------------------------------------------------------------------------------

TEST_F(C3dCallables, RotationsBecomeSegmentPoses)
{
    c3d_builder b = plain_file(86, 0, 0, 0, 3);
    b.group(6, "ROTATION");
    b.integers(6, "USED", {2}, {});
    b.integers(6, "DATA_START", {0}, {}); // set by the builder
    b.integers(6, "RATIO", {1}, {});
    b.reals(6, "RATE", {100}, {});
    b.texts(6, "LABELS", {"Pelvis", "Thigh"}, 6);
    // Pose (r, c) of signal k at sample s is 1000 s + 100 k + 10 r + c; the file keeps it by columns.
    auto pose = [](int s, int k, int r, int c) { return static_cast<float>(1000 * s + 100 * k + 10 * r + c); };
    for (int s = 0; s < 3; ++s)
    {
        std::vector<float> sample;
        for (int k = 0; k < 2; ++k)
        {
            // j runs down the columns: j % 4 is the row and j / 4 the column, so j = 1 is row 1 of
            // column 0. With the reliability, each signal takes 17 values per sample.
            for (int j = 0; j < 16; ++j)
                sample.push_back(pose(s, k, j % 4, j / 4));
            // A negative reliability marks the pose as invalid. It is set for Thigh at sample 1
            // alone, so that the check below can tell one lost pose from its valid neighbours in
            // both signal and time.
            sample.push_back(k == 1 && s == 1 ? -1.0F : 0.5F); // reliability
        }
        b.rotation_samples.push_back(sample);
    }
    import(b.build());
    // The imported set has 16 values per signal, not 17: the reliability is not kept as an element
    // of the pose.
    EXPECT_EQ(root.retrieve_set("Format/Data/Rotations").shape(false).dimensions(), (std::vector<std::int64_t>{16, 2, 3}));
    ASSERT_TRUE(c3d_testing::detect_rotations(root));
    const ostrana::data_group segments = root.retrieve_group("Format/Data/Skeleton/Segments");
    EXPECT_EQ(segments.list_group_children_name(), (strings{"Pelvis", "Thigh"}));
    for (int k = 0; k < 2; ++k)
    {
        const ostrana::data_set t = segments.retrieve_set(k == 0 ? "Pelvis/T_SCS" : "Thigh/T_SCS");
        EXPECT_EQ(t.shape(false).dimensions(), (std::vector<std::int64_t>{4, 4, 3}));
        EXPECT_EQ(t.retrieve_attribute("SampleRate").read<double>(), 100.0);
        const auto v = values(t);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int s = 0; s < 3; ++s)
                {
                    // Samples vary fastest, then columns, then rows. Row 1, column 2, sample 1 is
                    // at (1 * 4 + 2) * 3 + 1 = 19, and for Pelvis it must hold 1012.
                    const float got = v[static_cast<std::size_t>((r * 4 + c) * 3 + s)];
                    // NaN compares unequal to everything, itself included, so the invalid pose
                    // needs isnan. The other values are whole numbers up to 2133, which a float
                    // holds exactly, so they can be compared without a tolerance.
                    if (k == 1 && s == 1)
                        EXPECT_TRUE(std::isnan(got));
                    else
                        EXPECT_EQ(got, pose(s, k, r, c)) << k << " " << r << " " << c << " " << s;
                }
    }
}

TEST_F(C3dCallables, NoRotationDataGivesAnEmptySegmentsGroup)
{
    import_sample("sample01_Eb015sr.c3d");
    ASSERT_TRUE(c3d_testing::detect_rotations(root));
    EXPECT_TRUE(root.exists_group("Format/Data/Skeleton/Segments"));
    EXPECT_EQ(root.retrieve_group("Format/Data/Skeleton/Segments").list_group_children_name(), strings{});
}

// ---- force platforms --------------------------------------------------------------------------

// The centre of pressure of sample i in the laboratory, as the ground reaction wrench finds it:
// the moment moved to the surface origin, the point where it has no horizontal part, mapped.
vec3 centre_of_pressure(const ostrana::data_group& platform, std::size_t i, std::size_t n)
{
    std::vector<float> f, m;
    platform.retrieve_set("F_HO^LCS").read_values(f);
    platform.retrieve_set("M_HO^LCS").read_values(m);
    std::vector<float> p, t;
    platform.retrieve_attribute("p_SO^LCS").read_values(p);
    platform.retrieve_attribute("T_LCS").read_values(t);
    // The sets hold all x values, then all y, then all z. With n = 2, the y of sample 1 is at
    // index 3.
    const vec3 force{f[i], f[n + i], f[2 * n + i]};
    // Moving the moment from the frame's origin to p subtracts p x F, which is the same as adding
    // F x p. The order of the factors matters: swapped, the sign would be wrong.
    const vec3 moment = vec3{m[i], m[n + i], m[2 * n + i]} + cross(force, {p[0], p[1], p[2]});
    // At the surface origin a force at (dx, dy) gives Mx = dy * Fz and My = -dx * Fz, hence the
    // two signs. For Fz = 500 at (30, -45), Mx is -22500 and My is -15000, which gives back -45
    // and 30. Fz must not be zero.
    const vec3 local{p[0] - moment[1] / force[2], p[1] + moment[0] / force[2], p[2]};
    return ostrana_testing::place(t, local);
}

TEST_F(C3dCallables, AtPeakLoadEverySamplePlatformsCentreOfPressureLiesInsideItsCorners)
{
    for (const char* name : {"sample01_Eb015pi.c3d", "sample01_Eb015sr.c3d", "sample02_dec_real.c3d",
                             "sample03_gait-pig.c3d", "sample10_TYPE-2.c3d", "sample10_TYPE-4.c3d"})
    {
        SCOPED_TRACE(name);
        // A store for each file keeps platforms of one file from being found when the next is
        // checked.
        ostrana::data_store one;
        ostrana::data_group r = one.root();
        ASSERT_TRUE(ostrana_testing::import_c3d_file(r, ostrana_testing::c3d_sample_path(name)));
        // Detection looks up the platform's channels as separate sets, so the split has to come
        // first.
        c3d_testing::split_analogs(r);
        std::int32_t used = 0;
        r.retrieve_group("Format/Metadata/FORCE_PLATFORM").retrieve_attribute("USED").read(used);
        // Without a platform the loop below would run zero times and the file would pass
        // unchecked.
        ASSERT_GT(used, 0);
        for (int n = 1; n <= used; ++n)
        {
            ASSERT_TRUE(c3d_testing::detect_platform(r, n));
            const ostrana::data_group platform = r.retrieve_group("Devices/ForcePlate/FP" + std::to_string(n));
            std::vector<float> f;
            platform.retrieve_set("F_HO^LCS").read_values(f);
            const std::size_t samples = f.size() / 3;
            std::size_t peak = 0;
            // The centre of pressure divides by the vertical force, so it means little on an
            // unloaded plate. The largest force in size is taken, whatever its sign.
            for (std::size_t i = 0; i < samples; ++i)
                if (std::fabs(f[2 * samples + i]) > std::fabs(f[2 * samples + peak]))
                    peak = i;
            const vec3 cop = centre_of_pressure(platform, peak, samples);
            EXPECT_TRUE(inside_corners(cop, values<float>(platform.retrieve_attribute("Corners"))))
                << "platform " << n << " at " << cop[0] << ", " << cop[1] << ", " << cop[2];
            EXPECT_EQ(platform.retrieve_attribute("NumSamples").read<std::uint64_t>(), samples);
        }
    }
}

// A platform of each type under a known load: a force F in the platform's frame, applied at the
// point (dx, dy) of its surface (from the surface origin) with a free moment Tz. The platform lies
// in the floor turned by a quarter turn: its x along the laboratory's y, its z down.
struct known_load
{
    vec3 force;
    double dx, dy, tz;
};

// Apart from the vertical force, each component changes sign between the two loads, so a swapped
// axis or a lost sign shows in at least one of them.
constexpr known_load loads[] = {{{10, -20, 500}, 30, -45, 7}, {{-5, 12, 820}, -120, 80, -3}};
// Corner by corner, x, y, z each: (600, 400), (600, 0), (0, 0), (0, 400) at height 0. Their mean
// is lab_centre, which has to be changed along with them.
constexpr std::array<float, 12> corner_file_order = {600, 400, 0, 600, 0, 0, 0, 0, 0, 0, 400, 0};
constexpr vec3 lab_centre{300, 200, 0};

struct platform_case
{
    int type;
    vec3 stored_origin; // as the file stores it
    vec3 surface_origin; // the surface origin in the platform's frame it means
};

// CAL_MATRIX of the type-4 case: a diagonal and one cross-talk term, by rows.
double calibration(int r, int c)
{
    // The forces and the moments have different factors, so a mix-up of the two halves would show.
    if (r == c)
        return r < 3 ? 2.0 : 5.0;
    return r == 0 && c == 1 ? 0.5 : 0.0;
}

// Works backwards from the load to the channel values a platform of the given type would record.
// The result has eight values for type 3 and six for the others, in the order in which CHANNEL
// lists them.
std::vector<float> channels_for(const platform_case& p, const known_load& load)
{
    const vec3 so = p.surface_origin;
    const vec3 point{so[0] + load.dx, so[1] + load.dy, so[2]};
    // The moment about the frame's origin. For surface origin (3, -2, -40) and the first load, the
    // point is (33, -47, -40) and the cross product (-24300, -16900, -190); the free moment of 7
    // then makes the last -183.
    vec3 moment = cross(point, load.force);
    moment[2] += load.tz;
    const vec3& f = load.force;
    switch (p.type)
    {
    // Type 1 records the point of application itself, measured from the surface origin, and the
    // free moment, so it takes dx, dy and tz and not the moment computed above.
    case 1: return {float(f[0]), float(f[1]), float(f[2]), float(load.dx), float(load.dy), float(load.tz)};
    case 2: return {float(f[0]), float(f[1]), float(f[2]), float(moment[0]), float(moment[1]), float(moment[2])};
    case 4:
    {
        // Solve CAL s = w: diagonal but for the (0, 1) term.
        const double w[6] = {f[0], f[1], f[2], moment[0], moment[1], moment[2]};
        std::vector<float> s(6);
        // Runs down to 1 and leaves out row 0, which needs s[1]. For the first load s[1] = -20 / 2
        // = -10 and s[0] = (10 + 5) / 2 = 7.5; check: 2 * 7.5 + 0.5 * -10 = 10.
        for (int i = 5; i >= 1; --i)
            s[i] = float(w[i] / calibration(i, i));
        s[0] = float((w[0] - calibration(0, 1) * s[1]) / calibration(0, 0));
        return s;
    }
    case 3:
    {
        // Sensors at (+-a, +-b) in quadrant order, the wrench spread over them.
        const double a = 210, b = 260;
        // The half distances a and b must agree with the x and y of the stored origin in the
        // type-3 cases, 210 and 260, since the file gives them to the detection there.
        const double x[4] = {a, -a, -a, a}, y[4] = {b, b, -b, -b};
        std::vector<float> s(8);
        // The x forces act at y = b and y = -b, so their difference alone carries the vertical
        // moment: b * (Fx34 - Fx12) = Mz. Their sum remains Fx. The y forces are split evenly and
        // add no moment.
        s[0] = float((f[0] - moment[2] / b) / 2); // Fx12
        s[1] = float((f[0] + moment[2] / b) / 2); // Fx34
        s[2] = float(f[1] / 2);                   // Fy14
        s[3] = float(f[1] / 2);                   // Fy23
        // The signs of x and y cancel over the four sensors, so the sum is Fz. Weighted by y the
        // forces give Mx, and weighted by -x they give My.
        for (int k = 0; k < 4; ++k)
            s[4 + k] = float(f[2] / 4 + moment[0] / (4 * b * b) * y[k] - moment[1] / (4 * a * a) * x[k]);
        return s;
    }
    }
    return {};
}

TEST_F(C3dCallables, SyntheticPlatformsOfEveryTypeUnderAKnownLoad)
{
    // Every case has its surface at z = -40, so a stored z of +40 is the legacy form. It turns all
    // three signs for type 2. For type 3, x and y are sensor distances, not an offset, which is
    // why the expected origin is 0 there.
    const platform_case cases[] = {
        {2, {3, -2, -40}, {3, -2, -40}},
        {2, {-3, 2, 40}, {3, -2, -40}}, // the legacy sign
        {4, {3, -2, -40}, {3, -2, -40}},
        {1, {3, -2, -40}, {3, -2, -40}},
        {3, {210, 260, -40}, {0, 0, -40}},
        {3, {210, 260, 40}, {0, 0, -40}}, // the legacy sign: z only
    };
    for (const auto& p : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << p.type << ", stored origin z " << p.stored_origin[2]);
        const auto count = static_cast<std::uint16_t>(p.type == 3 ? 8 : 6);
        c3d_builder b = plain_file(85, 0, count, 1, 2);
        std::vector<std::string> labels;
        std::vector<std::int16_t> channel;
        for (int c = 0; c < count; ++c)
        {
            labels.push_back("CH" + std::to_string(c + 1));
            channel.push_back(static_cast<std::int16_t>(c + 1));
        }
        b.texts(2, "LABELS", labels, 4);
        b.group(3, "FORCE_PLATFORM");
        b.integers(3, "USED", {1}, {});
        b.integers(3, "TYPE", {static_cast<std::int16_t>(p.type)}, {1});
        b.integers(3, "CHANNEL", channel, {static_cast<std::uint8_t>(count), 1});
        b.reals(3, "CORNERS", {corner_file_order.begin(), corner_file_order.end()}, {3, 4, 1});
        b.reals(3, "ORIGIN", {float(p.stored_origin[0]), float(p.stored_origin[1]), float(p.stored_origin[2])}, {3, 1});
        std::vector<float> cal;
        // Columns are the outer loop because the file stores the first index fastest. The
        // cross-talk term of row 0, column 1 lands at position 6; with the loops exchanged it
        // would be read as row 1, column 0.
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 6; ++r)
                cal.push_back(float(calibration(r, c))); // by columns
        // Written for every type, but the channels of types 1, 2 and 3 are made without it, so the
        // detection must not apply it to them.
        b.reals(3, "CAL_MATRIX", cal, {6, 6, 1});
        // One frame per load, so sample i of the result belongs to loads[i].
        for (const auto& load : loads)
        {
            const auto s = channels_for(p, load);
            b.frames.push_back(std::vector<double>(s.begin(), s.end()));
        }
        ostrana::data_store one;
        ostrana::data_group r = one.root();
        ASSERT_TRUE(c3d_testing::import_bytes(r, b.build()));
        c3d_testing::split_analogs(r);
        ASSERT_TRUE(c3d_testing::detect_platform(r, 1));
        const ostrana::data_group platform = r.retrieve_group("Devices/ForcePlate/FP1");

        std::vector<float> f, m;
        platform.retrieve_set("F_HO^LCS").read_values(f);
        platform.retrieve_set("M_HO^LCS").read_values(m);
        ASSERT_EQ(f.size(), 6u);
        for (std::size_t i = 0; i < 2; ++i)
        {
            const auto& load = loads[i];
            // Uses the origin the file means, not the one it stores, so a legacy sign that was not
            // turned shows up in the moments.
            const vec3 point{p.surface_origin[0] + load.dx, p.surface_origin[1] + load.dy, p.surface_origin[2]};
            vec3 moment = cross(point, load.force);
            moment[2] += load.tz;
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(f[c * 2 + i], load.force[c], 1e-3) << "force " << c;
                // The tolerance is 0.5, wider than that of the forces, because the moments reach
                // 98600 in size and pass through single precision.
                EXPECT_NEAR(m[c * 2 + i], moment[c], 1e-5 * 50000) << "moment " << c;
            }
            // The laboratory point of the load: the plate's centre, then dx along its x (the
            // laboratory's y) and dy along its y (the laboratory's x).
            const vec3 expected{lab_centre[0] + load.dy, lab_centre[1] + load.dx, 0};
            // For the first load the expected point is (300 - 45, 200 + 30, 0) = (255, 230, 0).
            const vec3 cop = centre_of_pressure(platform, i, 2);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(cop[c], expected[c], 1e-3) << "centre of pressure " << c;
        }
        EXPECT_EQ(values<float>(platform.retrieve_attribute("p_SO^LCS")),
                  (std::vector<float>{float(p.surface_origin[0]), float(p.surface_origin[1]), float(p.surface_origin[2])}));
        // The translation that brings the surface origin to the plate's centre. For (3, -2, -40)
        // it is (302, 197, -40): the turned origin (-2, 3, 40) added to it gives (300, 200, 0).
        const vec3 t{lab_centre[0] - p.surface_origin[1], lab_centre[1] - p.surface_origin[0], lab_centre[2] + p.surface_origin[2]};
        const std::vector<float> transform{0, 1, 0, float(t[0]), 1, 0, 0, float(t[1]), 0, 0, -1, float(t[2]), 0, 0, 0, 1};
        const auto stored = values<float>(platform.retrieve_attribute("T_LCS"));
        ASSERT_EQ(stored.size(), 16u);
        for (std::size_t k = 0; k < 16; ++k)
            EXPECT_NEAR(stored[k], transform[k], 1e-4) << "T_LCS " << k;
        // The same corners as in the file, but regrouped: the four x, then the four y, then the
        // four z.
        EXPECT_EQ(values<float>(platform.retrieve_attribute("Corners")),
                  (std::vector<float>{600, 600, 0, 0, 400, 0, 0, 400, 0, 0, 0, 0}));
        EXPECT_EQ(platform.retrieve_attribute("SampleRate").read<double>(), 100.0);
        EXPECT_EQ(platform.retrieve_attribute("NumSamples").read<std::uint64_t>(), 2u);
    }
}

TEST_F(C3dCallables, PlatformDetectionFailsWithWhatIsMissing)
{
    import_sample("sample10_TYPE-2.c3d");
    c3d_testing::split_analogs(root);
    const pembrix::status beyond = c3d_testing::detect_platform(root, 3);
    EXPECT_EQ(beyond.value(), 32);
    EXPECT_EQ(beyond.contextual_messages().back(), "No force platform 2 (FORCE_PLATFORM:USED is 1)");
    // Recreated empty, so that the group is found and the failure is about the channel.
    root.delete_group("Format/Data/AnalogsExport");
    root.create_group("Format/Data/AnalogsExport");
    const pembrix::status missing = c3d_testing::detect_platform(root, 1);
    EXPECT_EQ(missing.value(), 32);
    EXPECT_EQ(missing.contextual_messages().back(),
              "No analog channel 'FX1' in 'Format/Data/AnalogsExport' for force platform 1");
}

// An entry of 0 (what an export writes for a channel it did not write) names no channel.
TEST_F(C3dCallables, PlatformDetectionSaysAnEntryOfZeroNamesNoChannel)
{
    import_sample("sample10_TYPE-2.c3d");
    c3d_testing::split_analogs(root);
    ostrana::data_attribute channel = root.retrieve_group("Format/Metadata/FORCE_PLATFORM").retrieve_attribute("CHANNEL");
    std::vector<std::int16_t> numbers;
    channel.read_values(numbers);
    // Index 2 is the third entry, which the message counts from 1.
    numbers[2] = 0;
    ASSERT_TRUE(channel.write_values(numbers));
    const pembrix::status failed = c3d_testing::detect_platform(root, 1);
    // A status is true on success. The check stands before back(), which needs at least one
    // message.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.contextual_messages().back(),
              "Force platform 1 has no analog channel at entry 3 of FORCE_PLATFORM:CHANNEL (the entry holds 0)");
}

// A caller that found the platform's channels names their sets in "ChannelSets", in CHANNEL's
// order: the detection takes those, whatever CHANNEL and ANALOG:LABELS say.
TEST_F(C3dCallables, PlatformDetectionTakesTheChannelSetsItIsGiven)
{
    import_sample("sample10_TYPE-2.c3d");
    c3d_testing::split_analogs(root);
    // Returns the forces on success or the last message on failure, the other part being empty.
    // The runs share one root, so forces of an earlier run may still be there; the status decides
    // whether they are read.
    const auto detected = [&](const nlohmann::json& sets) {
        nlohmann::json request = ostrana_testing::platform_detect_request(1);
        if (!sets.is_null())
            request["ChannelSets"] = sets;
        const pembrix::status status = c3d_testing::evaluate(root, request);
        return std::pair{status ? values(root.retrieve_set("Devices/ForcePlate/FP1/F_HO^LCS")) : std::vector<float>{},
                         status ? std::string() : status.contextual_messages().back()};
    };
    // A null request leaves ChannelSets out, so this is the detection's own choice of channels and
    // the reference for the runs below.
    const auto [found, none] = detected(nullptr);
    ASSERT_FALSE(found.empty()) << none;
    const strings in_order = {"FX1", "FY1", "FZ1", "MX1", "MY1", "MZ1"};
    EXPECT_EQ(detected(in_order).first, found);
    EXPECT_EQ(detected(strings{}).first, found) << "an empty list: the detection finds them itself";
    // Given in another order, the force components follow the sets given.
    const auto swapped = detected(strings{"FY1", "FX1", "FZ1", "MX1", "MY1", "MZ1"}).first;
    // Equal sizes must be certain before the ranges below are taken from both vectors.
    ASSERT_EQ(swapped.size(), found.size());
    const std::size_t n = found.size() / 3;
    // With FY1 given first, the x force of this run must be the y force of the reference, which is
    // its second block of n values.
    EXPECT_EQ(std::vector<float>(swapped.begin(), swapped.begin() + static_cast<std::ptrdiff_t>(n)),
              std::vector<float>(found.begin() + static_cast<std::ptrdiff_t>(n),
                                 found.begin() + static_cast<std::ptrdiff_t>(2 * n)));
    EXPECT_EQ(detected(strings{"FX1", "FY1", "FZ1"}).second,
              "ChannelSets names 3 channels for force platform 1, whose type uses 6");
    // Six names pass the check of the number, so this reaches the lookup of each set and fails on
    // the last.
    EXPECT_EQ(detected(strings{"FX1", "FY1", "FZ1", "MX1", "MY1", "Gone"}).second,
              "No analog channel 'Gone' in 'Format/Data/AnalogsExport' for force platform 1");
}

} // namespace
