// Store values and Python objects: attributes, sets (of values and of region references) and
// selections read as Python scalars, str, lists and NumPy arrays; Python values written into
// attributes; element types and shapes of Python values. Expected arrays are built by NumPy
// from the values the fixtures wrote.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using names = std::vector<std::string>;
using indices = std::vector<std::int64_t>;
using ostrana::data_shape;
using ostrana::data_type;

// Each test gets its own fixture object, hence a new store. Values go in through root or through
// write_python_value, come back through the qvt conversions, and holds then checks them with a
// Python condition in which the result is bound to a name. Calls expected to fail go through
// failure_of, which turns the C++ exception into the Python type and message to compare. Errors
// that are logged and not thrown are read from the capture of python_test, which gathers lines for
// the whole test, so a check that errors() is empty has to come before the refusals.
class conversions : public python_test
{
protected:
    // The template argument decides the stored element type, so attribute<std::int8_t> makes an
    // int8 attribute whatever literals are listed. The shape must count as many elements as values
    // holds; a failed write is reported without ending the test, and the attribute is still
    // returned.
    template <typename T>
    ostrana::data_attribute attribute(const std::string& name, data_shape shape, const std::vector<T>& values)
    {
        ostrana::data_attribute made = root.create_attribute(name, shape, ostrana::data_type_of<T>());
        EXPECT_TRUE(made.write_values(values));
        return made;
    }

    // Writes nothing: for conversions refused on their type, for shapes without elements, and for
    // targets the test itself writes to.
    ostrana::data_attribute empty_attribute(const std::string& name, data_shape shape, data_type type)
    {
        return root.create_attribute(name, shape, type);
    }

    // The Python exception of a conversion that must fail.
    template <typename Convert>
    raised failure_of(Convert&& convert)
    {
        // A conversion that throws nothing gives a null type and an empty message, so comparing
        // either with the expected one also catches an unexpected success.
        return translate([&] { convert(); });
    }

    ostrana::data_store store;
    // Declared after store because members are initialized in declaration order and this one is
    // taken from it.
    ostrana::data_group root = store.root();
};

TEST_F(conversions, one_element_objects_become_python_scalars_whatever_their_rank)
{
    // A stored element type, and the Python condition its value, bound to v, must meet.
    struct scalar_case
    {
        data_type type;
        const char* check;
    };
    // 2.5 is written to each numeric type: float32 holds it exactly, so equality is fair, and the
    // integer types keep 2. Testing type(v) and not isinstance also turns away NumPy scalars,
    // since np.float64 derives from float.
    const std::vector<scalar_case> cases = {
        {ostrana::dt_float32, "type(v) is float and v == 2.5"}, {ostrana::dt_float64, "type(v) is float and v == 2.5"},
        {ostrana::dt_int16, "type(v) is int and v == 2"},       {ostrana::dt_int32, "type(v) is int and v == 2"},
        {ostrana::dt_int64, "type(v) is int and v == 2"},       {ostrana::dt_boolean, "v is True"},
        {ostrana::dt_int8, "type(v) is int and v == 2"},
    };
    for (const auto& [type, check] : cases)
    {
        // Each shape counts one element, so the scalar must follow from the element count and not
        // from the number of dimensions.
        for (const data_shape& shape : {data_shape(false), data_shape{1}, data_shape{1, 1, 1}})
        {
            // The same name is created again in each pass with another type or shape, so the loop
            // relies on create_attribute accepting a name that is already there.
            ostrana::data_attribute made = empty_attribute("value", shape, type);
            // Booleans take no conversion from numbers.
            EXPECT_TRUE(type == ostrana::dt_boolean ? made.write(true) : made.write(2.5));
            qvt::py_ref value = qvt::attribute_to_python(made, true, false);
            EXPECT_TRUE(holds(check, {{"v", value.get()}})) << ostrana::to_string(type) << " " << text_of(value.get());
        }
        ostrana::data_selection whole = root.create_set("set", data_shape{1, 1, 1}, type).select(data_shape{1, 1, 1}, false);
        EXPECT_TRUE(type == ostrana::dt_boolean ? whole.write_values(std::vector<bool>{true})
                                                : whole.write_values(std::vector<double>{2.5}));
        // Neither transposing nor squeezing is asked for, and the 1 x 1 x 1 set still gives a
        // scalar and not a nested array.
        EXPECT_TRUE(holds(check, {{"v", qvt::set_to_python(root.retrieve_set("set"), false, false).get()}}));
        // Frees the name for the next pass, which creates the set with another element type.
        root.delete_set("set");
    }
    for (data_type type : {ostrana::dt_uint8, ostrana::dt_uint16, ostrana::dt_uint32, ostrana::dt_uint64})
    {
        // Nothing is written first: it is the element type that is refused, with a SystemError
        // where an invalid type gives a RuntimeError.
        auto error = failure_of([&] { qvt::attribute_to_python(empty_attribute("value", data_shape(false), type), false, true); });
        EXPECT_EQ(error.type, PyExc_SystemError) << ostrana::to_string(type);
        EXPECT_EQ(error.message, "Trying to read an unsupported data type for a data set");
    }
    // More than one element: an array, also for those types.
    qvt::py_ref bytes = qvt::attribute_to_python(attribute<std::int8_t>("bytes", data_shape{4}, {1, -2, 3, -4}), false, true);
    // The negative values tell int8 from uint8, in which -2 would read as 254.
    EXPECT_TRUE(holds("v.dtype == np.int8 and v.tolist() == [1, -2, 3, -4]", {{"v", bytes.get()}}));
    qvt::py_ref pair = qvt::attribute_to_python(attribute<double>("pair", data_shape{2}, {1.5, 2.5}), false, true);
    EXPECT_TRUE(holds("v.dtype == np.float64 and v.shape == (2,) and v.flags.c_contiguous", {{"v", pair.get()}}));
}

