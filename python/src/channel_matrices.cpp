// Channel matrices and unit dictionaries.
#include "binding.h"

#include <algorithm>
#include <limits>
#include <map>

namespace qvt {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A channel's values with the layout they were read in: component c of frame f at
// c * frames + f. Empty when the channel cannot be read.
struct channel_values
{
    std::int64_t components = 0;
    std::int64_t frames = 0;
    std::vector<double> values;
};

// Components (the product of every dimension but the last) and frames (the last) of a channel
// shape; both 0 for a shape without an element count or without dimensions.
std::pair<std::int64_t, std::int64_t> layout_of(const ostrana::data_shape& dims)
{
    if (dims.num_elements() < 0 || dims.num_dimensions() < 1)
        return {0, 0};
    std::int64_t components = 1;
    for (int i = 0; i + 1 < dims.num_dimensions(); ++i)
        components *= dims.dimension(i);
    return {components, dims.dimension(dims.num_dimensions() - 1)};
}

channel_values read_channel(const ostrana::data_set& channel)
{
    channel_values read;
    std::tie(read.components, read.frames) = layout_of(channel.shape(true));
    const auto expected = static_cast<std::size_t>(read.components * read.frames);
    if (!channel.read_values(read.values) || read.values.size() != expected)
        read.values.clear();
    return read;
}

[[noreturn]] void dimension_error(std::size_t count)
{
    throw swig_error(runtime_error, "Given matrix should have 2 dimensions, current has : " + std::to_string(count));
}

py_ref nan_array(int ndims, npy_intp* dims)
{
    py_ref array = checked(PyArray_SimpleNew(ndims, dims, NPY_FLOAT64));
    auto* values = reinterpret_cast<PyArrayObject*>(array.get());
    std::fill_n(static_cast<double*>(PyArray_DATA(values)), PyArray_SIZE(values), not_a_number);
    return array;
}

// Element [row, column] of an aligned, native-order matrix of Element, through its strides.
template <typename Element>
double element_at(PyArrayObject* matrix, npy_intp row, npy_intp column)
{
    const char* base = static_cast<const char*>(PyArray_DATA(matrix));
    return static_cast<double>(
        *reinterpret_cast<const Element*>(base + row * PyArray_STRIDE(matrix, 0) + column * PyArray_STRIDE(matrix, 1)));
}

std::string unit_of(const ostrana::data_set& channel)
{
    return read_scalar<std::string>(channel, channel.exists_attribute(layout::units) ? layout::units : layout::unit);
}

void set_text_item(PyObject* dict, const std::string& key, const std::string& text)
{
    set_dict_item(dict, key, str_from_utf8(text).get());
}

} // namespace

py_ref channels_to_numpy(std::vector<ostrana::data_set>& channels)
{
    sort_channels(channels);
    if (channels.empty())
        return nan_array(0, nullptr);

    // The last channel read under an index replaces an earlier one of the same index.
    std::map<std::uint64_t, channel_values> by_index;
    for (const auto& channel : channels)
        if (channel.exists_attribute(layout::relative_set_index))
            by_index[relative_set_index(channel)] = read_channel(channel);

    const std::int64_t components = std::max<std::int64_t>(layout_of(channels.front().shape(true)).first, 0);
    const std::int64_t rows = std::max<std::int64_t>(
        by_index.empty() ? layout_of(channels.front().shape(true)).second : by_index.begin()->second.frames, 0);
    const auto columns = static_cast<std::int64_t>(channels.size()) * components;
    npy_intp dims[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
    py_ref matrix = nan_array(2, dims);
    auto* data = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(matrix.get())));

    std::int64_t block = 0;
    for (const auto& [index, read] : by_index)
    {
        if (!read.values.empty())
        {
            const std::int64_t shared_components = std::min(components, read.components);
            const std::int64_t shared_frames = std::min(rows, read.frames);
            for (std::int64_t c = 0; c < shared_components; ++c)
                for (std::int64_t f = 0; f < shared_frames; ++f)
                    data[f * columns + block * components + c] = read.values[static_cast<std::size_t>(c * read.frames + f)];
        }
        ++block;
    }
    return matrix;
}

std::vector<std::int64_t> py_dimensions(PyObject* values)
{
    if (PyArray_Check(values))
    {
        auto* array = reinterpret_cast<PyArrayObject*>(values);
        return std::vector<std::int64_t>(PyArray_DIMS(array), PyArray_DIMS(array) + PyArray_NDIM(array));
    }
    if (PyList_Check(values))
        return {static_cast<std::int64_t>(PyList_GET_SIZE(values))};
    return {1};
}

