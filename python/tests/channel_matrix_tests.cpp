// Channel matrices and unit dictionaries: channels side by side in index order, the check of a
// matrix against an acquisition, matrices spread over channels of values or of region
// references, and never a read or write past the matrix or a channel.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixtures::add_channel;
using fixtures::add_channel_group;
using indices = std::vector<std::int64_t>;

// Builds small channel groups in a fresh store, runs the qvt conversions on them, and compares the
// outcome with NumPy expressions in the embedded interpreter or with values read back from the
// store. In the read direction, channels_to_numpy sorts the vector it is handed and places
// component c of the channel with index k in column 3 k + c, or in column k when channels have one
// component. In the write direction, write_matrix_to_channels uses the same column rule, and
// component() reads the stored result. Calls expected to fail go through failure_of, so that the
// Python error type and message can be compared.
class channel_matrices : public python_test
{
protected:
    // Component c, frames 0 .. frames - 1 of a channel.
    static std::vector<double> component(const ostrana::data_set& channel, std::uint64_t c)
    {
        std::vector<double> values;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // helper has to return a vector.
        EXPECT_TRUE(channel.read_values(values));
        // The last dimension counts the frames. Values lie component by component, so with shape
        // {3, 1, 5} component 2 is the range 10 to 15, end excluded. This holds while the middle
        // dimension is 1 and c is below the first dimension.
        const auto frames = static_cast<std::size_t>(channel.shape(true).dimensions().back());
        return std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(c * frames),
                                   values.begin() + static_cast<std::ptrdiff_t>((c + 1) * frames));
    }

    // The result's type is a null pointer when the call raises nothing, which lets a test check
    // for success in the same way as for failure.
    raised failure_of(const std::function<void()>& call) { return translate(call); }

    // Declared before root, whose initializer calls store.root(): members are initialized in the
    // order of their declaration.
    ostrana::data_store store;
    ostrana::data_group root = store.root();
};

// Names and indices disagree on purpose: by name the indices run 2, 0, 1. Each start value is
// 10000 times the index, so a value tells which channel it came from. Channel "a", component 1,
// frame 5 must appear at row 5, column 3 * 2 + 1 = 7, as 20000 + 1000 + 5 = 21005.
TEST_F(channel_matrices, channels_go_side_by_side_in_index_order_whatever_their_names)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 100, "Mocap");
    add_channel(markers, "a", 2, {3, 1, 100}, 20000);
    add_channel(markers, "b", 0, {3, 1, 100}, 0);
    add_channel(markers, "c", 1, {3, 1, 100}, 10000);
    std::vector<ostrana::data_set> channels = qvt::list_channels(markers);
    qvt::py_ref matrix = qvt::channels_to_numpy(channels);
    // The conversion sorts the caller's vector in place, so code that uses the vector afterwards
    // sees index order, not listing order.
    EXPECT_EQ(fixtures::indices_of(channels), (indices{0, 1, 2}));
    // Column 3 k + c, row f: 10000 k + 1000 c + f.
    EXPECT_TRUE(holds("m.dtype == np.float64 and m.flags.c_contiguous and np.array_equal(m, "
                      "np.array([[10000.0 * k + 1000 * c + f for k in range(3) for c in range(3)] for f in range(100)]))",
                      {{"m", matrix.get()}}));

    ostrana::data_group analogs = add_channel_group(root, "AnalogsExport", 50, "EMG");
    // With one component a channel fills one column. It starts at 5 and grows by 1 per frame,
    // hence 54 in the last row, frame 49.
    add_channel(analogs, "EMG1", 0, {1, 1, 50}, 5);
    std::vector<ostrana::data_set> analog_channels = qvt::list_channels(analogs);
    EXPECT_TRUE(holds("m.shape == (50, 1) and m[49, 0] == 54.0",
                      {{"m", qvt::channels_to_numpy(analog_channels).get()}}));

    // An empty list gives no empty table but a zero-dimensional float64 array holding NaN, so a
    // caller can't rely on two dimensions.
    std::vector<ostrana::data_set> none;
    EXPECT_TRUE(holds("m.dtype == np.float64 and m.ndim == 0 and np.isnan(m)", {{"m", qvt::channels_to_numpy(none).get()}}));
}