TEST_F(conversions, channel_sets_are_transposed_and_squeezed_as_the_caller_asks)
{
    // Three components, one channel, 100 frames; component c of frame f holds 1000 c + f, so
    // element (2, 0, 5) is 2005 and a swapped dimension shows in the values.
    const ostrana::data_set marker = fixtures::add_channel(root, "LASI", 0, {3, 1, 100});
    // One row per frame and one column per component: row 5 is [5, 1005, 2005].
    const std::string expected = "np.array([[c * 1000.0 + f for c in range(3)] for f in range(100)])";
    // The second argument transposes, which reverses the dimensions from (3, 1, 100) to (100, 1,
    // 3); the third squeezes, which drops the 1 and leaves (100, 3). The calls below take the
    // other combinations of the two.
    qvt::py_ref both = qvt::set_to_python(marker, true, true);
    EXPECT_TRUE(holds("v.dtype == np.float64 and v.shape == (100, 3) and np.array_equal(v, " + expected + ")",
                      {{"v", both.get()}}));
    // Index 0 picks the single channel, leaving 3 x 100, and .T brings it to the
    // frame-by-component layout of expected. The temporary reference lives until the full
    // expression ends, so the array outlasts the evaluation.
    EXPECT_TRUE(holds("v.shape == (3, 1, 100) and np.array_equal(v[:, 0, :].T, " + expected + ")",
                      {{"v", qvt::set_to_python(marker, false, false).get()}}));
    EXPECT_TRUE(holds("v.shape == (3, 100)", {{"v", qvt::set_to_python(marker, false, true).get()}}));
    EXPECT_TRUE(holds("v.shape == (100, 1, 3)", {{"v", qvt::set_to_python(marker, true, false).get()}}));

    const ostrana::data_set empty = fixtures::add_channel(root, "empty", 1, {3, 1, 0});
    // Squeezing drops dimensions of one and keeps the dimension of zero, so a channel without
    // frames is still an array with three columns and its element type.
    EXPECT_TRUE(holds("v.shape == (0, 3) and v.dtype == np.float64", {{"v", qvt::set_to_python(empty, true, true).get()}}));
    const ostrana::data_set analog = fixtures::add_channel(root, "EMG1", 2, {1, 1, 50});
    // Both leading ones are squeezed away, leaving a plain vector of frames.
    EXPECT_TRUE(holds("v.shape == (50,) and v[49] == 49.0", {{"v", qvt::set_to_python(analog, false, true).get()}}));

    // Three start indices, then three counts: component 1, channel 0, frames 10 to 12. The values
    // are therefore 1000 + 10 to 1000 + 12, and squeezing the 1 x 1 x 3 block leaves a flat array.
    const std::uint64_t region[] = {1, 0, 10, 1, 1, 3};
    qvt::py_ref selected = qvt::selection_to_python(marker.select(region, 6, false), true, true);
    EXPECT_TRUE(holds("v.tolist() == [1010.0, 1011.0, 1012.0]", {{"v", selected.get()}}));
}