void check_values_matrix(PyObject* values, std::uint64_t frames, std::uint64_t channels, std::uint64_t components)
{
    const std::vector<std::int64_t> dims = py_dimensions(values);
    if (dims.size() != 2)
        dimension_error(dims.size());
    if (static_cast<std::uint64_t>(dims[0]) != frames)
        throw swig_error(runtime_error,
                         "Given matrix should have row number equals to the number of frames in the acquisition , "
                         "current has : " +
                             std::to_string(static_cast<std::uint64_t>(dims[0])));
    if (static_cast<std::uint64_t>(dims[1]) != components * channels)
        throw swig_error(runtime_error,
                         "Given matrix should have column number equals to the number of extracted points multiplied by " +
                             std::to_string(components) + ", current has : " +
                             std::to_string(static_cast<std::uint64_t>(dims[1])));
}

void check_matrix_element_type(PyObject* values)
{
    if (!PyArray_Check(values) || PyArray_NDIM(reinterpret_cast<PyArrayObject*>(values)) != 2)
        dimension_error(py_dimensions(values).size());
    const int type = PyArray_TYPE(reinterpret_cast<PyArrayObject*>(values));
    if (type != NPY_FLOAT && type != NPY_DOUBLE)
        throw swig_error(runtime_error, "Given matrix should have type as float or double, maybe try casting your array "
                                        "matrix.astype(np.float64) or matrix.astype(np.float32)");
}

void write_matrix_to_set(ostrana::data_set channel, PyObject* matrix, std::uint64_t components, std::uint64_t block)
{
    check_matrix_element_type(matrix);
    const int type = PyArray_TYPE(reinterpret_cast<PyArrayObject*>(matrix));
    // Aligned and in native byte order (a copy only when the matrix is neither); any strides.
    py_ref native = checked(PyArray_FromAny(matrix, PyArray_DescrFromType(type), 2, 2, NPY_ARRAY_ALIGNED, nullptr));
    auto* values = reinterpret_cast<PyArrayObject*>(native.get());
    const npy_intp rows = PyArray_DIM(values, 0);
    const npy_intp columns = PyArray_DIM(values, 1);

    const std::int64_t frames = layout_of(channel.shape(true)).second;
    const auto count = static_cast<npy_intp>(std::min<std::int64_t>(rows, frames));
    if (count <= 0)
        return;
    std::vector<double> buffer(static_cast<std::size_t>(count));
    for (std::uint64_t c = 0; c < components; ++c)
    {
        const std::uint64_t column = components * block + c;
        if (column >= static_cast<std::uint64_t>(columns))
            continue;
        const auto at = static_cast<npy_intp>(column);
        for (npy_intp f = 0; f < count; ++f)
            buffer[static_cast<std::size_t>(f)] =
                type == NPY_FLOAT ? element_at<float>(values, f, at) : element_at<double>(values, f, at);
        // With squeeze, a set of one region reference is addressed in its block's dimensions.
        const std::uint64_t region[6] = {c, 0, 0, 1, 1, static_cast<std::uint64_t>(count)};
        channel.select(region, 6, true).write(buffer.data());
    }
}

void write_matrix_to_channels(const ostrana::data_group& group, PyObject* matrix)
{
    std::map<std::uint64_t, ostrana::data_set> first_by_index;
    for (auto& channel : list_channels(group))
        first_by_index.emplace(relative_set_index(channel), std::move(channel));
    std::uint64_t block = 0;
    for (const auto& [index, channel] : first_by_index)
    {
        const std::int64_t components = channel.shape(true).dimension(0);
        write_matrix_to_set(channel, matrix, components > 0 ? static_cast<std::uint64_t>(components) : 0, block++);
    }
}

py_ref channel_units_dict(const std::string& prefix, const std::vector<ostrana::data_set>& channels)
{
    py_ref dict = checked(PyDict_New());
    if (channels.empty())
        return dict;
    std::vector<std::string> units;
    units.reserve(channels.size());
    for (const auto& channel : channels)
        units.push_back(unit_of(channel));
    if (std::all_of(units.begin(), units.end(), [&](const std::string& unit) { return unit == units.front(); }))
    {
        set_text_item(dict.get(), "ALL" + prefix, units.front());
        return dict;
    }
    for (std::size_t i = 0; i < channels.size(); ++i)
        set_text_item(dict.get(), channel_name(channels[i]), units[i]);
    return dict;
}

} // namespace qvt