// The width comes from the number of channels and the column from the index. Five channels make
// five columns, but the indices present are 0, 1 and 2, so columns 3 and 4 stay NaN.
TEST_F(channel_matrices, channels_of_other_lengths_fill_only_what_both_hold)
{
    ostrana::data_group analogs = add_channel_group(root, "AnalogsExport", 4, "EMG");
    add_channel(analogs, "a", 0, {1, 1, 4}, 0);
    add_channel(analogs, "b", 1, {1, 1, 2}, 100);   // shorter: its missing frames are NaN
    add_channel(analogs, "c", 2, {1, 1, 9}, 200);   // longer: cut at the matrix's rows
    add_channel(analogs, "d", 2, {1, 1, 4}, 300);   // the index of c again: d replaces c
    add_channel(analogs, "e", std::nullopt, {1, 1, 4}, 400); // no index: no values, sorted first
    std::vector<ostrana::data_set> channels = qvt::list_channels(analogs);
    qvt::py_ref matrix = qvt::channels_to_numpy(channels);
    const double nan = std::nan("");
    // The temporary around the Python float lives until the end of the whole statement, so the
    // pointer from get() remains valid while evaluate runs.
    qvt::py_ref expected = evaluate("np.array([[0, 100, 300, n, n], [1, 101, 301, n, n], [2, n, 302, n, n], [3, n, 303, n, n]])",
                                    {{"n", qvt::checked(PyFloat_FromDouble(nan)).get()}});
    // NaN differs from itself, so without equal_nan the comparison would fail on the unfilled
    // cells.
    EXPECT_TRUE(holds("np.array_equal(m, e, equal_nan=True)", {{"m", matrix.get()}, {"e", expected.get()}}))
        << text_of(matrix.get());
}

// A channel of float32 or float64 values whose component c holds 10 k + c + f / 2 at frame f.
template <typename Value>
void add_typed_channel(ostrana::data_group group, std::int32_t k, std::int64_t frames,
                       std::optional<std::int32_t> index)
{
    // The number in the name is not padded, so "c10" sorts before "c2" by name. With 40 channels,
    // only the index attribute can give the right column.
    ostrana::data_set channel = group.create_set("c" + std::to_string(k), ostrana::data_shape{3, 1, frames},
                                                 ostrana::data_type_of<Value>());
    std::vector<Value> values;
    // Components outside, frames inside: the last dimension of {3, 1, frames} varies fastest. For
    // k = 2, c = 1, f = 3 the value is 20 + 1 + 1.5 = 22.5. Steps of one half at these sizes are
    // exact in float32 too, so the tests may compare without a tolerance.
    for (std::int64_t c = 0; c < 3; ++c)
        for (std::int64_t f = 0; f < frames; ++f)
            values.push_back(static_cast<Value>(10.0 * k + static_cast<double>(c) + 0.5 * static_cast<double>(f)));
    channel.select(ostrana::data_shape{3, 1, frames}, false).write_values(values);
    // Without an index the attribute is left out altogether instead of being written with a marker
    // value.
    if (index)
        channel.create_attribute("RelativeSetIndex", ostrana::data_shape(false), ostrana::dt_int32).write(*index);
}

// The expected matrix has frames rows and 3 (count + 1) columns, the extra block being the channel
// without an index. The first case is therefore 100 by 18, with NaN in columns 15 to 17 and, from
// row 50 on, in columns 3 to 5 of the shorter channel.
TEST_F(channel_matrices, matrices_of_every_size_take_float32_and_float64_channels_whole)
{
    // Small matrices are written a channel at a time, large ones a batch of channels at a time
    // (one batch of 40, or one channel per batch).
    for (const auto& [count, frames] : {std::pair<std::int32_t, std::int64_t>{5, 100}, {40, 5000}, {3, 200000}})
    {
        // A new store per case, so that the group and the channel names can be used again.
        ostrana::data_store cases;
        ostrana::data_group markers =
            add_channel_group(cases.root(), "Markers", static_cast<std::uint64_t>(frames), "Mocap");
        for (std::int32_t k = 0; k < count; ++k)
        {
            // Every third channel is float64; channel 1 is shorter, its last frames are NaN.
            const std::int64_t length = k == 1 ? frames / 2 : frames;
            if (k % 3 == 0)
                add_typed_channel<double>(markers, k, length, k);
            else
                add_typed_channel<float>(markers, k, length, k);
        }
        // A channel without an index gives NaN columns, last.
        add_typed_channel<float>(markers, count, frames, std::nullopt);
        std::vector<ostrana::data_set> channels = qvt::list_channels(markers);
        qvt::py_ref matrix = qvt::channels_to_numpy(channels);
        // Integer division by 2 on the Python side matches the length given to channel 1 above.
        // The mask gets a second axis so that it applies to the three component columns together.
        qvt::py_ref expected = evaluate(
            "np.concatenate([np.where((np.arange(frames) < (frames // 2 if k == 1 else frames))[:, None], "
            "10.0 * k + np.arange(3)[None, :] + 0.5 * np.arange(frames)[:, None], np.nan) for k in range(count)] "
            "+ [np.full((frames, 3), np.nan)], axis=1)",
            {{"frames", qvt::py_ref(PyLong_FromLongLong(frames)).get()},
             {"count", qvt::py_ref(PyLong_FromLong(count)).get()}});
        EXPECT_TRUE(holds("m.dtype == np.float64 and m.flags.c_contiguous and m.shape == e.shape and "
                          "np.array_equal(m, e, equal_nan=True)",
                          {{"m", matrix.get()}, {"e", expected.get()}}))
            << count << " channels of " << frames << " frames";
    }
}

