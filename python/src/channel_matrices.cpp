// Channel matrices and unit dictionaries.
#include "binding.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace qvt {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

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

// The element count of a channel of these dimensions (0 for none or an unknown one).
std::int64_t value_count(const ostrana::data_shape& dims)
{
    const auto [components, frames] = layout_of(dims);
    return std::max<std::int64_t>(components * frames, 0);
}

// Copies rows [first, end) of one channel's values, laid out as read (component c of frame f at
// c * stride + f), into the first `components` columns of its block of a row-major matrix of
// `columns` columns, widened to double.
template <typename Value, std::int64_t Components>
void copy_rows(double* block, std::int64_t columns, const Value* values, std::int64_t stride, std::int64_t first,
               std::int64_t end, std::int64_t components)
{
    const std::int64_t count = Components > 0 ? Components : components;
    for (std::int64_t f = first; f < end; ++f)
    {
        double* row = block + f * columns;
        for (std::int64_t c = 0; c < count; ++c)
            row[c] = static_cast<double>(values[c * stride + f]);
    }
}

template <typename Value>
void copy_rows(double* block, std::int64_t columns, const Value* values, std::int64_t stride, std::int64_t first,
               std::int64_t end, std::int64_t components)
{
    // Point and analog channels get loops of a known length.
    switch (components)
    {
    case 3: copy_rows<Value, 3>(block, columns, values, stride, first, end, components); break;
    case 1: copy_rows<Value, 1>(block, columns, values, stride, first, end, components); break;
    default: copy_rows<Value, 0>(block, columns, values, stride, first, end, components);
    }
}

// Fills the blocks of a channel matrix (row-major, rows x columns, a block of `components`
// columns per channel) from channels read one after the other.
//
// A set of float32 or float64 values is read in its own element type into a staging buffer, so
// the store converts nothing (a conversion is where most of a small read's time would go), and
// is widened as it is written into the matrix; other sets (other element types, region
// references) are read converted to float64. The buffer holds a batch of consecutive blocks,
// written a band of rows at a time: the matrix's rows are far apart, and writing one narrow block
// of a large matrix after the other would bring each of its cache lines in once per channel.
// Every element of the matrix is written: what a channel lacks (frames, components, a channel
// that cannot be read) is NaN.
class channel_matrix_filler
{
public:
    // largest and total: the element counts of the largest channel and of all channels to add.
    // A matrix that fits in the processor's caches is written one block at a time.
    channel_matrix_filler(double* data, std::int64_t rows, std::int64_t columns, std::int64_t components,
                          std::int64_t largest, std::int64_t total)
        : data_(data), rows_(rows), columns_(columns), components_(components),
          capacity_(sizeof(double) * static_cast<std::size_t>(rows * columns <= cached_values
                                                                  ? largest
                                                                  : std::min(total, std::max(largest, batch_values)))),
          staging_(std::make_unique_for_overwrite<std::byte[]>(capacity_))
    {
    }

    // The channel's values into the next block; a channel that cannot be read (the store logs
    // why) leaves its block NaN.
    void add(const ostrana::data_set& channel, const ostrana::data_shape& dims)
    {
        const auto [components, frames] = layout_of(dims);
        const auto count = static_cast<std::size_t>(value_count(dims));
        const ostrana::data_type type = channel.type();
        const std::size_t size = count * (type == ostrana::dt_float32 ? sizeof(float) : sizeof(double));
        // Each block starts aligned for doubles.
        staged_ = (staged_ + sizeof(double) - 1) / sizeof(double) * sizeof(double);
        if (staged_ + size > capacity_)
            flush();
        staged_block block{staging_.get() + staged_, type == ostrana::dt_float32, std::min(components_, components),
                           std::min(rows_, frames), frames};
        if (count != 0 && stage(channel, type, dims, block.values, count))
            staged_ += size;
        else
            block.components = 0;
        batch_.push_back(block);
    }

