// Point editing as the store holds it: the "MetricType" of new and retyped points, links that
// cannot be made, and groups an acquisition lacks.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using names = std::vector<std::string>;

// The editing calls go through the functions Python uses, while the checks look straight into the
// store's groups and sets, so an edit that only returned the right lists would not pass.
class point_editing : public python_test
{
protected:
    static ostrana::data_group group(ostrana::data_store store, const std::string& name)
    {
        return store.root().retrieve_group("Format/Data/" + name);
    }

    // Reads the attribute from the set itself. A point's type is kept twice, in the group it lies
    // in and in this text, and a test has to look at both.
    static std::string metric_type(const ostrana::data_group& owner, const std::string& name)
    {
        return owner.retrieve_set(name).retrieve_attribute("MetricType").read<std::string>();
    }

    // Runs a list-returning editing function and drops its two outputs.
    template <typename Editing>
    static void edit(Editing&& editing)
    {
        call_with_outputs(std::forward<Editing>(editing));
    }
};

TEST_F(point_editing, appended_and_retyped_points_carry_their_type)
{
    // One point over 4 frames. It is named "unamed_0" and starts in "Markers".
    ostrana::data_store store = qvtNewAcquisition(1, 4);
    // One row for each of the 4 frames and one column for each of the 3 components.
    qvt::py_ref values = evaluate("np.ones((4, 3))");
    edit([&](PyObject*& v, PyObject*& i) { qvtAppendPoint(v, i, store, "moment", "M", values.get()); });
    EXPECT_EQ(metric_type(group(store, "Moments"), "M"), "moment");
    // M is the only set in "Moments" and still has index 1, because the index counts the points of
    // all types together and "unamed_0" already has 0.
    EXPECT_EQ(qvt::relative_set_index(group(store, "Moments").retrieve_set("M")), 1u);

    // Retyping by label moves the set to the other group and rewrites its "MetricType"; the old
    // group must not keep a copy.
    edit([&](PyObject*& v, PyObject*& i) { qvtSetPointType(v, i, store, "M", "power"); });
    EXPECT_TRUE(fixtures::set_names(group(store, "Moments")).empty());
    EXPECT_EQ(fixtures::set_names(group(store, "Powers")), names{"M"});
    EXPECT_EQ(metric_type(group(store, "Powers"), "M"), "power");
    // A point can also be named by its index over all types. Index 0 is still "unamed_0", since
    // moving M did not renumber it.
    edit([&](PyObject*& v, PyObject*& i) { qvtSetPointType(v, i, store, 0, "angle"); });
    EXPECT_EQ(metric_type(group(store, "Angles"), "unamed_0"), "angle");
    EXPECT_TRUE(errors().empty());
}

TEST_F(point_editing, a_refused_matrix_type_makes_no_channel)
{
    ostrana::data_store store = qvtNewAcquisition(1, 4);
    // The shape is right for 4 frames, so only the int16 element type can be the reason for
    // refusal.
    qvt::py_ref values = evaluate("np.ones((4, 3), dtype=np.int16)");
    const auto raised = translate([&] {
        edit([&](PyObject*& v, PyObject*& i) { qvtAppendPoint(v, i, store, "marker", "P", values.get()); });
    });
    EXPECT_EQ(raised.type, PyExc_RuntimeError);
    // No set named "P" may stay behind, since a half-made channel would count as a point later.
    EXPECT_EQ(fixtures::set_names(group(store, "Markers")), names{"unamed_0"});
}

TEST_F(point_editing, a_type_whose_group_is_missing_keeps_the_point)
{
    ostrana::data_store store = qvtNewAcquisition(2, 4);
    // The group is removed so that "power" is a valid type with nowhere to go.
    store.root().delete_group("Format/Data/Powers");
    const auto raised = translate([&] {
        edit([&](PyObject*& v, PyObject*& i) { qvtSetPointType(v, i, store, 1, "power"); });
    });
    EXPECT_EQ(raised.message, "Impossible to retrieve group with path : 'Format/Data/Powers'");
    // Both points are still listed and the second still says "marker", so the failed move changed
    // neither the place nor the type.
    EXPECT_EQ(fixtures::set_names(group(store, "Markers")), (names{"unamed_0", "unamed_1"}));
    EXPECT_EQ(metric_type(group(store, "Markers"), "unamed_1"), "marker");
}

TEST_F(point_editing, a_refused_rename_leaves_the_label_as_it_was)
{
    ostrana::data_store store = qvtNewAcquisition(2, 4);
    // The wanted label already belongs to point 0. The raised error is dropped here, because the
    // test is about the state left in the store.
    translate([&] { edit([&](PyObject*& v, PyObject*& i) { qvtSetPointLabel(v, i, store, 1, "unamed_0"); }); });
    const ostrana::data_group markers = group(store, "Markers");
    EXPECT_EQ(markers.retrieve_set("unamed_1").retrieve_attribute("Label").read<std::string>(), "unamed_1");
    // Index 0 shows that "unamed_0" is still the first point and was not replaced by the one to be
    // renamed.
    EXPECT_EQ(qvt::relative_set_index(markers.retrieve_set("unamed_0")), 0u);
}

TEST_F(point_editing, clearing_stops_at_the_first_missing_group_after_emptying_the_earlier_ones)
{
    ostrana::data_store store = qvtNewAcquisition(2, 4);
    // A third point with index 2, so that a group other than "Markers" has something to empty
    // before the missing one is reached.
    qvt::create_channel(group(store, "Moments"), "M", 2, "");
    // "Powers" comes last in the order of the point groups, so the four others are reached before
    // the error.
    store.root().delete_group("Format/Data/Powers");
    EXPECT_EQ(translate([&] { qvtClearPoints(store); }).message,
              "Impossible to retrieve group with path : 'Format/Data/Powers'");
    // "Angles" and "Forces" were empty from the start; "Markers" and "Moments" show that the
    // earlier groups are not filled again after the error.
    for (const auto& name : names{"Angles", "Forces", "Markers", "Moments"})
        EXPECT_TRUE(fixtures::set_names(group(store, name)).empty()) << name;
}

