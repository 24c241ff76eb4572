// Analog editing as the store keeps it: attribute types and order of appended and relabelled
// channels, gain codes, renumbering, channels of region references, and the resolution.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using names = std::vector<std::string>;
using indices = std::vector<std::int64_t>;

// Sorted: the store lists the attributes of a set holding more than eight in an order of its own.
const names analog_attributes{"Description", "Gain",  "Label",      "MetricType", "Offset",
                              "RelativeSetIndex", "SampleRate", "Scale", "StartTime", "Unit"};

// The sort works on the returned copy. The expected list above has to stay in ascending byte order
// as well, since the two are compared element by element: "SampleRate" stands before "Scale"
// because 'a' is below 'c'.
names sorted_attributes(const ostrana::data_set& channel)
{
    names out = channel.list_attributes_name();
    std::sort(out.begin(), out.end());
    return out;
}

// GoogleTest builds a new fixture object for each test, so the store starts without channels every
// time. The base class is constructed before the store member and destroyed after it.
class analog_editing : public python_test
{
protected:
    // A new acquisition of 10 point frames, 2 analog samples per frame and no channel.
    ostrana::data_store store = qvtNewAcquisition(0, 10, 0, 2);

    ostrana::data_group analogs() { return store.root().retrieve_group("Format/Data/AnalogsExport"); }

    // A (20, 1) float64 column start, start + 1, ...
    static qvt::py_ref column(double start)
    {
        // The 20 rows are 10 frames times 2 samples per frame. The temporary reference owns the
        // new Python float until the end of the full expression, so the borrowed pointer stays
        // valid while the expression is evaluated.
        return evaluate("(start + np.arange(20.0)).reshape(20, 1)",
                        {{"start", qvt::py_ref(PyFloat_FromDouble(start)).get()}});
    }

    // Indices follow the order of the calls: after A and B, A holds index 0 and B index 1. The
    // description is built from the label so that a test can tell whose attributes it reads.
    void append(const std::string& label, double start)
    {
        call_with_outputs([&](PyObject*& values, PyObject*& info) {
            qvtAppendAnalog(values, info, store, label, column(start).get(), "about " + label);
        });
    }

    // For calls whose effect is checked in the store, or whose failure is checked through
    // translate, rather than in the Python objects they return.
    template <typename Call>
    static void discard_outputs(Call&& call)
    {
        call_with_outputs(std::forward<Call>(call));
    }

    static std::vector<double> values_of(const ostrana::data_set& channel)
    {
        // Values arrive as doubles whether the set holds float32 or float64. The check is an
        // EXPECT because an ASSERT needs a function returning void; after a failed read the test
        // goes on with whatever the vector holds.
        std::vector<double> values;
        EXPECT_TRUE(channel.read_values(values));
        return values;
    }

    // The C++ counterpart of column: range(100.0, 20) gives 100, 101, ... 119. A count of zero
    // gives an empty vector.
    static std::vector<double> range(double start, int count)
    {
        std::vector<double> out;
        for (int i = 0; i < count; ++i)
            out.push_back(start + i);
        return out;
    }
};

TEST_F(analog_editing, an_appended_channel_has_every_attribute_in_its_type_and_order)
{
    // A takes index 0, so the index 1 expected of B shows that the position is counted rather than
    // fixed.
    append("A", 0.0);
    append("B", 100.0);
    const ostrana::data_set b = analogs().retrieve_set("B");
    EXPECT_EQ(b.type(), ostrana::dt_float64);
    // The matrix has 20 rows and 1 column, but the set keeps the samples along its last dimension,
    // after two dimensions of one.
    EXPECT_EQ(b.shape(false).dimensions(), (indices{1, 1, 20}));
    EXPECT_EQ(sorted_attributes(b), analog_attributes);
    EXPECT_EQ(b.retrieve_attribute("RelativeSetIndex").type(), ostrana::dt_int32);
    EXPECT_EQ(b.retrieve_attribute("RelativeSetIndex").read<std::int32_t>(), 1);
    EXPECT_EQ(b.retrieve_attribute("Description").read<std::string>(), "about B");
    EXPECT_EQ(b.retrieve_attribute("MetricType").read<std::string>(), "Analog");
    EXPECT_EQ(values_of(b), range(100.0, 20));
    EXPECT_TRUE(errors().empty());
}

TEST_F(analog_editing, a_matrix_of_another_element_type_leaves_no_set)
{
    append("A", 0.0);
    // The shape is the one append uses, so the element type is all that can cause the refusal. The
    // set list is then compared whole, which would reveal a B created before the failure.
    qvt::py_ref integers = evaluate("np.zeros((20, 1), dtype=np.int32)");
    const auto raised = translate([&] {
        discard_outputs([&](PyObject*& values, PyObject*& info) {
            qvtAppendAnalog(values, info, store, "B", integers.get(), "");
        });
    });
    EXPECT_EQ(raised.type, PyExc_RuntimeError);
    EXPECT_EQ(fixtures::set_names(analogs()), names{"A"});
}

