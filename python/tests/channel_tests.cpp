// Groups by path and channels: listing, ordering, lookup by index and label, creation,
// deletion and renumbering.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fixtures::add_channel;
using fixtures::add_channel_group;
using fixtures::indices_of;
using names = std::vector<std::string>;
using indices = std::vector<std::int64_t>;

// Drives the qvt functions that find, order, create and remove channels, and checks their effect
// on groups built in a fresh store. The RelativeSetIndex attribute ties the tests together:
// lookups, sorting, trimming and renumbering go by it, while the set's name is what deletion and
// creation go by. The retrieve functions raise a Python RuntimeError when nothing matches,
// captured here through translate, whereas the find functions return an empty optional. Point
// channels spread over several groups share one numbering, so their functions take the parent
// group and search its children.
class channel_access : public python_test
{
protected:
    // An acquisition whose analog group holds the channels a0 .. a<count - 1> with their indices.
    ostrana::data_group analogs_with(int count)
    {
        // The full path is needed: the functions that take a store or the data group look for the
        // analogs there.
        ostrana::data_group analogs = add_channel_group(root, "Format/Data/AnalogsExport", 10, "EMG");
        // The number in the name equals the index at the start, so the names left after a removal
        // show which indices went.
        for (int i = 0; i < count; ++i)
            add_channel(analogs, "a" + std::to_string(i), i, {1, 1, 10});
        return analogs;
    }

    // Has to precede root, which is initialized from it.
    ostrana::data_store store;
    ostrana::data_group root = store.root();
};

// The parts may be given one by one or joined by slashes, and are looked up below the group passed
// in. The name of the result is still the full path from the root, as the lookup from "Format"
// shows.
TEST_F(channel_access, group_paths_join_their_parts_and_name_the_missing_path)
{
    root.create_group("Format/Data/Skeleton/Segments");
    EXPECT_EQ(qvt::retrieve_group_path(root, "Format", "Data", "Skeleton", "Segments").name(),
              "/Format/Data/Skeleton/Segments");
    EXPECT_EQ(qvt::retrieve_segments_group(store).name(), "/Format/Data/Skeleton/Segments");
    EXPECT_EQ(qvt::retrieve_group_path(root.retrieve_group("Format"), "Data", "Skeleton").name(), "/Format/Data/Skeleton");

    // Here the data group exists but its last part doesn't. The message quotes the whole requested
    // path, not the part that failed.
    auto missing = translate([&] { qvt::retrieve_analogs_export_group(store); });
    EXPECT_EQ(missing.type, PyExc_RuntimeError);
    EXPECT_EQ(missing.message, "Impossible to retrieve group with path : 'Format/Data/AnalogsExport'");
    // A set at the path is no group; the path is quoted relative to the parent.
    root.create_set("Format/Header", ostrana::data_shape{1}, ostrana::dt_int32);
    EXPECT_EQ(translate([&] { qvt::retrieve_group_path(root.retrieve_group("Format"), "Header"); }).message,
              "Impossible to retrieve group with path : 'Header'");
    EXPECT_EQ(translate([&] { qvt::retrieve_metadata_group(store); }).message,
              "Impossible to retrieve group with path : 'Format/Metadata'");

    // Missing groups along the path are created. The second call finds the existing group and
    // leaves its child POINT in place.
    EXPECT_EQ(qvt::retrieve_or_create_group_path(root, "Format/Metadata/POINT/SUB").name(), "/Format/Metadata/POINT/SUB");
    EXPECT_EQ(qvt::retrieve_or_create_group_path(root, "Format/Metadata").list_group_children_name(), names{"POINT"});
}