    // Writes what is staged, then NaN into the columns no channel was added for.
    void finish()
    {
        flush();
        const std::int64_t written = next_block_ * components_;
        for (std::int64_t f = 0; f < rows_; ++f)
            std::fill(data_ + f * columns_ + written, data_ + (f + 1) * columns_, not_a_number);
    }

private:
    // The values staged for one block: component c of frame f at c * stride + f, float32 values
    // (single) or float64 ones.
    struct staged_block
    {
        std::byte* values;
        bool single;
        std::int64_t components; // those the block takes (0: none)
        std::int64_t frames;     // those the block takes
        std::int64_t stride;     // the channel's own frames
    };

    // About 8 MiB staged before a batch is written; the largest matrix written block by block
    // (4 MiB); the rows of a band.
    static constexpr std::int64_t batch_values = std::int64_t{1} << 20;
    static constexpr std::int64_t cached_values = std::int64_t{1} << 19;
    static constexpr std::int64_t band_rows = 256;

    bool stage(const ostrana::data_set& channel, ostrana::data_type type, const ostrana::data_shape& dims,
               std::byte* target, std::size_t count)
    {
        switch (type)
        {
        case ostrana::dt_float32: return channel.select(dims, false).read(reinterpret_cast<float*>(target));
        case ostrana::dt_float64: return channel.select(dims, false).read(reinterpret_cast<double*>(target));
        default:
            if (!channel.read_values(doubles_) || doubles_.size() != count)
                return false;
            std::copy(doubles_.begin(), doubles_.end(), reinterpret_cast<double*>(target));
            return true;
        }
    }

    void flush()
    {
        for (std::int64_t first = 0; first < rows_; first += band_rows)
        {
            const std::int64_t end = std::min(rows_, first + band_rows);
            double* block_data = data_ + next_block_ * components_;
            for (const auto& block : batch_)
            {
                const std::int64_t filled = std::clamp(block.frames, first, end);
                if (block.components > 0 && block.single)
                    copy_rows(block_data, columns_, reinterpret_cast<const float*>(block.values), block.stride, first,
                              filled, block.components);
                else if (block.components > 0)
                    copy_rows(block_data, columns_, reinterpret_cast<const double*>(block.values), block.stride, first,
                              filled, block.components);
                for (std::int64_t f = first; f < end; ++f)
                {
                    double* row = block_data + f * columns_;
                    std::fill(row + (f < filled ? block.components : 0), row + components_, not_a_number);
                }
                block_data += components_;
            }
        }
        next_block_ += static_cast<std::int64_t>(batch_.size());
        batch_.clear();
        staged_ = 0;
    }

    double* data_;
    std::int64_t rows_;
    std::int64_t columns_;
    std::int64_t components_;
    std::size_t capacity_;
    std::unique_ptr<std::byte[]> staging_; // left uninitialised: written before it is read
    std::size_t staged_ = 0;
    std::int64_t next_block_ = 0;
    std::vector<staged_block> batch_;
    std::vector<double> doubles_;
};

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

// The group's channels in ascending index, the first set listed with an index taking it.
std::map<std::uint64_t, ostrana::data_set> first_channel_of_each_index(const ostrana::data_group& group)
{
    std::map<std::uint64_t, ostrana::data_set> first_by_index;
    for (auto& channel : list_channels(group))
        first_by_index.emplace(relative_set_index(channel), std::move(channel));
    return first_by_index;
}

std::uint64_t components_of(const ostrana::data_set& channel)
{
    const std::int64_t components = channel.shape(true).dimension(0);
    return components > 0 ? static_cast<std::uint64_t>(components) : 0;
}