TEST_F(analog_editing, gain_and_offset_are_stored_in_the_attributes_own_types)
{
    append("A", 0.0);
    // The gain is addressed by index here, the offset and scale by label. The offset is passed as
    // the integer -3 and must come back as the float32 -3.0; 0.25 has an exact binary form, so
    // plain equality holds.
    discard_outputs([&](PyObject*& values, PyObject*& info) { qvtSetAnalogGain(values, info, store, 0, 5); });
    discard_outputs([&](PyObject*& values, PyObject*& info) { qvtSetAnalogOffset(values, info, store, "A", -3); });
    discard_outputs([&](PyObject*& values, PyObject*& info) { qvtSetAnalogScale(values, info, store, "A", 0.25f); });
    const ostrana::data_set a = analogs().retrieve_set("A");
    EXPECT_EQ(a.retrieve_attribute("Gain").type(), ostrana::dt_int32);
    EXPECT_EQ(a.retrieve_attribute("Gain").read<std::int32_t>(), 5);
    EXPECT_EQ(a.retrieve_attribute("Offset").type(), ostrana::dt_float32);
    EXPECT_EQ(a.retrieve_attribute("Offset").read<float>(), -3.0f);
    EXPECT_EQ(a.retrieve_attribute("Scale").read<float>(), 0.25f);
}

TEST_F(analog_editing, a_stored_gain_code_outside_the_table_is_named_with_its_channel)
{
    append("A", 0.0);
    // Written straight to the attribute, because the reading side is under test: 6 is the first
    // code above the table, and qvtGetAnalogs must fail with the label and the code.
    analogs().retrieve_set("A").retrieve_attribute("Gain").write(std::int32_t{6});
    const auto raised = translate([&] {
        discard_outputs([&](PyObject*& values, PyObject*& info) { qvtGetAnalogs(values, info, store); });
    });
    EXPECT_EQ(raised.type, PyExc_RuntimeError);
    EXPECT_EQ(raised.message, "The analog channel 'A' holds the gain code 6, which is none of the known codes 0 to 5");
}

TEST_F(analog_editing, relabelling_copies_every_attribute_and_the_values_as_float32)
{
    // The values 0.5 to 19.5 are exact in float32, so the comparison with doubles at the end holds
    // although the relabelled channel is stored in the narrower type.
    append("A", 0.5);
    append("B", 100.0);
    discard_outputs([&](PyObject*& values, PyObject*& info) { qvtSetAnalogLabel(values, info, store, 0, "C"); });
    EXPECT_EQ(fixtures::set_names(analogs()), (names{"B", "C"}));
    const ostrana::data_set c = analogs().retrieve_set("C");
    EXPECT_EQ(c.type(), ostrana::dt_float32);
    EXPECT_EQ(c.shape(false).dimensions(), (indices{1, 1, 20}));
    EXPECT_EQ(sorted_attributes(c), analog_attributes);
    // B was appended the same way and is not touched by the relabelling, so it serves as the
    // reference for the attribute types of the new set.
    for (const auto& name : analog_attributes)
        EXPECT_EQ(c.retrieve_attribute(name).type(), analogs().retrieve_set("B").retrieve_attribute(name).type()) << name;
    EXPECT_EQ(c.retrieve_attribute("Label").read<std::string>(), "C");
    // The index moves with the channel: C keeps the position 0 that A had, though its set was
    // created after B.
    EXPECT_EQ(c.retrieve_attribute("RelativeSetIndex").read<std::int32_t>(), 0);
    EXPECT_EQ(c.retrieve_attribute("Description").read<std::string>(), "about A");
    EXPECT_EQ(values_of(c), range(0.5, 20));
}