TEST_F(channel_access, channels_sort_by_index_whatever_their_names_and_a_missing_index_is_zero)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 5, "Mocap");
    add_channel(markers, "a", 2, {3, 1, 5});
    add_channel(markers, "b", 0, {3, 1, 5});
    add_channel(markers, "c", 1, {3, 1, 5});
    std::vector<ostrana::data_set> channels = qvt::list_channels(markers);
    // Listing does not sort: the indices come out as 2, 0, 1. Code that needs index order has to
    // call sort_channels.
    ASSERT_EQ(indices_of(channels), (indices{2, 0, 1}));
    qvt::sort_channels(channels);
    EXPECT_EQ(indices_of(channels), (indices{0, 1, 2}));
    EXPECT_TRUE(qvt::relative_set_index_less(channels[0], channels[1]));
    // A channel is not less than itself, as the standard sorting algorithms require of a
    // comparison.
    EXPECT_FALSE(qvt::relative_set_index_less(channels[1], channels[1]));

    add_channel(markers, "d", std::nullopt, {3, 1, 5});
    channels = qvt::list_channels(markers);
    qvt::sort_channels(channels);
    // The fixture reports a missing index as -1, while the sort reads it as 0. Channel "d"
    // therefore ties with "b" and lands behind it, ahead of index 1.
    EXPECT_EQ(indices_of(channels), (indices{0, -1, 1, 2}));
    EXPECT_EQ(qvt::relative_set_index(channels[1]), 0u);
    // Falling back to 0 is not silent: the failed read of the attribute is logged.
    EXPECT_TRUE(logged_error("Unable to retrieve the attribute 'RelativeSetIndex'"));
}

TEST_F(channel_access, lookups_by_index_name_the_index_when_nothing_matches)
{
    const ostrana::data_group analogs = analogs_with(5);
    EXPECT_EQ(qvt::channel_name(qvt::retrieve_channel(analogs, 4)), "a4");
    // One past the last index and a negative one. Neither wraps around nor is clamped; both raise,
    // with the number quoted in the message.
    for (int index : {5, -1})
    {
        auto error = translate([&] { qvt::retrieve_channel(analogs, index); });
        EXPECT_EQ(error.type, PyExc_RuntimeError);
        EXPECT_EQ(error.message, "Unable to find channel with given index :  '" + std::to_string(index) + "'");
    }
    // The find variant reports absence by an empty optional, and does so for a default-constructed
    // group too.
    EXPECT_FALSE(qvt::find_channel_by_index(analogs, 7).has_value());
    EXPECT_FALSE(qvt::find_channel_by_index(ostrana::data_group(), 0).has_value());
}

