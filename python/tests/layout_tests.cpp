// The acquisition layout: its static tables and the tree of a new acquisition, read back
// through the data library.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using names = std::vector<std::string>;
using ostrana::data_type;

// The table is copied into a vector before comparing, so the order of iteration counts and not
// only the names. The order is alphabetical by group, which for these five is also the order of
// their types: angle, force, marker, moment, power.
TEST(layout_tables, point_groups_are_walked_in_ascending_type_order)
{
    EXPECT_EQ(std::vector<std::string>(qvt::layout::point_group_names().begin(), qvt::layout::point_group_names().end()),
              (names{"Angles", "Forces", "Markers", "Moments", "Powers"}));
    // Group to type, compared as a whole map, so an extra or missing group fails as well as a
    // wrong type.
    const std::map<std::string, std::string> types = {
        {"Angles", "angle"}, {"Forces", "force"}, {"Markers", "marker"}, {"Moments", "moment"}, {"Powers", "power"}};
    EXPECT_EQ(qvt::layout::group_point_types(), types);
    // The opposite table has to lead each type back to its group, for example "force" to "Forces".
    // A type it lacks makes at() throw, which fails the test.
    for (const auto& [group, type] : types)
        EXPECT_EQ(qvt::layout::point_type_groups().at(type), group);
}

TEST(layout_tables, format_names_and_element_types)
{
    // Each format name stands for one stored type. "Integer" means int16 and "Byte" int8, whatever
    // wider type a value had before it was given that name.
    const std::map<std::string, data_type> formats = {
        {"Integer", ostrana::dt_int16}, {"Byte", ostrana::dt_int8}, {"Char", ostrana::dt_string}, {"Real", ostrana::dt_float32}};
    EXPECT_EQ(qvt::layout::format_type_table(), formats);

    // Many types share one name, so width and sign are lost on the way: int64 gives "Integer", and
    // "Integer" gives int16. A reference type takes the name of the type it refers to. The invalid
    // type, the mixed reference and the value 13 give "UNKNOWN", which is not a name in the format
    // table.
    const std::vector<std::pair<data_type, std::string>> names_of = {
        {ostrana::dt_boolean, "Byte"},   {ostrana::dt_int8, "Byte"},     {ostrana::dt_uint8, "Byte"},
        {ostrana::dt_int16, "Integer"},  {ostrana::dt_uint16, "Integer"}, {ostrana::dt_int32, "Integer"},
        {ostrana::dt_uint32, "Integer"}, {ostrana::dt_int64, "Integer"},  {ostrana::dt_uint64, "Integer"},
        {ostrana::dt_float32, "Real"},   {ostrana::dt_float64, "Real"},   {ostrana::dt_string, "Char"},
        {ostrana::dt_int16_ref, "Integer"}, {ostrana::dt_float32_ref, "Real"}, {ostrana::dt_string_ref, "Char"},
        {ostrana::dt_invalid, "UNKNOWN"}, {ostrana::dt_mixed_ref, "UNKNOWN"}, {static_cast<data_type>(13), "UNKNOWN"},
    };
    // The type's own text is added to a failure, since many rows expect the same name and the name
    // alone would not tell which row failed.
    for (const auto& [type, name] : names_of)
        EXPECT_EQ(qvt::layout::format_name_of(type), name) << ostrana::to_string(type);
    // Every integer type reads back as "Integer", a name the format table knows again.
    EXPECT_EQ(qvt::layout::format_type_table().count(qvt::layout::format_name_of(ostrana::dt_uint64)), 1u);
}

TEST(layout_tables, analog_and_event_tables)
{
    // Code 0 has range 0, and the ranges fall as the codes rise from 1 to 5. The doubles are
    // compared exactly, which works because these whole numbers have exact representations.
    const std::map<std::int32_t, double> gains = {{0, 0}, {1, 10000}, {2, 5000}, {3, 2500}, {4, 1250}, {5, 1000}};
    EXPECT_EQ(qvt::layout::analog_gain_ranges(), gains);
    // An array comparison, so the order of the four widths is fixed too. The 12 here is also the
    // value that a new acquisition stores as "BITS".
    EXPECT_EQ(qvt::layout::analog_resolutions(), (std::array<std::int32_t, 4>{8, 12, 14, 16}));
    // The names of codes 1 and 2, "Foot Strike" and "Foot Off", are also the last entries of the
    // two alias lists below, so the table and the aliases have to change together.
    const std::map<std::int32_t, std::string> events = {{0, "General"}, {1, "Foot Strike"}, {2, "Foot Off"}};
    EXPECT_EQ(qvt::layout::event_type_names(), events);
    // The spellings are matched exactly and in this order, with underscore, abbreviation, joined
    // and spaced forms.
    EXPECT_EQ(qvt::layout::foot_strike_aliases(), (std::array<std::string, 4>{"Foot_Strike", "FS", "FootStrike", "Foot Strike"}));
    EXPECT_EQ(qvt::layout::foot_off_aliases(), (std::array<std::string, 4>{"Foot_Off", "FO", "FootOff", "Foot Off"}));
}