TEST_F(analog_editing, relabelling_a_channel_of_region_references_copies_the_referenced_block)
{
    // As the slice-set callable leaves an import: channels referencing rows of the raw set.
    ostrana::data_group group = analogs();
    ostrana::data_set raw =
        fixtures::add_channel(store.root().retrieve_group("Format/Data"), "Analogs", std::nullopt, {1, 2, 20});
    for (std::uint64_t row = 0; row < 2; ++row)
    {
        // Three offsets followed by three counts. For row 1 this is offset (0, 1, 0) and size (1,
        // 1, 20), which is the second run of 20 samples.
        const std::uint64_t region[6] = {0, row, 0, 1, 1, 20};
        ostrana::data_set channel = group.create_set("raw" + std::to_string(row), raw.select(region, 6, false));
        qvt::create_scalar_attribute(channel, "Description", "");
        qvt::create_scalar_attribute(channel, "RelativeSetIndex", std::int32_t(row));
        qvt::create_scalar_attribute(channel, "Label", "raw" + std::to_string(row));
        qvt::create_scalar_attribute(channel, "Unit", "V");
        qvt::create_scalar_attribute(channel, "SampleRate", 20.0);
        qvt::create_analog_attributes(channel);
    }
    // Read before the relabelling, for two uses: the tail is what the new set must hold, and the
    // whole shows that the raw set was not written through the reference.
    const std::vector<double> raw_before = values_of(raw);

    discard_outputs([&](PyObject*& values, PyObject*& info) { qvtSetAnalogLabel(values, info, store, 1, "second"); });
    EXPECT_EQ(fixtures::set_names(group), (names{"raw0", "second"}));
    const ostrana::data_set second = group.retrieve_set("second");
    EXPECT_EQ(second.type(), ostrana::dt_float32);
    EXPECT_EQ(second.shape(false).dimensions(), (indices{1, 1, 20}));
    // Row 1 covers the elements 20 to 39 of the flattened raw set, hence the offset of 20.
    EXPECT_EQ(values_of(second), std::vector<double>(raw_before.begin() + 20, raw_before.end()));
    EXPECT_EQ(second.retrieve_attribute("RelativeSetIndex").read<std::int32_t>(), 1);
    EXPECT_EQ(values_of(raw), raw_before);
}

// No value given is dropped and no sample left out: values of another length than a channel's are
// refused whole, before any write.
TEST_F(analog_editing, values_of_another_length_than_the_channels_are_refused)
{
    append("A", 0.0);
    append("B", 100.0);
    const std::vector<double> a = values_of(analogs().retrieve_set("A"));
    const std::vector<double> b = values_of(analogs().retrieve_set("B"));
    // The frame count of the group no longer matches the channels' 20 frames.
    for (const std::int64_t frames : {30, 10})
    {
        qvt::write_scalar(analogs(), "NumSamples", frames);
        const std::string rows = std::to_string(frames);
        const std::string refusal =
            "Impossible to write the values of the channel 'A': it holds 20 samples, the matrix " + rows + " rows";
        // The fill values -1 and -2 occur in neither channel (0 to 19 and 100 to 119), so even a
        // partial write would change the comparisons below.
        qvt::py_ref one = evaluate("np.full((" + rows + ", 1), -1.0)");
        qvt::py_ref all = evaluate("np.full((" + rows + ", 2), -2.0)");
        // Both calls run while the list is built, before the first pass of the loop. The
        // one-column and the two-column matrix must give the same message, since A is the first
        // channel checked in either case.
        for (const auto& raised : {translate([&] { qvtSetAnalogValues(store, 0, one.get()); }),
                                   translate([&] { qvtSetAnalogsValues(store, all.get()); })})
        {
            EXPECT_EQ(raised.type, PyExc_RuntimeError);
            EXPECT_EQ(raised.message, refusal);
        }
        EXPECT_EQ(values_of(analogs().retrieve_set("A")), a);
        EXPECT_EQ(values_of(analogs().retrieve_set("B")), b);
    }
}

TEST_F(analog_editing, removal_renumbers_in_the_indexs_own_type)
{
    append("A", 0.0);
    append("B", 1.0);
    append("C", 2.0);
    // Removing the first channel shifts both others: B goes from 1 to 0 and C from 2 to 1.
    // Removing the last would leave nothing to renumber.
    discard_outputs([&](PyObject*& values, PyObject*& info) { qvtRemoveAnalog(values, info, store, "A"); });
    EXPECT_EQ(fixtures::indices_of(qvt::list_channels(analogs())), (indices{0, 1}));
    EXPECT_EQ(analogs().retrieve_set("B").retrieve_attribute("RelativeSetIndex").type(), ostrana::dt_int32);
}

TEST_F(analog_editing, the_resolution_is_created_when_missing_and_overwritten_when_present)
{
    ostrana::data_group analog = store.root().retrieve_group("Format/Metadata/ANALOG");
    analog.delete_attribute("BITS");
    // An ASSERT, because with the attribute still there the first call below would take the
    // overwriting path and the creation would go untested.
    ASSERT_FALSE(analog.exists_attribute("BITS"));
    qvtSetAnalogResolution(store, 16);
    EXPECT_EQ(analog.retrieve_attribute("BITS").type(), ostrana::dt_int32);
    // No dimensions means a scalar attribute, not an array of one element.
    EXPECT_EQ(analog.retrieve_attribute("BITS").shape().num_dimensions(), 0);
    EXPECT_EQ(analog.retrieve_attribute("BITS").read<std::int32_t>(), 16);
    // The attribute now exists, so this call goes through the other case; a smaller value replaces
    // the 16.
    qvtSetAnalogResolution(store, 8);
    EXPECT_EQ(analog.retrieve_attribute("BITS").read<std::int32_t>(), 8);
}

} // namespace