// Name and label are set apart, "A" and "B", so a lookup that used the name would find the channel
// in the wrong call. The comparison is case-sensitive: "b" does not match.
TEST_F(channel_access, lookups_by_label_read_the_label_not_the_name)
{
    ostrana::data_group analogs = add_channel_group(root, "Format/Data/AnalogsExport", 10, "EMG");
    add_channel(analogs, "A", 0, {1, 1, 10}, 0.0, std::string("B"));
    EXPECT_EQ(qvt::channel_name(qvt::retrieve_channel(analogs, std::string("B"))), "A");
    auto error = translate([&] { qvt::retrieve_channel(analogs, std::string("A")); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Unable to find channel with given label :  'A'");
    EXPECT_FALSE(qvt::find_channel_by_label(analogs, "b").has_value());
}

// Indices 0 to 4 are spread over three groups, and the label LGRF occurs in two. A lookup by index
// goes through the groups until one holds it, and hands that group back through owner.
TEST_F(channel_access, point_channels_are_found_in_whichever_point_group_holds_them)
{
    ostrana::data_group data = root.create_group("Format/Data");
    ostrana::data_group angles = add_channel_group(data, "Angles", 5, "Mocap");
    ostrana::data_group markers = add_channel_group(data, "Markers", 5, "Mocap");
    ostrana::data_group forces = add_channel_group(data, "Forces", 5, "Mocap");
    add_channel(markers, "LASI", 0, {3, 1, 5});
    add_channel(angles, "LKnee", 1, {3, 1, 5});
    add_channel(markers, "RASI", 2, {3, 1, 5});
    add_channel(forces, "LGRF", 3, {3, 1, 5});
    add_channel(markers, "LGRF", 4, {3, 1, 5});

    ostrana::data_group owner;
    EXPECT_EQ(qvt::retrieve_point_channel(data, 3, owner).name(), "/Format/Data/Forces/LGRF");
    EXPECT_EQ(owner.name(), "/Format/Data/Forces");
    EXPECT_EQ(qvt::retrieve_point_channel(data, 2, owner).name(), "/Format/Data/Markers/RASI");
    EXPECT_EQ(owner.name(), "/Format/Data/Markers");
    // A label in two groups: Forces comes before Markers.
    EXPECT_EQ(qvt::retrieve_point_channel(data, std::string("LGRF"), owner).name(), "/Format/Data/Forces/LGRF");
    EXPECT_EQ(translate([&] { qvt::retrieve_point_channel(data, 5, owner); }).message,
              "Unable to find channel with given index :  '5'");
    EXPECT_EQ(translate([&] { qvt::retrieve_point_channel(data, std::string("RKnee"), owner); }).message,
              "Unable to find channel with given label :  'RKnee'");
    // Two failed lookups came in between. They leave owner as the last successful one set it, so
    // its value means something only after a call that did not raise.
    EXPECT_EQ(owner.name(), "/Format/Data/Forces");

    // Group by group, not by index: Angles gives 1, Forces 3, and Markers 0, 4, 2, its channels
    // being listed by name as LASI, LGRF, RASI.
    EXPECT_EQ(indices_of(qvt::list_point_channels(data)), (indices{1, 3, 0, 4, 2}));
}

TEST_F(channel_access, trailing_channels_go_from_the_count_up)
{
    ostrana::data_group analogs = analogs_with(10);
    // The count is also the first index to go: with 7, the channels 7, 8 and 9 are deleted and 0
    // to 6 stay.
    qvt::remove_trailing_channels(analogs, 7);
    EXPECT_EQ(fixtures::set_names(analogs), (names{"a0", "a1", "a2", "a3", "a4", "a5", "a6"}));
    // A negative count removes nothing, rather than everything from index 0 up.
    qvt::remove_trailing_channels(analogs, -1);
    EXPECT_EQ(fixtures::set_names(analogs).size(), 7u);

    ostrana::data_group data = root.retrieve_group("Format/Data");
    ostrana::data_group markers = add_channel_group(data, "Markers", 5, "Mocap");
    ostrana::data_group angles = add_channel_group(data, "Angles", 5, "Mocap");
    add_channel(markers, "m0", 0, {3, 1, 5});
    add_channel(angles, "g1", 1, {3, 1, 5});
    add_channel(markers, "m2", 2, {3, 1, 5});
    add_channel(angles, "g3", 3, {3, 1, 5});
    // The count applies to the numbering shared by the groups, not to each group's size. Markers
    // and Angles hold two channels each, yet both lose one, those with the indices 2 and 3.
    qvt::remove_trailing_point_channels(data, 2);
    EXPECT_EQ(fixtures::set_names(markers), names{"m0"});
    EXPECT_EQ(fixtures::set_names(angles), names{"g1"});
}

TEST_F(channel_access, deleting_then_shifting_keeps_the_numbering_without_gaps)
{
    ostrana::data_group analogs = analogs_with(5);
    // Deleting leaves the other indices alone, hence the gap between 1 and 3. Closing it is a
    // separate call that the caller has to make with the deleted index.
    qvt::delete_channel(analogs, qvt::retrieve_channel(analogs, 2));
    EXPECT_EQ(indices_of(qvt::list_channels(analogs)), (indices{0, 1, 3, 4}));
    // Indices above 2 drop by one, so 3 and 4 become 2 and 3. A negative index, as in the next
    // call, changes nothing.
    qvt::shift_channel_indices(analogs, 2);
    EXPECT_EQ(indices_of(qvt::list_channels(analogs)), (indices{0, 1, 2, 3}));
    qvt::shift_channel_indices(analogs, -1);
    EXPECT_EQ(indices_of(qvt::list_channels(analogs)), (indices{0, 1, 2, 3}));

    // A channel the group does not hold under its name is not deleted.
    ostrana::data_group other = add_channel_group(root, "Other", 10, "EMG");
    const ostrana::data_set stranger = add_channel(other, "x", 0, {1, 1, 10});
    // The channel is looked up by name in the group passed in, not in the one it belongs to. "x"
    // is missing from the analogs, so the call raises and the set in the other group survives.
    auto error = translate([&] { qvt::delete_channel(analogs, stranger); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Impossible to delete set with path : 'x'");
    EXPECT_EQ(fixtures::set_names(other), names{"x"});
}

// The caller passes just name, index and description. Frame count, component count, rate and start
// time come from the group, which is why the same call yields {3, 1, 100} for the markers and {1,
// 1, 100} for the analogs.
TEST_F(channel_access, created_channels_take_the_groups_frames_components_and_rates)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 100, "Mocap");
    ostrana::data_group analogs = add_channel_group(root, "AnalogsExport", 100, "EMG");
    const ostrana::data_set marker = qvt::create_channel(markers, "LASI", 3, "left hip");
    const ostrana::data_set analog = qvt::create_channel(analogs, "EMG1", 0, "");
    EXPECT_EQ(marker.shape(true).dimensions(), (indices{3, 1, 100}));
    EXPECT_EQ(analog.shape(true).dimensions(), (indices{1, 1, 100}));
    EXPECT_EQ(marker.type(), ostrana::dt_float64);
    // Made in this order (the store lists them in the order it made them).
    EXPECT_EQ(marker.list_attributes_name(),
              (names{"Description", "RelativeSetIndex", "Label", "Unit", "SampleRate", "StartTime"}));
    const std::vector<std::pair<std::string, ostrana::data_type>> types = {
        {"Description", ostrana::dt_string}, {"RelativeSetIndex", ostrana::dt_int32}, {"Label", ostrana::dt_string},
        {"Unit", ostrana::dt_string},        {"SampleRate", ostrana::dt_float64},     {"StartTime", ostrana::dt_float64}};
    for (const auto& [name, type] : types)
    {
        EXPECT_EQ(marker.retrieve_attribute(name).type(), type) << name;
        // Zero dimensions means a scalar, as opposed to an array of one element.
        EXPECT_EQ(marker.retrieve_attribute(name).shape().num_dimensions(), 0) << name;
    }
    EXPECT_EQ(marker.retrieve_attribute("Description").read<std::string>(), "left hip");
    EXPECT_EQ(marker.retrieve_attribute("Label").read<std::string>(), "LASI");
    EXPECT_EQ(marker.retrieve_attribute("Unit").read<std::string>(), "Unknown");
    EXPECT_EQ(marker.retrieve_attribute("RelativeSetIndex").read<std::int32_t>(), 3);
    EXPECT_EQ(marker.retrieve_attribute("SampleRate").read<double>(), 100.0);
    EXPECT_EQ(marker.retrieve_attribute("StartTime").read<double>(), 0.5);
    // Until written, a channel holds the store's fill value.
    std::vector<double> values;
    // ASSERT, because front() on an empty vector would be undefined behaviour if the read failed.
    ASSERT_TRUE(analog.read_values(values));
    EXPECT_TRUE(std::isnan(values.front()));
    EXPECT_TRUE(errors().empty());
}

TEST_F(channel_access, a_channel_is_not_made_over_an_existing_set_nor_where_the_store_refuses_it)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 100, "Mocap");
    qvt::create_channel(markers, "LASI", 0, "");
    auto twice = translate([&] { qvt::create_channel(markers, "LASI", 1, ""); });
    EXPECT_EQ(twice.type, PyExc_RuntimeError);
    EXPECT_EQ(twice.message, "You are trying to add a channel that already exists : 'LASI' already exists at given location");
    // The index is still 0 and not the 1 of the second call, so the refused creation did not touch
    // the existing channel.
    EXPECT_EQ(markers.retrieve_set("LASI").retrieve_attribute("RelativeSetIndex").read<std::int32_t>(), 0);

    // Looking up the missing group is harmless by itself. The error comes from create_channel,
    // which names the channel, not the group.
    auto nowhere = translate([&] { qvt::create_channel(root.retrieve_group("Missing"), "LASI", 0, ""); });
    EXPECT_EQ(nowhere.type, PyExc_RuntimeError);
    EXPECT_EQ(nowhere.message, "Impossible to create the channel 'LASI'");
}

