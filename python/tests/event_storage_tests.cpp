// Events and rotations as stored: the attributes appending writes, read back through the data
// library, and stores the module did not make itself (event sets without "Subject" or "Icons",
// segment poses of several shapes), which Python cannot build.
#include "embedded_python.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ints = std::vector<std::int32_t>;
using floats = std::vector<float>;

// A test over a new acquisition.
class acquisition_test : public python_test
{
protected:
    // Made anew for each test, since the framework constructs a fixture object per test.
    ostrana::data_store acquisition = qvtNewAcquisition();

    // The Python exception a call of the module raises, with both of its outputs released.
    template <typename Call>
    raised raised_by(Call call)
    {
        return translate([&] { call_with_outputs(call); });
    }
};

// Events are added or changed through the module's functions, then the sets below Format/Events
// are read directly to see what was stored. Python outputs are mostly dropped, as the stored
// attributes are the subject. A set handle taken before a change shows the content after it, so
// tests retrieve a set once and read it again.
class event_storage : public acquisition_test
{
protected:
    // Tests call this before appending anything, so the group has to come with a new acquisition.
    ostrana::data_group events() { return acquisition.root().retrieve_group("Format/Events"); }

    // The outputs are released at once. Exceptions are not translated here, so an append that
    // fails ends the test. The default id of -1 leaves the type to the label.
    void append(const std::string& label, double time, const std::string& context, const std::string& subject = "",
                const std::string& description = "", int id = -1)
    {
        call_with_outputs([&](PyObject*& values, PyObject*& info) {
            qvtAppendEvent(values, info, acquisition, label, time, context, subject, description, id);
        });
    }

    static std::string text(const ostrana::data_set& set, const std::string& name)
    {
        return set.retrieve_attribute(name).read<std::string>();
    }

    // Reads the whole attribute, so a set with several icons shows each of them.
    static ints icons(const ostrana::data_set& set)
    {
        ints values;
        set.retrieve_attribute("Icons").read_values(values);
        return values;
    }

    static floats times(const ostrana::data_set& set)
    {
        floats values;
        set.read_values(values);
        return values;
    }

};

