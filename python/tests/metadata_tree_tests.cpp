// The metadata tree's helpers that no Python call reaches alone: splitting parameter paths,
// putting a parameter back when its replacement fails, and the dictionary of a data set.
#include "embedded_python.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The directory keeps its final separator and the name is what follows it, so joining the two
// gives the whole path again. Backslashes separate like slashes and come out as slashes:
// "A/B\C/NAME" splits into "A/B/C/" and "NAME". Without a separator the directory is empty, and
// after a trailing one the name is empty.
TEST(metadata_paths, parameter_texts_split_at_the_last_separator)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"LABELS", "", "LABELS"},         {"SUB/LABELS", "SUB/", "LABELS"}, {"SUB\\LABELS", "SUB/", "LABELS"},
        {"A/B\\C/NAME", "A/B/C/", "NAME"}, {"SUB/", "SUB/", ""},           {"", "", ""},
        {"/X", "/", "X"},
    };
    for (const auto& [parameter, directory, name] : cases)
    {
        const qvt::metadata_parameter_path path = qvt::split_metadata_parameter(parameter);
        EXPECT_EQ(path.directory, directory) << parameter;
        EXPECT_EQ(path.name, name) << parameter;
    }
}

// Each test gets its own fixture object, and so its own store with a fresh layout, and groups such
// as "G" can be made again in another test.
class metadata_tree : public python_test
{
protected:
    // The store is declared further down but is already built here, because members are
    // initialised before the constructor's body runs.
    metadata_tree() { qvt::layout::create_acquisition_layout(store); }

    // The group is looked up anew on each call, and what is made through the returned handle lands
    // in the fixture's store.
    ostrana::data_group metadata() { return store.root().retrieve_group(qvt::layout::metadata_group); }

    ostrana::data_store store;
};

TEST_F(metadata_tree, resolved_paths_start_at_the_metadata_group)
{
    // With an empty parameter the path ends at the group itself. With a parameter it ends with the
    // directory part and a slash, and the parameter's name is dropped. The layout makes no POINT
    // group, so resolving a path does not need the group to exist.
    EXPECT_EQ(qvt::resolve_metadata_path(store, "POINT", ""), "/Format/Metadata/POINT");
    EXPECT_EQ(qvt::resolve_metadata_path(store, "POINT", "LABELS"), "/Format/Metadata/POINT/");
    EXPECT_EQ(qvt::resolve_metadata_path(store, "POINT", "SUB\\LABELS"), "/Format/Metadata/POINT/SUB/");
    // A doubled and a trailing slash are tolerated, so paths put together from pieces still lead
    // to the group.
    EXPECT_EQ(qvt::retrieve_metadata_path_group(store, "/Format/Metadata//ANALOG/"),
              store.root().retrieve_group("Format/Metadata/ANALOG"));
    // The message quotes the path as it was given, trailing slash included.
    const raised missing = translate([&] { qvt::retrieve_metadata_path_group(store, "/Format/Metadata/NONE/"); });
    EXPECT_EQ(missing.type, PyExc_RuntimeError);
    EXPECT_EQ(missing.message, "Impossible to retrieve group with path : '/Format/Metadata/NONE/'");
}

// The replacement asks for another type and another length than the former parameter, so putting
// it back means restoring type, shape and values together.
TEST_F(metadata_tree, a_refused_write_puts_the_former_parameter_back)
{
    ostrana::data_group group = metadata().create_group("G");
    ostrana::data_attribute former = group.create_attribute("P", ostrana::data_shape{2}, ostrana::dt_int16);
    ASSERT_TRUE(former.write_values(std::vector<std::int16_t>{7, 8}));

    const raised refused = translate([&] {
        // The writer stands for a failing write by returning false. That alone makes the call
        // raise with the text passed last.
        qvt::replace_metadata_parameter(group, "P", ostrana::data_shape{3}, ostrana::dt_string,
                                        [](ostrana::data_attribute&) { return false; }, "refused");
    });
    EXPECT_EQ(refused.type, PyExc_RuntimeError);
    EXPECT_EQ(refused.message, "refused");
    // Retrieved by name once more, because the question is what the group holds now and not what
    // the handle from before the replacement shows.
    const ostrana::data_attribute kept = group.retrieve_attribute("P");
    EXPECT_EQ(kept.type(), ostrana::dt_int16);
    EXPECT_EQ(kept.shape(), ostrana::data_shape{2});
    std::vector<std::int16_t> values;
    kept.read_values(values);
    EXPECT_EQ(values, (std::vector<std::int16_t>{7, 8}));

    // Without a former parameter nothing is left behind.
    EXPECT_EQ(translate([&] {
                  // The attribute made for the failed write has to be gone too, or an empty "NEW"
                  // would look like a real parameter.
                  qvt::replace_metadata_parameter(group, "NEW", ostrana::data_shape{1}, ostrana::dt_float32,
                                                  [](ostrana::data_attribute&) { return false; }, "refused");
              }).message,
              "refused");
    EXPECT_FALSE(group.exists_attribute("NEW"));
}

TEST_F(metadata_tree, a_written_replacement_takes_the_place_of_the_former_parameter)
{
    ostrana::data_group group = metadata().create_group("G");
    // Two int16 elements against three floats: neither the type nor the length fits, so the new
    // values could not be written into the old attribute.
    group.create_attribute("P", ostrana::data_shape{2}, ostrana::dt_int16);
    qvt::replace_metadata_parameter(
        group, "P", ostrana::data_shape{3}, ostrana::dt_float32,
        [](ostrana::data_attribute& attribute) { return attribute.write_values(std::vector<float>{1.5F, 2.5F, 3.5F}); },
        "refused");
    // The values are halves, which a float holds exactly, so they can be compared with ==.
    std::vector<float> values;
    group.retrieve_attribute("P").read_values(values);
    EXPECT_EQ(values, (std::vector<float>{1.5F, 2.5F, 3.5F}));
}

TEST_F(metadata_tree, a_data_set_gives_its_attributes_then_its_values)
{
    ostrana::data_set set = metadata().create_set("S", ostrana::data_shape{1, 3}, ostrana::dt_float64);
    // The 1 by 3 set is written through a selection of its full extent, with the three values in
    // one flat list.
    ASSERT_TRUE(set.select(ostrana::data_shape{1, 3}, false).write_values(std::vector<double>{1.0, 2.0, 3.0}));
    qvt::create_scalar_attribute(set, "Unit", "mm");
    // This attribute has the name under which the dictionary gives the set's own values. The
    // values come last and take the key, so 5.0 must not appear.
    qvt::create_scalar_attribute(set, "Values", 5.0);
    qvt::py_ref dict = qvt::data_set_metadata_dict(set);
    // list(d) gives the keys in the order they were inserted, which pins both the order and that
    // "Values" occurs once.
    EXPECT_TRUE(holds("list(d) == ['Unit', 'Values'] and d['Unit'] == 'mm'", {{"d", dict.get()}}));
    // The 1 by 3 set comes out as a flat array of float64, without the leading dimension of one.
    EXPECT_TRUE(holds("d['Values'].dtype == np.float64 and d['Values'].tolist() == [1.0, 2.0, 3.0]", {{"d", dict.get()}}));
}

} // namespace