TEST_F(channel_access, a_channel_made_with_values_takes_the_first_columns)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 4, "Mocap");
    // Cell (f, column) is 6 f + column. The marker has three components, so it takes columns 0 to
    // 2 and ignores 3 to 5: component 1 becomes 1, 7, 13, 19.
    qvt::py_ref values = evaluate("np.arange(24, dtype=np.float32).reshape(4, 6)");
    const ostrana::data_set marker = qvt::create_channel_with_values(markers, values.get(), "LASI", 0, "");
    std::vector<double> stored;
    ASSERT_TRUE(marker.read_values(stored));
    EXPECT_EQ(stored, (std::vector<double>{0, 6, 12, 18, 1, 7, 13, 19, 2, 8, 14, 20}));

    // The channel exists when the values are refused.
    qvt::py_ref integers = evaluate("np.zeros((4, 3), dtype=np.int64)");
    // Creation comes first and the values second, without undoing the first when the second
    // raises. A caller who catches the error and tries again under the same name will meet the
    // existing channel.
    auto refused = translate([&] { qvt::create_channel_with_values(markers, integers.get(), "RASI", 1, ""); });
    EXPECT_EQ(refused.type, PyExc_RuntimeError);
    EXPECT_TRUE(markers.exists_set("RASI"));
}