// The matrix aligned and in native byte order (a copy only when it is neither); any strides.
py_ref native_matrix(PyObject* matrix)
{
    const int type = PyArray_TYPE(reinterpret_cast<PyArrayObject*>(matrix));
    return checked(PyArray_FromAny(matrix, PyArray_DescrFromType(type), 2, 2, NPY_ARRAY_ALIGNED, nullptr));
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
    const std::vector<std::optional<std::uint64_t>> indices = sort_indexed_channels(channels);
    if (channels.empty())
        return nan_array(0, nullptr);

    // The last channel under an index replaces an earlier one of the same index.
    std::map<std::uint64_t, std::size_t> by_index;
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i])
            by_index[*indices[i]] = i;
    std::vector<std::pair<std::size_t, ostrana::data_shape>> blocks;
    blocks.reserve(by_index.size());
    for (const auto& [index, position] : by_index)
        blocks.emplace_back(position, channels[position].shape(true));

    const ostrana::data_shape first_dims = blocks.empty() || blocks.front().first != 0 ? channels.front().shape(true)
                                                                                         : blocks.front().second;
    const std::int64_t components = std::max<std::int64_t>(layout_of(first_dims).first, 0);
    const std::int64_t rows =
        std::max<std::int64_t>(layout_of(blocks.empty() ? first_dims : blocks.front().second).second, 0);
    const auto columns = static_cast<std::int64_t>(channels.size()) * components;
    npy_intp dims[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
    py_ref matrix = checked(PyArray_SimpleNew(2, dims, NPY_FLOAT64));
    std::int64_t largest = 0;
    std::int64_t total = 0;
    for (const auto& block : blocks)
    {
        largest = std::max(largest, value_count(block.second));
        total += value_count(block.second);
    }
    channel_matrix_filler filler(static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(matrix.get()))),
                                 rows, columns, components, largest, total);
    for (const auto& [position, channel_dims] : blocks)
        filler.add(channels[position], channel_dims);
    filler.finish();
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

void check_matrix_values(PyObject* matrix, std::uint64_t components, std::uint64_t block, std::string_view channel)
{
    check_matrix_element_type(matrix);
    // Every float32 is a value a channel can hold.
    if (PyArray_TYPE(reinterpret_cast<PyArrayObject*>(matrix)) != NPY_DOUBLE)
        return;
    py_ref native = native_matrix(matrix);
    auto* values = reinterpret_cast<PyArrayObject*>(native.get());
    const npy_intp rows = PyArray_DIM(values, 0);
    const npy_intp columns = PyArray_DIM(values, 1);
    for (std::uint64_t c = 0; c < components; ++c)
    {
        const std::uint64_t column = components * block + c;
        if (column >= static_cast<std::uint64_t>(columns))
            break;
        for (npy_intp f = 0; f < rows; ++f)
            check_channel_value(element_at<double>(values, f, static_cast<npy_intp>(column)), channel);
    }
}

void check_channel_write(const ostrana::data_set& channel, PyObject* matrix, std::uint64_t components,
                         std::uint64_t block)
{
    check_matrix_element_type(matrix);
    const npy_intp rows = PyArray_DIM(reinterpret_cast<PyArrayObject*>(matrix), 0);
    const std::int64_t frames = layout_of(channel.shape(true)).second;
    if (frames != static_cast<std::int64_t>(rows))
        throw swig_error(runtime_error,
                         fmt::format("Impossible to write the values of the channel '{}': it holds {} samples, the "
                                     "matrix {} rows",
                                     channel_name(channel), std::max<std::int64_t>(frames, 0), rows));
    check_matrix_values(matrix, components, block, channel_name(channel));
}

void write_matrix_to_set(ostrana::data_set channel, PyObject* matrix, std::uint64_t components, std::uint64_t block)
{
    check_matrix_element_type(matrix);
    const int type = PyArray_TYPE(reinterpret_cast<PyArrayObject*>(matrix));
    py_ref native = native_matrix(matrix);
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

void check_channels_write(const ostrana::data_group& group, PyObject* matrix)
{
    std::uint64_t block = 0;
    for (const auto& [index, channel] : first_channel_of_each_index(group))
        check_channel_write(channel, matrix, components_of(channel), block++);
}

void write_matrix_to_channels(const ostrana::data_group& group, PyObject* matrix)
{
    std::uint64_t block = 0;
    for (const auto& [index, channel] : first_channel_of_each_index(group))
        write_matrix_to_set(channel, matrix, components_of(channel), block++);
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