TEST_F(event_storage, a_first_append_writes_every_attribute_once)
{
    append("Foot Strike", 1.5, "Left");
    // The set is named by the context followed by the label, with nothing between them.
    const ostrana::data_set set = events().retrieve_set("LeftFoot Strike");
    EXPECT_EQ(set.type(), ostrana::dt_float32);
    EXPECT_EQ(set.shape(false).dimensions(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(times(set), floats{1.5F});
    EXPECT_EQ(text(set, "Context"), "Left");
    EXPECT_EQ(set.retrieve_attribute("Icons").type(), ostrana::dt_int32);
    EXPECT_EQ(icons(set), ints{0});
    EXPECT_EQ(text(set, "Subject"), "");
    EXPECT_EQ(text(set, "Description"), "");
    EXPECT_EQ(text(set, "Type"), "Foot Strike");

    // "Left_" finds the same set, as underscores are dropped from its name. The new time is put in
    // order before 1.5 and the description is replaced, while the context, icon and subject of the
    // first append stay, though this one brings others.
    append("Foot Strike", 0.5, "Left_", "other", "later", 2);
    EXPECT_EQ(times(set), (floats{0.5F, 1.5F}));
    EXPECT_EQ(text(set, "Context"), "Left");
    EXPECT_EQ(icons(set), ints{0});
    EXPECT_EQ(text(set, "Subject"), "");
    EXPECT_EQ(text(set, "Description"), "later");
    EXPECT_EQ(text(set, "Type"), "Foot Strike");
}

TEST_F(event_storage, the_type_comes_from_the_id_then_the_aliases_then_the_label)
{
    // The label and id to append, then the expected set name, type and icon.
    struct case_
    {
        std::string label;
        int id;
        std::string set;
        std::string type;
        std::int32_t icon;
    };
    // Without an id, FS and Foot_Strike become "Foot Strike"; the match is case-sensitive, so fs
    // stays as it is. Ids 0 and 1 override the label, while 7 names no type: FO is still resolved
    // as an alias, and 7 is kept as the icon.
    const std::vector<case_> cases{
        {"Foot_Strike", -1, "LFootStrike", "Foot Strike", 0}, {"FS", -1, "LFS", "Foot Strike", 0},
        {"Foot Off", -1, "LFoot Off", "Foot Off", 0},         {"FO", 7, "LFO", "Foot Off", 7},
        {"Heel", -1, "LHeel", "Heel", 0},                      {"fs", -1, "Lfs", "fs", 0},
        {"Toe", 0, "LToe", "General", 0},                     {"Knee", 1, "LKnee", "Foot Strike", 1},
        {"FS_", 2, "LFS", "Foot Strike", 0},
    };
    // The cases share one acquisition, and their order matters: "FS_" ends in the set LFS that
    // "FS" made, so its id of 2 changes neither type nor icon.
    for (const auto& c : cases)
    {
        append(c.label, 1.0, "L", "", "", c.id);
        const ostrana::data_set set = events().retrieve_set(c.set);
        EXPECT_EQ(text(set, "Type"), c.type) << c.label;
        EXPECT_EQ(icons(set), ints{c.icon}) << c.label;
    }
}

TEST_F(event_storage, set_event_id_writes_every_icon_and_keeps_the_type)
{
    append("Heel", 1.0, "L", "", "", 0);
    ostrana::data_set set = events().retrieve_set("LHeel");
    // Replaces the single icon by two, so that the check can tell writing each element from
    // writing just the first.
    set.create_attribute("Icons", ostrana::data_shape{2}, ostrana::dt_int32).write_values(ints{0, 0});
    // The label is given with an underscore, and the set LHeel is found all the same.
    const output_pair changed = call_with_outputs(
        [&](PyObject*& values, PyObject*& info) { qvtSetEventId(values, info, acquisition, "L_Heel", 2); });
    EXPECT_TRUE(holds("values == {'LHeel': 1.0}", {{"values", changed.first.get()}}));
    EXPECT_EQ(icons(set), (ints{2, 2}));
    // The type was settled by id 0 when the event was appended, and a later id does not derive it
    // again.
    EXPECT_EQ(text(set, "Type"), "General");
}

TEST_F(event_storage, set_event_id_on_a_set_without_icons_says_so)
{
    // Made through the data library, since an append would have written the icons.
    events().create_set("Imported", ostrana::data_shape{1}, ostrana::dt_float32);
    const raised error = raised_by([&](PyObject*& v, PyObject*& i) { qvtSetEventId(v, i, acquisition, "Imported", 1); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Event label 'Imported' has no id to change: its set '/Format/Events/Imported' has no "
                             "\"Icons\" attribute");
    // The refused call must not leave behind the attribute it found missing.
    EXPECT_FALSE(events().retrieve_set("Imported").exists_attribute("Icons"));
}

TEST_F(event_storage, a_set_without_subject_fails_every_events_pair_after_the_change)
{
    append("A", 1.0, "");
    // Has no attributes at all, unlike a set that an append creates.
    events().create_set("Bare", ostrana::data_shape{1}, ostrana::dt_float32);
    const std::string expected =
        "Unexpected error when extracting attribute value : set is /Format/Events/Bare, attribute is Subject";
    raised error = raised_by([&](PyObject*& v, PyObject*& i) { qvtGetEvents(v, i, acquisition); });
    EXPECT_EQ(error.type, PyExc_SystemError);
    EXPECT_EQ(error.message, expected);
    // The event goes to the healthy set A. The time is stored first and the outputs are built
    // afterwards from all event sets, so the call fails on Bare.
    error = raised_by([&](PyObject*& v, PyObject*& i) { qvtAppendEvent(v, i, acquisition, "A", 2.0, ""); });
    EXPECT_EQ(error.type, PyExc_SystemError);
    // The caller gets an exception, yet the new time is there: a repeated call would add it a
    // second time.
    EXPECT_EQ(times(events().retrieve_set("A")), (floats{1.0F, 2.0F}));
}

TEST_F(event_storage, set_event_description_gives_a_set_without_one_its_description)
{
    ostrana::data_set set = events().create_set("Imported", ostrana::data_shape{1}, ostrana::dt_float32);
    // Needed for the call to succeed: the outputs built after the change read the subject of each
    // set.
    set.create_attribute("Subject", ostrana::data_shape(false), ostrana::dt_string).write(std::string("S"));
    call_with_outputs([&](PyObject*& values, PyObject*& info) {
        qvtSetEventDescription(values, info, acquisition, "Imported", "written");
    });
    EXPECT_EQ(text(set, "Description"), "written");
    // The attribute is created as a single text without dimensions, not as a list of one.
    EXPECT_EQ(set.retrieve_attribute("Description").shape().num_dimensions(), 0);
}

TEST_F(event_storage, an_event_set_that_cannot_be_made_is_an_error_not_a_lost_event)
{
    // A group already has the name, so no set can be created under it.
    events().create_group("Taken");
    const raised error =
        raised_by([&](PyObject*& v, PyObject*& i) { qvtAppendEvent(v, i, acquisition, "Taken", 1.0, ""); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Impossible to create the event set 'Taken'");
    EXPECT_FALSE(events().exists_set("Taken"));
}

// Pose sets are built by hand below the segments group, one T_SCS set in a group per segment, and
// read back through the two rotation functions. Values count up in storage order, so a changed
// layout shows in the arrays.
class rotation_storage : public acquisition_test
{
protected:
    // Called again for each pose, so it relies on create_group giving back an existing group with
    // its content.
    ostrana::data_group segments() { return acquisition.root().create_group("Format/Data/Skeleton/Segments"); }

    // A float32 pose set of the dimensions, element i holding i, with its "SampleRate" when given.
    ostrana::data_set add_pose(const std::string& segment, std::vector<std::int64_t> dims, double rate = -1)
    {
        const ostrana::data_shape shape(dims);
        ostrana::data_set set = segments().create_group(segment).create_set("T_SCS", shape, ostrana::dt_float32);
        floats values(static_cast<std::size_t>(shape.num_elements()));
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i);
        set.select(shape, false).write_values(values);
        // A negative rate means no attribute at all, which the failure test needs; a rate of 0
        // would be written.
        if (rate >= 0)
            set.create_attribute("SampleRate", ostrana::data_shape(false), ostrana::dt_float64).write(rate);
        return set;
    }

    struct result
    {
        qvt::py_ref poses;
        qvt::py_ref info;
    };

    // Exceptions pass through, so tests that expect a failure use raised_by.
    result rotations()
    {
        output_pair out = call_with_outputs(
            [&](PyObject*& poses, PyObject*& info) { qvtGetRotations(poses, info, acquisition); });
        return {std::move(out.first), std::move(out.second)};
    }

    result rotation(const std::string& label)
    {
        output_pair out = call_with_outputs(
            [&](PyObject*& pose, PyObject*& info) { qvtGetRotation(pose, info, acquisition, label); });
        return {std::move(out.first), std::move(out.second)};
    }
};

TEST_F(rotation_storage, every_segment_pose_in_name_order_with_the_first_rate)
{
    // Added against the name order and with different rates, so that the listing shows which
    // segment comes first: LeftThigh, whose rate of 100 becomes the frequency of the whole
    // listing.
    add_pose("Pelvis", {4, 4, 100}, 50.0);
    add_pose("LeftThigh", {4, 4, 100}, 100.0);
    const result all = rotations();
    const bindings names{{"poses", all.poses.get()}, {"info", all.info.get()}};
    EXPECT_TRUE(holds("list(poses) == ['LeftThigh', 'Pelvis']", names));
    // 4 x 4 x 100 gives 1600 elements, and ravel runs in row-major order, so the poses are neither
    // transposed nor reordered.
    EXPECT_TRUE(holds("all(p.shape == (4, 4, 100) and p.dtype == np.float32 and "
                      "(p.ravel() == np.arange(1600, dtype=np.float32)).all() for p in poses.values())",
                      names));
    // Comparing the list of items also fixes the order of the keys, which comparing dictionaries
    // would ignore.
    EXPECT_TRUE(holds("list(info.items()) == [('frequency', 100.0), ('units', 'mm')]", names));
    EXPECT_TRUE(holds("type(info['frequency']) is float", names));

    // Asked for alone, the segment reports its own rate, 50, and not that of the first segment.
    const result one = rotation("Pelvis");
    EXPECT_TRUE(holds("np.array_equal(pose, poses['Pelvis']) and info == {'frequency': 50.0, 'units': 'mm'}",
                      {{"pose", one.poses.get()}, {"info", one.info.get()}, {"poses", all.poses.get()}}));
}

TEST_F(rotation_storage, dimensions_of_one_are_squeezed)
{
    add_pose("Pelvis", {4, 4, 1}, 100.0);
    const result all = rotations();
    EXPECT_TRUE(holds("poses['Pelvis'].shape == (4, 4)", {{"poses", all.poses.get()}}));
    const result one = rotation("Pelvis");
    // Row 1, column 2 of a 4 x 4 matrix is element 1 * 4 + 2 = 6; a transposed pose would show 9.
    EXPECT_TRUE(holds("pose.shape == (4, 4) and pose[1, 2] == 6.0", {{"pose", one.poses.get()}}));
}

TEST_F(rotation_storage, an_empty_segments_group_gives_empty_dictionaries)
{
    // Creates the group and no segment. With no pose to take a rate from, info stays empty and
    // lacks even the units.
    segments();
    const result all = rotations();
    EXPECT_TRUE(holds("poses == {} and info == {}", {{"poses", all.poses.get()}, {"info", all.info.get()}}));
}

TEST_F(rotation_storage, failures_name_what_is_missing)
{
    // Must come first: add_pose creates the group whose absence is tested here.
    raised error = raised_by([&](PyObject*& v, PyObject*& i) { qvtGetRotations(v, i, acquisition); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Impossible to retrieve group with path : 'Format/Data/Skeleton/Segments'");

    // No rate is given, so this segment has a pose and lacks its "SampleRate".
    add_pose("Pelvis", {4, 4, 2});
    segments().create_group("Empty");
    // Labels are matched with their case, so "pelvis" does not find "Pelvis".
    error = raised_by([&](PyObject*& v, PyObject*& i) { qvtGetRotation(v, i, acquisition, "pelvis"); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Unable to rotation with given label :  'pelvis'");
    error = raised_by([&](PyObject*& v, PyObject*& i) { qvtGetRotation(v, i, acquisition, "Empty"); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Impossible to retrieve group with path : 'Empty/T_SCS'");
    error = raised_by([&](PyObject*& v, PyObject*& i) { qvtGetRotation(v, i, acquisition, "Pelvis"); });
    EXPECT_EQ(error.type, PyExc_SystemError);
    EXPECT_EQ(error.message, "Unexpected error when extracting attribute value : set is "
                             "/Format/Data/Skeleton/Segments/Pelvis/T_SCS, attribute is SampleRate");
    // A segment without its pose set fails the whole listing as it fails qvtGetRotation.
    error = raised_by([&](PyObject*& v, PyObject*& i) { qvtGetRotations(v, i, acquisition); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    // Empty comes before Pelvis in name order, so its missing pose set is reported and not the
    // missing rate of Pelvis.
    EXPECT_EQ(error.message, "Impossible to retrieve group with path : 'Empty/T_SCS'");
}

} // namespace