TEST_F(channel_access, scalar_attributes_are_created_replaced_and_written_only_when_made)
{
    ostrana::data_group group = root.create_group("g");
    // An array of three float64 under the same name. create_scalar_attribute replaces it together
    // with its type and shape, so the result is a single int32.
    group.create_attribute("Gain", ostrana::data_shape{3}, ostrana::dt_float64);
    const ostrana::data_attribute gain = qvt::create_scalar_attribute(group, "Gain", std::int32_t{4});
    EXPECT_EQ(gain.type(), ostrana::dt_int32);
    EXPECT_EQ(gain.shape().num_dimensions(), 0);
    EXPECT_EQ(gain.read<std::int32_t>(), 4);
    EXPECT_EQ(qvt::create_scalar_attribute(group, "Label", "LASI").read<std::string>(), "LASI");
    // On a default-constructed group the result is an attribute that tests false, and no value is
    // written.
    EXPECT_FALSE(qvt::create_scalar_attribute(ostrana::data_group(), "Label", "LASI"));

    // Unlike create_scalar_attribute, this keeps an existing attribute's type: the double 5.0 is
    // stored in the int32 as 5. Where the attribute is missing, as with "Scale" below, the type
    // follows the value passed.
    qvt::write_or_create_scalar(group, "Gain", 5.0);
    EXPECT_EQ(group.retrieve_attribute("Gain").type(), ostrana::dt_int32);
    EXPECT_EQ(group.retrieve_attribute("Gain").read<std::int32_t>(), 5);
    qvt::write_or_create_scalar(group, "Scale", 0.5f);
    EXPECT_EQ(group.retrieve_attribute("Scale").type(), ostrana::dt_float32);
    // A missing attribute reads as zero or an empty string, so the result alone can't tell it from
    // a stored one.
    EXPECT_EQ(qvt::read_scalar<double>(group, "Missing"), 0.0);
    EXPECT_EQ(qvt::read_scalar<std::string>(group, "Missing"), "");
}

} // namespace