// Channels that are region references into one raw set, as a slicing split leaves them: values
// are written through the references, and the sets move and rename like copies.
class reference_channels : public point_editing
{
protected:
    static constexpr std::uint64_t frames = 4;

    void SetUp() override
    {
        // No points of its own, so the two made below are the only channels and can take the
        // indexes 0 and 1.
        store = qvtNewAcquisition(0, static_cast<int>(frames));
        // The extents are component, point and frame. One set holds both points, and each channel
        // refers to its slice.
        raw = store.root().create_set("Format/Raw", ostrana::data_shape({3, 2, frames}), ostrana::dt_float64);
        for (std::uint64_t p = 0; p < 2; ++p)
        {
            // Three starts followed by three counts. For p = 1 the region starts at (0, 1, 0) and
            // spans 3 by 1 by 4, which makes 12 values.
            const std::uint64_t region[6] = {0, p, 0, 3, 1, frames};
            const std::string name = "R" + std::to_string(p);
            // Creating a set from a selection stores references to the region instead of values,
            // so a write to the channel ends up in the raw set.
            ostrana::data_set channel = group(store, "Markers").create_set(name, raw.select(region, 6, false));
            qvt::create_scalar_attribute(channel, "Description", std::string());
            // The indexes follow the order of the points in the raw set, which the tests rely on
            // when they name a point by its place there.
            qvt::create_scalar_attribute(channel, "RelativeSetIndex", static_cast<std::int32_t>(p));
            qvt::create_scalar_attribute(channel, "Label", name);
            qvt::create_scalar_attribute(channel, "Unit", std::string("mm"));
            qvt::create_scalar_attribute(channel, "SampleRate", 100.0);
            qvt::create_scalar_attribute(channel, "StartTime", 0.0);
        }
    }

    // Component c of point p at frame f in the raw set.
    double raw_value(std::uint64_t c, std::uint64_t p, std::uint64_t f) const
    {
        std::vector<double> values;
        raw.read_values(values);
        // Row-major order with the frame running fastest. For c = 2, p = 1 and f = 3 the place is
        // (2 * 2 + 1) * 4 + 3 = 23, the last of the 24 values.
        return values[(c * 2 + p) * frames + f];
    }

    ostrana::data_store store;
    ostrana::data_set raw;
};

TEST_F(reference_channels, values_reach_the_raw_set_through_renames_and_moves)
{
    // A reference type is numbered 100 above the type it refers to. Without this check the test
    // could pass on plain copies.
    ASSERT_EQ(group(store, "Markers").retrieve_set("R1").type(), 100 + ostrana::dt_float64);
    edit([&](PyObject*& v, PyObject*& i) { qvtSetPointLabel(v, i, store, "R1", "Knee"); });
    // The point is looked up by its new label, so the rename has to be complete before the move.
    edit([&](PyObject*& v, PyObject*& i) { qvtSetPointType(v, i, store, "Knee", "angle"); });
    EXPECT_EQ(fixtures::set_names(group(store, "Markers")), names{"R0"});
    EXPECT_EQ(fixtures::set_names(group(store, "Angles")), names{"Knee"});

    // Row f and column c hold f * 3 + c, so each of the 12 values is different and a swap of
    // frames and components would show: frame 2, component 1 holds 7.
    qvt::py_ref values = evaluate("np.arange(12.0).reshape(4, 3)");
    qvtSetPointValues(store, "Knee", values.get());
    for (std::uint64_t c = 0; c < 3; ++c)
        for (std::uint64_t f = 0; f < frames; ++f)
        {
            EXPECT_EQ(raw_value(c, 1, f), static_cast<double>(f * 3 + c));
            // Point 0 has had no values written yet and still reads as NaN, so the write stayed
            // within the region of point 1.
            EXPECT_TRUE(std::isnan(raw_value(c, 0, f)));
        }
    // Six columns, three for each of the two points, though they now lie in different groups.
    qvt::py_ref all = evaluate("np.full((4, 6), 7.0)");
    qvtSetPointsValues(store, all.get());
    // One value from each point, at opposite corners of their regions: the last component and
    // frame of point 0, the first of point 1.
    EXPECT_EQ(raw_value(2, 0, 3), 7.0);
    EXPECT_EQ(raw_value(0, 1, 0), 7.0);
    // Only the retyping logs: these channels carry no "MetricType", and none is made for them.
    EXPECT_EQ(errors(), (names{"Unable to retrieve the attribute 'MetricType'",
                               "The number of elements to write is not the same than in the shape of the attribute"}));
}

TEST_F(reference_channels, a_new_frame_count_leaves_them_their_size)
{
    qvtSetFrameNumber(store, 6);
    // The group's count follows the new frame number even though the channels in it keep their 4
    // frames.
    EXPECT_EQ(group(store, "Markers").retrieve_attribute("NumSamples").read<std::uint64_t>(), 6u);
    EXPECT_EQ(group(store, "Markers").retrieve_set("R0").shape(true).dimensions(), (std::vector<std::int64_t>{3, 1, 4}));
    // The refused resize is logged and not raised, so the call carries on and still updates the
    // count.
    EXPECT_TRUE(logged_error("The number of dimensions for the resizing is not the same than the original number of "
                             "dimensions"));
}

} // namespace