TEST_F(conversions, sets_of_region_references_read_as_the_blocks_they_designate)
{
    // An imported point set: 3 components, 2 channels, 5 frames, float32; element (c, k, f) holds
    // 100 k + 10 c + f.
    ostrana::data_set points = root.create_set("Points", data_shape{3, 2, 5}, ostrana::dt_float32);
    // Filled with the last index running fastest, the row-major order write_values expects:
    // element (c, k, f) lands at 10 c + 5 k + f, so (2, 1, 4) is the last of the 30 values and
    // holds 124.
    std::vector<float> values;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k)
            for (int f = 0; f < 5; ++f)
                values.push_back(static_cast<float>(100 * k + 10 * c + f));
    points.select(data_shape{3, 2, 5}, false).write_values(values);
    // Starts (0, 1, 0) and counts (3, 1, 5): all components and frames of the second channel,
    // whose values begin at 100.
    const std::uint64_t second[] = {0, 1, 0, 3, 1, 5};
    // A set created from a selection stores a reference to that block and not its numbers, and its
    // type says so.
    ostrana::data_set reference = root.create_set("RASI", points.select(second, 6, false));
    // Fatal on purpose: the rest of the test means nothing if the set is not one of references.
    ASSERT_EQ(reference.type(), ostrana::dt_float32_ref);

    const std::string expected = "np.array([[100 + 10 * c + f for c in range(3)] for f in range(5)], dtype=np.float32)";
    // Reading follows the reference: the 3 x 1 x 5 block comes out as 5 frames by 3 components, in
    // float32.
    qvt::py_ref channel = qvt::set_to_python(reference, true, true);
    EXPECT_TRUE(holds("v.dtype == np.float32 and np.array_equal(v, " + expected + ")", {{"v", channel.get()}}))
        << text_of(channel.get());

    // A selection of the reference set, in the block's dimensions, reads the block's own type.
    const std::uint64_t component[] = {2, 0, 1, 1, 1, 3};
    // Indices count within the designated block, so its only channel is 0 although it is channel 1
    // of the points. Component 2, frames 1 to 3 give 100 + 20 + 1 = 121 up to 123.
    qvt::py_ref selected = qvt::selection_to_python(reference.select(component, 6, true), false, true);
    EXPECT_TRUE(holds("v.dtype == np.float32 and v.tolist() == [121.0, 122.0, 123.0]", {{"v", selected.get()}}))
        << text_of(selected.get());

    // Blocks of different extents make no array.
    const std::uint64_t shorter[] = {0, 0, 0, 3, 1, 4};
    // The first block is 3 x 1 x 5 and the second 3 x 1 x 4. The message shows the number of
    // blocks first, then the dimensions they share, and a question mark for the one that differs.
    ostrana::data_set mixed = root.create_set(
        "mixed", std::vector<ostrana::data_selection>{points.select(second, 6, false), points.select(shorter, 6, false)});
    auto error = failure_of([&] { qvt::set_to_python(mixed, false, false); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Impossible to read the content of a data object of shape [2,3,1,?]: its blocks differ in shape");
}

TEST_F(conversions, texts_become_str_or_nested_lists_of_str)
{
    // Transposing is asked for and has no effect on texts: the 2 x 3 shape comes back as two rows
    // of three.
    qvt::py_ref grid = qvt::attribute_to_python(
        attribute<std::string>("grid", data_shape{2, 3}, {"a", "b", "c", "d", "e", "f"}), true, true);
    EXPECT_TRUE(holds("v == [['a', 'b', 'c'], ['d', 'e', 'f']]", {{"v", grid.get()}}));
    // No element gives an empty list, neither an array nor an error.
    EXPECT_TRUE(holds("v == []", {{"v", qvt::attribute_to_python(empty_attribute("none", data_shape{0}, ostrana::dt_string),
                                                                  false, true).get()}}));
    ostrana::data_set labels = root.create_set("labels", data_shape{2}, ostrana::dt_string);
    labels.select(data_shape{2}, false).write_values(names{"LASI", "RASI"});
    EXPECT_TRUE(holds("v == ['LASI', 'RASI']", {{"v", qvt::set_to_python(labels, true, true).get()}}));

    // Bytes that are not UTF-8 come back as lone surrogates, which are written back as those bytes.
    ostrana::data_attribute raw = empty_attribute("raw", data_shape(false), ostrana::dt_string);
    // The literal is split because a hexadecimal escape takes every hexadecimal digit that
    // follows, and A is one.
    raw.write(std::string("\xFF" "A"));
    qvt::py_ref text = qvt::attribute_to_python(raw, false, true);
    // The byte 0xFF maps to the code point 0xDC00 + 0xFF. The doubled backslash leaves the escape
    // for Python to read.
    EXPECT_TRUE(holds("v == '\\udcffA'", {{"v", text.get()}}));
    // The text goes through Python and is extended there, so the bytes FF 41 42 below show that
    // the surrogate turns back into its single byte and not into a UTF-8 sequence.
    qvt::write_python_value(raw, ostrana::dt_string, evaluate("v + 'B'", {{"v", text.get()}}).get());
    EXPECT_EQ(raw.read<std::string>(), "\xFF" "AB");
    // A character that stands for no byte is refused, by the check and by the write, which leaves
    // the value as it was.
    qvt::py_ref no_byte = evaluate("'\\ud800'");
    // The check works on the Python value alone, so a caller can find a refused text before it
    // touches any attribute.
    auto error = failure_of([&] { qvt::check_storable_texts(no_byte.get(), ostrana::dt_string); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Invalid text value: the text '\\ud800' holds a character that stands for no byte (a "
                             "lone surrogate other than '\\udc80' to '\\udcff', the bytes of no UTF-8 sequence)");
    auto refused_write = failure_of([&] { qvt::write_python_value(raw, ostrana::dt_string, no_byte.get()); });
    EXPECT_EQ(refused_write.type, PyExc_RuntimeError);
    EXPECT_EQ(raw.read<std::string>(), "\xFF" "AB");
}

TEST_F(conversions, invalid_and_unconvertible_element_types_are_refused)
{
    // A default-constructed attribute has no valid type; a default-constructed set must give the
    // very same message.
    auto invalid = failure_of([&] { qvt::attribute_to_python(ostrana::data_attribute(), false, true); });
    EXPECT_EQ(invalid.type, PyExc_RuntimeError);
    EXPECT_EQ(invalid.message, "Impossible to read the content of a data object with an invalid data type");
    EXPECT_EQ(failure_of([&] { qvt::set_to_python(ostrana::data_set(), false, true); }).message, invalid.message);

    // No single NumPy number fits these: texts are returned as lists of str, references to blocks
    // of mixed types have no common element type, and the invalid type has none at all.
    for (data_type type : {ostrana::dt_string, ostrana::dt_mixed_ref, ostrana::dt_invalid})
        EXPECT_EQ(failure_of([&] { qvt::numpy_type_number(type); }).message,
                  "Unexpected internal type to convert to a corresponding NumPy type");
    // A reference type maps to the type of the elements in its blocks, so arrays are created for
    // the values and not for the references.
    EXPECT_EQ(qvt::numpy_type_number(ostrana::dt_float32_ref), NPY_FLOAT32);
    EXPECT_EQ(qvt::numpy_type_number(ostrana::dt_uint64), NPY_UINT64);
}

TEST_F(conversions, selections_are_read_into_arrays_of_any_layout_and_byte_order)
{
    ostrana::data_set numbers = root.create_set("numbers", data_shape{2, 3}, ostrana::dt_float64);
    numbers.select(data_shape{2, 3}, false).write_values(std::vector<double>{0, 1, 2, 3, 4, 5});
    const ostrana::data_selection all = numbers.select(data_shape{2, 3}, false);
    // In turn: a column-major view, swapped bytes, a view that skips every other column, and two
    // narrower element types. All are 2 x 3, and 0 to 5 are exact in each type, so one expected
    // list serves them all.
    for (const char* target : {"np.zeros((3, 2)).T", "np.zeros((2, 3), dtype='>f8')", "np.zeros((2, 6))[:, ::2]",
                               "np.zeros((2, 3), dtype=np.int16)", "np.zeros((2, 3), dtype=np.float32)"})
    {
        qvt::py_ref array = evaluate(target);
        EXPECT_TRUE(qvt::read_selection_into_array(all, array.get())) << target;
        // tolist follows the logical indices and not the memory layout, so a read that copied the
        // six values in memory order into the transposed view would fail here.
        EXPECT_TRUE(holds("v.tolist() == [[0, 1, 2], [3, 4, 5]]", {{"v", array.get()}})) << target;
    }
    // Checked before the refusals below, which log errors of their own.
    EXPECT_TRUE(errors().empty());

    // Refused: another element count (untouched), an invalid selection.
    qvt::py_ref small = evaluate("np.full((2, 2), 7.0)");
    // Four places for six values: the counts are compared before anything is written, so the
    // sevens stay.
    EXPECT_FALSE(qvt::read_selection_into_array(all, small.get()));
    EXPECT_TRUE(holds("(v == 7.0).all()", {{"v", small.get()}}));
    EXPECT_FALSE(qvt::read_selection_into_array(ostrana::data_selection(), small.get()));
    qvt::py_ref list = evaluate("[0.0] * 6");
    // An object that is no array raises a TypeError, while an array that cannot be filled is
    // reported by the false result.
    EXPECT_EQ(failure_of([&] { qvt::read_selection_into_array(all, list.get()); }).type, PyExc_TypeError);
    EXPECT_TRUE(logged_error("Invalid selection to read the content of a dataset"));
}

TEST_F(conversions, failed_reads_leave_nan_or_zero_never_what_was_there)
{
    ostrana::data_set labels = root.create_set("labels", data_shape{2}, ostrana::dt_string);
    labels.select(data_shape{2}, false).write_values(names{"LASI", "RASI"});
    // Two texts for arrays of two elements: the counts agree, so the read gets as far as
    // converting the values, and fails there.
    const ostrana::data_selection all = labels.select(data_shape{2}, false);
    // The sevens stand for old content, which a caller must not take for values just read.
    qvt::py_ref floats = evaluate("np.full(2, 7.0)");
    EXPECT_FALSE(qvt::read_selection_into_array(all, floats.get()));
    EXPECT_TRUE(holds("np.isnan(v).all()", {{"v", floats.get()}}));
    // A view on every other element: the fill has to follow the stride of the view and reach both
    // of its elements.
    qvt::py_ref strided = evaluate("np.full(4, 7.0)[::2]");
    EXPECT_FALSE(qvt::read_selection_into_array(all, strided.get()));
    EXPECT_TRUE(holds("np.isnan(v).all()", {{"v", strided.get()}}));
    // Integers have no NaN, so zero marks the failed read.
    qvt::py_ref integers = evaluate("np.full(2, 7, dtype=np.int32)");
    EXPECT_FALSE(qvt::read_selection_into_array(all, integers.get()));
    EXPECT_TRUE(holds("(v == 0).all()", {{"v", integers.get()}}));
    EXPECT_TRUE(logged_error("Invalid value to read the content of a dataset"));
}

TEST_F(conversions, element_types_of_python_values)
{
    // True alone counts as an integer, while an array of bool keeps its own type. np.float64
    // passes because it derives from Python's float. Bytes and str are both texts, so a list may
    // mix them. The np.int_ and np.uint rows hold where those types have 64 bits.
    const std::vector<std::pair<const char*, data_type>> typed = {
        {"True", ostrana::dt_int64},        {"2**40", ostrana::dt_int64},           {"1.5", ostrana::dt_float64},
        {"np.float64(1)", ostrana::dt_float64}, {"b'x'", ostrana::dt_string},      {"'x'", ostrana::dt_string},
        {"[[1, 2], [3, 4]]", ostrana::dt_int64}, {"[b'a', 'b']", ostrana::dt_string}, {"[[1.0], [2.5]]", ostrana::dt_float64},
        {"np.zeros(2, dtype=bool)", ostrana::dt_boolean}, {"np.zeros(2, dtype=np.int8)", ostrana::dt_int8},
        {"np.zeros(2, dtype=np.uint8)", ostrana::dt_uint8}, {"np.zeros(2, dtype=np.int16)", ostrana::dt_int16},
        {"np.zeros(2, dtype=np.uint16)", ostrana::dt_uint16}, {"np.zeros(2, dtype=np.intc)", ostrana::dt_int32},
        {"np.zeros(2, dtype=np.uintc)", ostrana::dt_uint32}, {"np.zeros(2, dtype=np.int_)", ostrana::dt_int64},
        {"np.zeros(2, dtype=np.longlong)", ostrana::dt_int64}, {"np.zeros(2, dtype=np.ulonglong)", ostrana::dt_uint64},
        {"np.zeros(2, dtype=np.uint)", ostrana::dt_uint64}, {"np.zeros(2, dtype=np.float32)", ostrana::dt_float32},
        {"np.zeros(2, dtype='>f8')", ostrana::dt_float64}, {"np.array(['a'])", ostrana::dt_string},
        {"np.array([b'a'])", ostrana::dt_string},
    };
    for (const auto& [expression, type] : typed)
        EXPECT_EQ(qvt::python_element_type(evaluate(expression).get()), type) << expression;

    // Lists whose elements disagree, as an int and a float do, and the empty list, which has no
    // element to tell a type. np.int64(1) is refused where np.float64(1) passes, since it does not
    // derive from int.
    for (const char* expression : {"[1, 2.0]", "[]", "[[1], ['a']]", "None", "(1,)", "{}", "np.int64(1)", "1j",
                                   "np.zeros(2, dtype=np.float16)", "np.zeros(2, dtype=np.complex128)",
                                   "np.zeros(2, dtype=np.longdouble)", "np.zeros(2, dtype=object)"})
    {
        qvt::py_ref value = evaluate(expression);
        auto error = failure_of([&] { qvt::python_element_type(value.get()); });
        EXPECT_EQ(error.type, PyExc_TypeError) << expression;
        EXPECT_EQ(error.message, "Unsupported data type") << expression;
    }
}

TEST_F(conversions, shapes_of_python_values_and_ragged_lists)
{
    // Each level of list adds a dimension, and an empty list adds a zero: [[], []] is 2 x 0. A
    // text has no dimensions, and an array within a list counts as one element, so [np.zeros(3)]
    // has the shape {1} and not {1, 3}.
    const std::vector<std::pair<const char*, indices>> shapes = {
        {"[[1, 2, 3], [4, 5, 6]]", {2, 3}}, {"[]", {0}}, {"[[], []]", {2, 0}}, {"[[[1], [2]]]", {1, 2, 1}},
        {"np.zeros((2, 3))", {2, 3}},     {"np.zeros(())", {}}, {"'text'", {}}, {"[np.zeros(3)]", {1}},
    };
    for (const auto& [expression, dims] : shapes)
        EXPECT_EQ(qvt::python_shape(evaluate(expression).get()).dimensions(), dims) << expression;
    EXPECT_EQ(qvt::python_shape(evaluate("5").get()).num_dimensions(), 0);

    // Sublists of different lengths, and lists beside plain values at the same depth, in either
    // order and also below the first level.
    for (const char* expression : {"[[1, 2], [3]]", "[[1, 2], 3]", "[1, [2]]", "[[[1]], [2]]", "[[], [1]]"})
    {
        qvt::py_ref value = evaluate(expression);
        auto error = failure_of([&] { qvt::python_shape(value.get()); });
        EXPECT_EQ(error.type, PyExc_TypeError) << expression;
        // rfind from position 0 tests for a prefix, so whatever follows in the message is left
        // open.
        EXPECT_EQ(error.message.rfind("Unsupported data type: nested lists must be rectangular", 0), 0u) << error.message;
    }
    // Builds a list whose only element is itself: append returns None, and [1] picks the list out
    // of the tuple. Following it down has no end, so both functions must stop with an exception
    // and not exhaust the stack.
    qvt::py_ref cycle = evaluate("(lambda l: (l.append(l), l)[1])([])");
    EXPECT_EQ(failure_of([&] { qvt::python_shape(cycle.get()); }).type, PyExc_TypeError);
    EXPECT_EQ(failure_of([&] { qvt::python_element_type(cycle.get()); }).type, PyExc_RecursionError);
    // Deletes the element, which breaks the cycle; otherwise the list would hold a reference to
    // itself and releasing the last outside one would not free it.
    PyList_SetSlice(cycle.get(), 0, 1, nullptr);
}

TEST_F(conversions, lists_are_written_leaf_by_leaf_in_row_major_order)
{
    // The leaves count up from 1 as the text is read, so row-major storage gives 1, 2, 3 and so on
    // at either depth.
    const std::vector<std::pair<const char*, data_shape>> cases = {
        {"[[1.0, 2.0], [3.0, 4.0]]", data_shape{2, 2}},
        {"[[[1.0, 2.0], [3.0, 4.0]], [[5.0, 6.0], [7.0, 8.0]]]", data_shape{2, 2, 2}},
    };
    for (const auto& [expression, shape] : cases)
    {
        ostrana::data_attribute target = empty_attribute("values", shape, ostrana::dt_float64);
        qvt::py_ref value = evaluate(expression);
        qvt::write_python_value(target, qvt::python_element_type(value.get()), value.get());
        std::vector<double> stored;
        target.read_values(stored);
        std::vector<double> expected;
        for (std::size_t i = 1; i <= stored.size(); ++i)
            expected.push_back(static_cast<double>(i));
        EXPECT_EQ(stored, expected) << expression;
    }

    // Integers keep 64 bits, alone or in a list; the store converts to the attribute's type.
    ostrana::data_attribute big = empty_attribute("big", data_shape(false), ostrana::dt_int64);
    // 2**40 needs more than 32 bits, so a detour through a 32-bit integer would show.
    qvt::py_ref power = evaluate("2**40");
    qvt::write_python_value(big, ostrana::dt_int64, power.get());
    EXPECT_EQ(big.read<std::int64_t>(), std::int64_t{1} << 40);
    ostrana::data_attribute bigs = empty_attribute("bigs", data_shape{2}, ostrana::dt_int64);
    qvt::py_ref powers = evaluate("[2**40, -3]");
    qvt::write_python_value(bigs, ostrana::dt_int64, powers.get());
    std::vector<std::int32_t> narrow;
    std::vector<float> widened;
    bigs.read_values(widened);
    // A power of two is exact in float, so 2**40 can be compared for equality after the
    // conversion.
    EXPECT_EQ(widened, (std::vector<float>{1099511627776.0f, -3.0f}));
    ostrana::data_attribute shorts = empty_attribute("shorts", data_shape{3}, ostrana::dt_int16);
    qvt::py_ref three = evaluate("[1, 2, 3]");
    // The type passed is that of the Python value, int64, and not that of the attribute, int16;
    // the list is gathered in the first and converted on storing.
    qvt::write_python_value(shorts, ostrana::dt_int64, three.get());
    shorts.read_values(narrow);
    EXPECT_EQ(narrow, (std::vector<std::int32_t>{1, 2, 3}));

    ostrana::data_attribute texts = empty_attribute("texts", data_shape{2}, ostrana::dt_string);
    // Bytes are stored as they are, even when they are not UTF-8, while a str is encoded: its last
    // letter becomes the bytes C3 A9.
    qvt::py_ref mixed = evaluate("[b'\\xff', 'caf\\u00e9']");
    qvt::write_python_value(texts, ostrana::dt_string, mixed.get());
    std::vector<std::string> stored_texts;
    texts.read_values(stored_texts);
    EXPECT_EQ(stored_texts, (names{"\xFF", "caf\xC3\xA9"}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(conversions, refused_lists_leave_the_attribute_as_it_was)
{
    ostrana::data_attribute target = attribute<double>("values", data_shape{2, 2}, {9, 9, 9, 9});
    // Reads the attribute again at each call, so it sees the stored state after the refusal just
    // tested.
    const auto unchanged = [&] {
        std::vector<double> stored;
        target.read_values(stored);
        return stored == std::vector<double>{9, 9, 9, 9};
    };
    // The first three leaves are valid numbers; a writer that stored them before meeting the short
    // row would change the attribute.
    qvt::py_ref ragged = evaluate("[[1.0, 2.0], [3.0]]");
    EXPECT_EQ(failure_of([&] { qvt::write_python_value(target, ostrana::dt_float64, ragged.get()); }).type, PyExc_TypeError);
    EXPECT_TRUE(unchanged());

    qvt::py_ref three = evaluate("[1.0, 2.0, 3.0]");
    // A rectangular list of the wrong length raises nothing: the store refuses three elements for
    // four places, logs the reason and keeps the old values.
    qvt::write_python_value(target, ostrana::dt_float64, three.get());
    EXPECT_TRUE(unchanged());
    EXPECT_TRUE(logged_error("The number of elements to write is not the same than in the shape of the attribute"));

    qvt::py_ref arrays = evaluate("[np.zeros(2, dtype=np.int32), np.zeros(2, dtype=np.int32)]");
    // The two arrays hold four numbers, as many as the target has places, and are still refused.
    // The RuntimeError comes from the write: python_element_type would have raised a TypeError.
    auto error = failure_of([&] {
        qvt::write_python_value(target, qvt::python_element_type(arrays.get()), arrays.get());
    });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Unsupported Python type to write a List");
    EXPECT_TRUE(unchanged());
}

TEST_F(conversions, arrays_are_written_in_their_own_type_whatever_their_layout)
{
    // The transposed case holds [[0, 2, 4], [1, 3, 5]] while its memory runs from 0 to 5, so a
    // write in memory order would store [[0, 1, 2], [3, 4, 5]]. The others vary the byte order and
    // the element type, which the store converts to float64.
    for (const char* array : {"np.arange(6.0).reshape(3, 2).T", "np.arange(12.0).reshape(2, 6)[:, ::2] / 2",
                              "np.arange(6, dtype='>f8').reshape(2, 3)", "np.arange(6, dtype=np.float32).reshape(2, 3)",
                              "np.arange(6, dtype=np.uint8).reshape(2, 3)"})
    {
        ostrana::data_attribute target = empty_attribute("values", data_shape{2, 3}, ostrana::dt_float64);
        qvt::py_ref value = evaluate(array);
        qvt::write_python_value(target, qvt::python_element_type(value.get()), value.get());
        // Read back without transposing or squeezing, so the shape as well as the values must
        // match the source.
        qvt::py_ref stored = qvt::attribute_to_python(target, false, false);
        EXPECT_TRUE(holds("np.array_equal(s, v)", {{"s", stored.get()}, {"v", value.get()}}))
            << array << " gave " << text_of(stored.get());
    }

    ostrana::data_attribute flags = empty_attribute("flags", data_shape{3}, ostrana::dt_boolean);
    qvt::py_ref booleans = evaluate("np.array([True, False, True])");
    qvt::write_python_value(flags, ostrana::dt_boolean, booleans.get());
    EXPECT_TRUE(holds("v.tolist() == [True, False, True]", {{"v", qvt::attribute_to_python(flags, false, true).get()}}));

    ostrana::data_attribute labels = empty_attribute("labels", data_shape{2}, ostrana::dt_string);
    qvt::py_ref texts = evaluate("np.array(['LASI', 'RASI'])");
    qvt::write_python_value(labels, ostrana::dt_string, texts.get());
    std::vector<std::string> stored;
    labels.read_values(stored);
    EXPECT_EQ(stored, (names{"LASI", "RASI"}));

    ostrana::data_attribute single = empty_attribute("single", data_shape(false), ostrana::dt_string);
    // An array without dimensions that holds bytes: it fills a single text and not a list of one.
    qvt::py_ref word = evaluate("np.array(b'LASI')");
    qvt::write_python_value(single, ostrana::dt_string, word.get());
    EXPECT_EQ(single.read<std::string>(), "LASI");
    EXPECT_TRUE(errors().empty());
}

TEST_F(conversions, single_values_are_written_as_float64_int64_or_text)
{
    ostrana::data_attribute number = empty_attribute("number", data_shape(false), ostrana::dt_float32);
    qvt::py_ref half = evaluate("0.5");
    qvt::write_python_value(number, ostrana::dt_float64, half.get());
    EXPECT_EQ(number.read<float>(), 0.5f);
    qvt::py_ref yes = evaluate("True");
    // The truth value goes in as the integer 1, which the store converts to the float32 of the
    // attribute.
    qvt::write_python_value(number, ostrana::dt_int64, yes.get());
    EXPECT_EQ(number.read<float>(), 1.0f);

    ostrana::data_attribute text = empty_attribute("text", data_shape(false), ostrana::dt_string);
    qvt::py_ref raw = evaluate("b'A\\xff'");
    qvt::write_python_value(text, ostrana::dt_string, raw.get());
    EXPECT_EQ(text.read<std::string>(), "A\xFF");
    qvt::py_ref unicode = evaluate("'\\u00e9'");
    qvt::write_python_value(text, ostrana::dt_string, unicode.get());
    EXPECT_EQ(text.read<std::string>(), "\xC3\xA9");

    // The requested type is text, but None is no text: the value itself is checked, not just the
    // type the caller names.
    qvt::py_ref none = evaluate("None");
    auto error = failure_of([&] { qvt::write_python_value(text, ostrana::dt_string, none.get()); });
    EXPECT_EQ(error.type, PyExc_TypeError);
    EXPECT_EQ(error.message, "Unsupported data type");
}

TEST_F(conversions, attributes_go_into_dicts_and_missing_ones_name_the_set)
{
    ostrana::data_group markers = root.create_group("Format/Data/Markers");
    ostrana::data_set marker = fixtures::add_channel(markers, "LASI", 0, {3, 1, 2});
    // The reference is owned here, and the dictionary is filled in place by the calls below.
    qvt::py_ref dict(PyDict_New());
    qvt::add_attribute_to_dict(dict.get(), "LASI", marker, "Label");
    // The key is free to differ from the attribute name. The 0 is the index handed to add_channel.
    qvt::add_attribute_to_dict(dict.get(), "index", marker, "RelativeSetIndex");
    EXPECT_TRUE(holds("d == {'LASI': 'LASI', 'index': 0}", {{"d", dict.get()}}));
    // The marker has no such attribute. The message gives the full path of the set, which tells
    // apart sets of the same name in different groups.
    auto error = failure_of([&] { qvt::add_attribute_to_dict(dict.get(), "LASI", marker, "Description"); });
    EXPECT_EQ(error.type, PyExc_SystemError);
    EXPECT_EQ(error.message,
              "Unexpected error when extracting attribute value : set is /Format/Data/Markers/LASI, attribute is Description");
}

} // namespace