TEST_F(channel_matrices, sets_of_region_references_read_and_write_like_channels_of_values)
{
    // The imported point set: component c of channel k at frame f holds 100 k + 10 c + f.
    ostrana::data_set points = root.create_set("Points", ostrana::data_shape{3, 2, 4}, ostrana::dt_float32);
    // Pushed in the order of the set's dimensions: component, channel, frame. Component 2 of
    // channel 1 at frame 3 is 100 + 20 + 3 = 123.
    std::vector<float> values;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k)
            for (int f = 0; f < 4; ++f)
                values.push_back(static_cast<float>(100 * k + 10 * c + f));
    points.select(ostrana::data_shape{3, 2, 4}, false).write_values(values);
    ostrana::data_group markers = add_channel_group(root, "Markers", 4, "Mocap");
    for (std::uint64_t k = 0; k < 2; ++k)
    {
        // Three start positions, then three extents. For k = 1 the block starts at (0, 1, 0) and
        // spans 3 components, 1 channel and 4 frames.
        const std::uint64_t block[] = {0, k, 0, 3, 1, 4};
        // Made from a selection instead of a shape and a type, so the channel refers to its part
        // of Points and holds no values of its own.
        ostrana::data_set channel = markers.create_set(k == 0 ? "LASI" : "RASI", points.select(block, 6, false));
        channel.create_attribute("RelativeSetIndex", ostrana::data_shape(false), ostrana::dt_int32)
            .write(static_cast<std::int32_t>(k));
    }
    std::vector<ostrana::data_set> channels = qvt::list_channels(markers);
    EXPECT_TRUE(holds("np.array_equal(m, np.array([[100.0 * k + 10 * c + f for k in range(2) for c in range(3)] "
                      "for f in range(4)]))",
                      {{"m", qvt::channels_to_numpy(channels).get()}}));

    qvt::py_ref matrix = evaluate("-np.arange(24.0).reshape(4, 6)");
    qvt::write_matrix_to_channels(markers, matrix.get());
    std::vector<float> written;
    // Read from Points, not from the channels, to show that the write went through the references.
    // The last matrix cell, row 3 and column 5, is -23 and must arrive at component 2, channel 1,
    // frame 3.
    points.read_values(written);
    // Through the references the source set takes the matrix: (c, k, f) = -(6 f + 3 k + c).
    std::vector<float> expected;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k)
            for (int f = 0; f < 4; ++f)
                expected.push_back(static_cast<float>(-(6 * f + 3 * k + c)));
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(errors().empty());
}

// The check asks for 100 rows and 3 * 3 = 9 columns. Nested lists fail even when their sizes fit,
// because py_dimensions reports just the outer length of a list, and a plain number or None counts
// as one dimension of 1.
TEST_F(channel_matrices, a_matrix_must_have_the_frames_as_rows_and_a_block_per_channel)
{
    struct check_case
    {
        const char* values;
        std::string message;
    };
    const std::vector<check_case> cases = {
        {"np.zeros((100, 8))", "Given matrix should have column number equals to the number of extracted points "
                               "multiplied by 3, current has : 8"},
        {"[[0.0] * 9] * 100", "Given matrix should have 2 dimensions, current has : 1"},
        {"np.zeros(900)", "Given matrix should have 2 dimensions, current has : 1"},
        {"np.zeros((100, 9, 1))", "Given matrix should have 2 dimensions, current has : 3"},
        {"3.0", "Given matrix should have 2 dimensions, current has : 1"},
        {"np.zeros((99, 9))", "Given matrix should have row number equals to the number of frames in the acquisition , "
                              "current has : 99"},
    };
    for (const auto& [values, message] : cases)
    {
        qvt::py_ref matrix = evaluate(values);
        auto error = failure_of([&] { qvt::check_values_matrix(matrix.get(), 100, 3, 3); });
        EXPECT_EQ(error.type, PyExc_RuntimeError) << values;
        EXPECT_EQ(error.message, message) << values;
    }
    // The element type is not part of this check: int8 passes here, while the write functions
    // refuse integer matrices themselves.
    qvt::py_ref fits = evaluate("np.zeros((100, 9), dtype=np.int8)");
    EXPECT_EQ(failure_of([&] { qvt::check_values_matrix(fits.get(), 100, 3, 3); }).type, nullptr);
    EXPECT_EQ(qvt::py_dimensions(evaluate("[[1, 2], [3, 4]]").get()), indices{2});
    EXPECT_EQ(qvt::py_dimensions(evaluate("None").get()), indices{1});
}