using layout_tree = python_test;

// Type, rank and value of a scalar attribute.
template <typename T>
std::tuple<data_type, int, T> scalar(const ostrana::data_group& group, const std::string& name)
{
    const ostrana::data_attribute attribute = group.retrieve_attribute(name);
    // The stored type and rank travel with the value, so a check fails when the number is right
    // but is kept in another type, or in an array of one element (rank 1) instead of a scalar
    // (rank 0).
    return {attribute.type(), attribute.shape().num_dimensions(), attribute.read<T>()};
}

// The tree is checked from the root down, and each level's list of names is compared whole, so an
// unexpected group or attribute fails just as a missing one does.
TEST_F(layout_tree, a_new_acquisition_has_every_group_and_attribute_and_no_channel)
{
    ostrana::data_store store;
    // The function fills a store that the test made itself, and what it wrote is then read back
    // through group handles.
    qvt::layout::create_acquisition_layout(store);
    ostrana::data_group root = store.root();

    EXPECT_EQ(root.list_group_children_name(), names{"Format"});
    EXPECT_EQ(root.retrieve_group("Format").list_group_children_name(), (names{"Data", "Events", "Header", "Metadata"}));
    EXPECT_EQ(root.retrieve_group("Format/Metadata").list_group_children_name(), names{"ANALOG"});
    // The ANALOG group is the only metadata a new acquisition has, and its "BITS" is 12, one of
    // the resolutions in the layout's table.
    EXPECT_EQ(scalar<std::int32_t>(root.retrieve_group("Format/Metadata/ANALOG"), "BITS"),
              std::make_tuple(ostrana::dt_int32, 0, 12));
    const ostrana::data_group header = root.retrieve_group("Format/Header");
    EXPECT_EQ(header.list_attributes_name(),
              (names{"NumberAnalogSamplesPerPointSample", "PointMaximumInterpolationGap", "TotalAnalogSamplesPer3dSample"}));
    // The loop takes its names from the store. The comparison just before pins that list, so an
    // empty header cannot pass unnoticed.
    for (const auto& name : header.list_attributes_name())
        EXPECT_EQ(scalar<std::int32_t>(header, name), std::make_tuple(ostrana::dt_int32, 0, 0)) << name;
    EXPECT_EQ(scalar<std::string>(root.retrieve_group("Format/Events"), "DeviceType"),
              std::make_tuple(ostrana::dt_string, 0, std::string("EventToExport")));

    const ostrana::data_group data = root.retrieve_group("Format/Data");
    EXPECT_EQ(data.list_group_children_name(), (names{"AnalogsExport", "Angles", "Forces", "Markers", "Moments", "Powers"}));
    EXPECT_TRUE(data.list_set_children_name().empty());
    // One pass covers the analog group and the five point groups, which have the same four
    // attributes and differ only in the value of "DeviceType".
    for (const auto& name : data.list_group_children_name())
    {
        const ostrana::data_group group = data.retrieve_group(name);
        EXPECT_EQ(group.list_attributes_name(), (names{"DeviceType", "NumSamples", "SampleRate", "StartTime"})) << name;
        // "AnalogsExport" is marked "EMG" and each point group "Mocap".
        EXPECT_EQ(scalar<std::string>(group, "DeviceType"),
                  std::make_tuple(ostrana::dt_string, 0, std::string(name == "AnalogsExport" ? "EMG" : "Mocap")));
        // The sample count is a 64-bit integer, while the header's counts are 32-bit, so the types
        // are pinned separately.
        EXPECT_EQ(scalar<std::int64_t>(group, "NumSamples"), std::make_tuple(ostrana::dt_int64, 0, std::int64_t{0}));
        EXPECT_EQ(scalar<double>(group, "SampleRate"), std::make_tuple(ostrana::dt_float64, 0, 0.0));
        EXPECT_EQ(scalar<double>(group, "StartTime"), std::make_tuple(ostrana::dt_float64, 0, 0.0));
        EXPECT_TRUE(group.list_set_children_name().empty()) << name;
    }
    // Building the layout must not log an error on the way, even one that leaves the tree correct.
    EXPECT_TRUE(errors().empty());
}

} // namespace