// The four matrices differ in element size, memory order, stride or byte order, so a plain copy of
// consecutive doubles would give wrong columns. "z" has index 0 and "a" index 1, against their
// order by name.
TEST_F(channel_matrices, float32_and_fortran_ordered_matrices_are_written_column_by_column)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 5, "Mocap");
    add_channel(markers, "z", 0, {3, 1, 5});
    add_channel(markers, "a", 1, {3, 1, 5});
    for (const char* values : {"np.arange(30, dtype=np.float32).reshape(5, 6)", "np.asfortranarray(np.arange(30.0).reshape(5, 6))",
                               "np.arange(60.0).reshape(5, 12)[:, ::2]",
                               "np.arange(30, dtype='>f8').reshape(5, 6)"})
    {
        qvt::py_ref matrix = evaluate(values);
        qvt::write_matrix_to_channels(markers, matrix.get());
        for (std::uint64_t c = 0; c < 3; ++c)
        {
            // Column 3 k + c of the matrix 6 f + column (the strided view: twice that).
            const double scale = std::string(values).find("60.0") != std::string::npos ? 2.0 : 1.0;
            // For f = 2 and c = 1, "z" expects 13 and "a" 16. The strided view keeps every second
            // of 12 columns, so its cell is 12 f + 2 column, which gives 26 and 32.
            std::vector<double> z, a;
            for (int f = 0; f < 5; ++f)
            {
                z.push_back(scale * static_cast<double>(6 * f + static_cast<int>(c)));
                a.push_back(scale * static_cast<double>(6 * f + 3 + static_cast<int>(c)));
            }
            EXPECT_EQ(component(markers.retrieve_set("z"), c), z) << values;
            EXPECT_EQ(component(markers.retrieve_set("a"), c), a) << values;
        }
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(channel_matrices, other_element_types_and_shapes_are_refused_before_any_write)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 5, "Mocap");
    const ostrana::data_set channel = add_channel(markers, "LASI", 0, {3, 1, 5}, 7);
    for (const char* values : {"np.zeros((5, 3), dtype=np.int64)", "np.zeros((5, 3), dtype=np.float16)",
                               "np.zeros((5, 3), dtype=np.complex128)"})
    {
        qvt::py_ref matrix = evaluate(values);
        auto error = failure_of([&] { qvt::write_matrix_to_channels(markers, matrix.get()); });
        EXPECT_EQ(error.type, PyExc_RuntimeError) << values;
        EXPECT_EQ(error.message, "Given matrix should have type as float or double, maybe try casting your array "
                                 "matrix.astype(np.float64) or matrix.astype(np.float32)");
    }
    // As many elements as the channel holds, 5 * 3, but in one dimension: the shape is refused,
    // not reinterpreted.
    qvt::py_ref flat = evaluate("np.zeros(15)");
    EXPECT_EQ(failure_of([&] { qvt::write_matrix_to_set(channel, flat.get(), 3, 0); }).message,
              "Given matrix should have 2 dimensions, current has : 1");
    // Component 0 still counts up from its start value 7, so none of the refused matrices changed
    // it.
    EXPECT_EQ(component(channel, 0), (std::vector<double>{7, 8, 9, 10, 11}));
}

// The longer channel takes the four rows and keeps its own frames 4 and 5, 50 + 4 and 50 + 5. The
// shorter one takes the first two rows of column 1.
TEST_F(channel_matrices, writes_stop_at_the_shorter_of_the_matrix_and_the_channel)
{
    ostrana::data_group analogs = add_channel_group(root, "AnalogsExport", 4, "EMG");
    const ostrana::data_set longer = add_channel(analogs, "long", 0, {1, 1, 6}, 50);
    const ostrana::data_set shorter = add_channel(analogs, "short", 1, {1, 1, 2}, 90);
    qvt::py_ref matrix = evaluate("np.array([[1.0, 5.0], [2.0, 6.0], [3.0, 7.0], [4.0, 8.0]])");
    qvt::write_matrix_to_channels(analogs, matrix.get());
    EXPECT_EQ(component(longer, 0), (std::vector<double>{1, 2, 3, 4, 54, 55}));
    EXPECT_EQ(component(shorter, 0), (std::vector<double>{5, 6}));

    // Blocks past the matrix's columns, or components the channel lacks, write nothing.
    qvt::py_ref narrow = evaluate("np.full((4, 1), -1.0)");
    // One component at block 1 means column 1, which a matrix of width 1 does not have.
    qvt::write_matrix_to_set(shorter, narrow.get(), 1, 1);
    EXPECT_EQ(component(shorter, 0), (std::vector<double>{5, 6}));
    // Two components are asked of a channel that has one: column 0 is written, and the other part
    // is dropped with a log entry instead of a Python error.
    qvt::write_matrix_to_set(shorter, matrix.get(), 2, 0);
    EXPECT_EQ(component(shorter, 0), (std::vector<double>{1, 2}));
    EXPECT_TRUE(logged_error("Invalid selection to write the content of a dataset"));
}

// Writing and reading settle a shared index differently. Here "a", listed first, gets column 1 and
// "b" keeps 20 and 21, whereas channels_to_numpy lets the later channel replace the earlier one.
TEST_F(channel_matrices, the_first_channel_of_an_index_takes_its_block)
{
    ostrana::data_group analogs = add_channel_group(root, "AnalogsExport", 2, "EMG");
    const ostrana::data_set first = add_channel(analogs, "a", 1, {1, 1, 2}, 10);
    const ostrana::data_set twin = add_channel(analogs, "b", 1, {1, 1, 2}, 20);
    const ostrana::data_set zero = add_channel(analogs, "c", 0, {1, 1, 2}, 30);
    qvt::py_ref matrix = evaluate("np.array([[1.0, 3.0], [2.0, 4.0]])");
    qvt::write_matrix_to_channels(analogs, matrix.get());
    EXPECT_EQ(component(zero, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(component(first, 0), (std::vector<double>{3, 4}));
    EXPECT_EQ(component(twin, 0), (std::vector<double>{20, 21}));
}

// A unit common to the channels is stored once, under "ALL" followed by the given prefix. As soon
// as one differs, the dictionary has an entry per channel, in the order of the vector: RASI before
// LASI, though its index is higher.
TEST_F(channel_matrices, units_are_shared_under_all_or_listed_per_channel)
{
    ostrana::data_group markers = add_channel_group(root, "Markers", 2, "Mocap");
    std::vector<ostrana::data_set> channels = {add_channel(markers, "RASI", 1, {3, 1, 2}, 0, std::nullopt, "mm"),
                                               add_channel(markers, "LASI", 0, {3, 1, 2}, 0, std::nullopt, "mm")};
    EXPECT_TRUE(holds("d == {'ALLMARKERS': 'mm'}", {{"d", qvt::channel_units_dict("MARKERS", channels).get()}}));
    EXPECT_TRUE(holds("d == {'ALL': 'mm'}", {{"d", qvt::channel_units_dict("", {channels[0]}).get()}}));

    channels.push_back(add_channel(markers, "LKnee", 2, {3, 1, 2}, 0, std::nullopt, "deg"));
    qvt::py_ref units = qvt::channel_units_dict("MARKERS", channels);
    EXPECT_TRUE(holds("list(d.items()) == [('RASI', 'mm'), ('LASI', 'mm'), ('LKnee', 'deg')]", {{"d", units.get()}}));

    // "Units" wins over "Unit"; texts that are not UTF-8 keep their bytes as surrogates.
    channels[2].create_attribute("Units", ostrana::data_shape(false), ostrana::dt_string).write(std::string("mm"));
    EXPECT_TRUE(holds("d == {'ALLMARKERS': 'mm'}", {{"d", qvt::channel_units_dict("MARKERS", channels).get()}}));
    // The byte B5 can't start a UTF-8 character, so it becomes the surrogate U+DCB5. The changed
    // unit also differs from the others, which is why the result is keyed by channel and the
    // prefix goes unused.
    channels[0].retrieve_attribute("Unit").write(std::string("\xB5V"));
    EXPECT_TRUE(holds("d['RASI'] == '\\udcb5V'", {{"d", qvt::channel_units_dict("ANALOGS", channels).get()}}));
    std::vector<ostrana::data_set> none;
    // No channels means an empty dictionary, not an "ALL" entry with an empty unit.
    EXPECT_TRUE(holds("d == {}", {{"d", qvt::channel_units_dict("MARKERS", none).get()}}));
}

} // namespace
