// Store values and Python objects, both ways.
#include "binding.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>
#include <vector>

namespace qvt {
namespace {

using ostrana::data_type;

// The store's rank limit: deeper nesting is no shape it can hold.
constexpr std::size_t max_list_depth = 32;

// Being noreturn, it lets python_element_type end a branch on this call without returning a value.
[[noreturn]] void unsupported_data_type()
{
    throw swig_error(type_error, "Unsupported data type");
}

// Raised by collect_leaves in both ways a list can break its shape: [[1, 2], [3]] fails on a
// length, [1, [2]] on a list found where a leaf belongs.
[[noreturn]] void ragged_list()
{
    throw swig_error(type_error, "Unsupported data type: nested lists must be rectangular (every list of one depth "
                                 "of the same length, and no list beside other items)");
}

// Maps 101 to 112 onto 1 to 12, so 110 becomes 10. Every other value passes through, including the
// 200 of region references, which therefore never turns into a readable type here.
data_type base_type(data_type type)
{
    return type > 100 && type <= 112 ? static_cast<data_type>(type - 100) : type;
}

// A NumPy array's buffer as the store's typed reads see it.
struct array_buffer
{
    data_type element;
    // Borrowed from the NumPy array, which has to outlive the buffer; null only when an invalid
    // selection is passed on to be refused.
    void* elements;
    data_type type() const { return element; }
    void* data() { return elements; }
};

// An unchecked cast: the caller must have tested PyArray_Check or got the object from a NumPy call
// that returns an array.
PyArrayObject* as_array(PyObject* object)
{
    return reinterpret_cast<PyArrayObject*>(object);
}

// What a failed read leaves: NaN in floating arrays, 0 in the others.
void fill_after_failed_read(PyArrayObject* array)
{
    // Overwrites the whole array, so that values a read delivered before failing do not pass for a
    // result.
    if (PyArray_ISFLOAT(array))
    {
        py_ref nan = checked(PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN()));
        if (PyArray_FillWithScalar(array, nan.get()) < 0)
            throw python_error_set();
    }
    else
    {
        // All-zero bytes are 0 for integers and False for booleans. Clearing one block is right
        // only for contiguous memory, so callers pass a fresh array, or a target already tested
        // for C layout.
        std::memset(PyArray_DATA(array), 0, static_cast<std::size_t>(PyArray_NBYTES(array)));
    }
}

// The element type of the values a selection reads: a set of region references reports 200,
// its referenced blocks their own type, which they must share.
data_type selection_element_type(const ostrana::data_selection& selection)
{
    const data_type type = selection.type();
    if (type != ostrana::dt_mixed_ref)
        return type;
    std::vector<ostrana::data_selection> blocks;
    // The reference type returned here has no case in scalar_to_python or numpy_type_number, so a
    // later conversion of numbers ends in an exception instead of misread values.
    if (!selection.read(blocks) || blocks.empty())
        return type;
    const data_type first = blocks.front().type();
    // One array has one element type, so blocks of float32 and float64 together are not converted
    // to either; the reference type is returned as for unreadable blocks.
    for (const auto& block : blocks)
        if (block.type() != first)
            return type;
    return first;
}

// The one value of a non-text object as a Python scalar; read(T&) reads it as T.
template <typename Read>
py_ref scalar_to_python(data_type type, Read&& read)
{
    switch (base_type(type))
    {
    case ostrana::dt_float32:
    {
        // The preset is what Python gets when the read delivers nothing: the result of read is not
        // looked at here, so NaN stands for a failed floating read and 0 or False for the others.
        float value = std::numeric_limits<float>::quiet_NaN();
        read(value);
        return checked(PyFloat_FromDouble(value));
    }
    case ostrana::dt_float64:
    {
        double value = std::numeric_limits<double>::quiet_NaN();
        read(value);
        return checked(PyFloat_FromDouble(value));
    }
    // A one-element "Byte" parameter is an int8 scalar: without it, one such parameter would make
    // every answer about the metadata tree that holds it fail.
    case ostrana::dt_int8:
    case ostrana::dt_int16:
    case ostrana::dt_int32:
    {
        // The narrower integers are read as int32 too, and a Python int has no width that could
        // show the difference.
        std::int32_t value = 0;
        read(value);
        return checked(PyLong_FromLong(value));
    }
    case ostrana::dt_int64:
    {
        std::int64_t value = 0;
        read(value);
        return checked(PyLong_FromLongLong(value));
    }
    case ostrana::dt_boolean:
    {
        bool value = false;
        read(value);
        return checked(PyBool_FromLong(value ? 1 : 0));
    }
    // Both callers send texts elsewhere before calling, so what arrives here is a type without a
    // case above.
    default: throw swig_error(system_error, "Trying to read an unsupported data type for a data set");
    }
}

// A new C-ordered array of the dimensions, filled by read(array_buffer&) (false when the read
// failed), then squeezed and transposed as asked.
template <typename Read>
py_ref numbers_to_python(data_type type, const ostrana::data_shape& dims, bool transpose, bool squeeze, Read&& read)
{
    // Comes before the allocation, so a type with no NumPy counterpart throws before any array
    // exists.
    const int type_number = numpy_type_number(type);
    // Copied because npy_intp need not be the same type as the store's 64-bit dimensions.
    std::vector<npy_intp> extents(dims.dimensions().begin(), dims.dimensions().end());
    py_ref array = checked(PyArray_SimpleNew(static_cast<int>(extents.size()), extents.data(), type_number));
    auto* values = as_array(array.get());
    // An array with a zero dimension has nothing to fill, so the store is not asked and no failure
    // can arise.
    if (PyArray_SIZE(values) != 0)
    {
        array_buffer buffer{base_type(type), PyArray_DATA(values)};
        if (!read(buffer))
            fill_after_failed_read(values);
    }
    // Squeezing goes first, so the transpose sees only the axes that remain: [3, 1, 100] becomes
    // [3, 100], then [100, 3]. Transposing alone would give [100, 1, 3].
    if (squeeze)
        array = checked(PyArray_Squeeze(as_array(array.get())));
    // A null permutation reverses the axes. The result is a view that keeps its base array alive,
    // so replacing the reference does not free the values, but the view is generally no longer
    // C-contiguous.
    if (transpose)
        array = checked(PyArray_Transpose(as_array(array.get()), nullptr));
    return array;
}

// A str of a stored text; refusal is the message when Python cannot make it.
py_ref text_to_python(const std::string& text, const char* refusal = "Impossible to create a single unicode string")
{
    try
    {
        return str_from_utf8(text);
    }
    catch (const python_error_set&)
    {
        // The pending Python error is dropped because the exception thrown next carries the
        // refusal instead.
        PyErr_Clear();
        throw swig_error(system_error, refusal);
    }
}

// Nested lists of dims[depth], dims[depth + 1], ... items, the innermost ones str taken from
// texts in order from next.
py_ref strings_to_python(const std::vector<std::string>& texts, const std::vector<std::int64_t>& dims,
                         std::size_t depth, std::size_t& next)
{
    py_ref list(PyList_New(static_cast<Py_ssize_t>(dims[depth])));
    if (!list)
    {
        PyErr_Clear();
        throw swig_error(system_error, "Impossible to create a list of unicode strings");
    }
    for (std::int64_t i = 0; i < dims[depth]; ++i)
    {
        py_ref item;
        if (depth + 1 < dims.size())
        {
            item = strings_to_python(texts, dims, depth + 1, next);
        }
        else
        {
            // The position is shared by all levels of the recursion: for dims [2, 3] the first
            // inner list takes texts 0 to 2 and the second 3 to 5. texts_to_python has sized the
            // vector to the product of the dimensions, so at() stays in range.
            item = text_to_python(texts.at(next++), "Impossible to create a unicode string stored in a list");
        }
        // The list takes over the reference, hence release(). If a later item throws, the unfilled
        // slots are still null, which the list's destruction accepts.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
}

// Texts of an object: a str for rank 0, nested lists otherwise. A failed read gives empty
// texts, never fewer than the dimensions call for.
py_ref texts_to_python(const ostrana::data_shape& dims, std::vector<std::string> texts)
{
    // Not negative here, because both callers have run check_readable; a negative count would turn
    // into a huge size in the cast below.
    const std::int64_t count = dims.num_elements();
    texts.resize(static_cast<std::size_t>(count));
    if (dims.num_dimensions() == 0)
    {
        // Guards the front() below, which needs at least one text.
        if (count != 1)
            throw swig_error(system_error, "No string to read");
        return text_to_python(texts.front());
    }
    std::size_t next = 0;
    return strings_to_python(texts, dims.dimensions(), 0, next);
}

// Has to run before the element count is used as a size. A negative count is how a shape reports
// blocks that do not agree, and it would otherwise reach the allocations.
void check_readable(data_type type, const ostrana::data_shape& dims)
{
    if (type == ostrana::dt_invalid)
        throw swig_error(runtime_error, "Impossible to read the content of a data object with an invalid data type");
    if (dims.num_elements() < 0)
        throw swig_error(runtime_error, "Impossible to read the content of a data object of shape " +
                                            ostrana::to_string(dims) + ": its blocks differ in shape");
}

// Compares the base type, so any type that base_type maps to dt_string takes the text path as
// well.
bool holds_texts(data_type type)
{
    return base_type(type) == ostrana::dt_string;
}

// The content of a selection whose element type and dimensions the caller knows.
py_ref selected_to_python(const ostrana::data_selection& selection, data_type type, const ostrana::data_shape& dims,
                          bool transpose, bool squeeze)
{
    check_readable(type, dims);
    if (holds_texts(type))
    {
        std::vector<std::string> texts;
        selection.read_values(texts);
        return texts_to_python(dims, std::move(texts));
    }
    // Any numeric shape with one element, [1] as much as [1, 1, 1], gives a Python scalar, and
    // transpose and squeeze have no effect. Texts were handled above, so a text selection of shape
    // [1] stays a list of one str.
    if (dims.num_elements() == 1)
        return scalar_to_python(type, [&](auto& value) {
            // Read into a copy and taken over only on success, so a failed read that has touched
            // its target cannot disturb the NaN, 0 or False preset by scalar_to_python.
            auto read = value;
            if (selection.read(&read))
                value = read;
        });
    return numbers_to_python(type, dims, transpose, squeeze,
                             [&](array_buffer& buffer) { return selection.read(buffer); });
}

// Depth-first leaves of a rectangular list of dims.
void collect_leaves(PyObject* list, const std::vector<std::int64_t>& dims, std::size_t depth,
                    std::vector<py_ref>& leaves)
{
    recursion_guard guard(" while converting a nested Python list");
    const bool is_list = PyList_Check(list);
    // This depth lies below the innermost list that list_dimensions found. In [1, [2]] the
    // dimensions are [2], so the second item arrives here as a list and is refused.
    if (depth == dims.size())
    {
        if (is_list)
            ragged_list();
        leaves.push_back(py_ref::borrow(list));
        return;
    }
    // The type test must come first, since PyList_GET_SIZE does not check its argument. An empty
    // first list sets the length for its siblings: [[], []] passes with dims [2, 0], [[], [1]]
    // does not.
    if (!is_list || PyList_GET_SIZE(list) != dims[depth])
        ragged_list();
    // Held by reference: converting an item may run Python code that edits the list.
    py_ref held = py_ref::borrow(list);
    // The size is read again on each pass and each item is held during its call, so a list that
    // shrinks meanwhile is not read past its end.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i)
        collect_leaves(py_ref::borrow(PyList_GET_ITEM(list, i)).get(), dims, depth + 1, leaves);
}

// Follows only the first item of each level, so [[1, 2, 3], [4, 5, 6]] gives [2, 3] but [[1, 2],
// [3]] gives [2, 2]. The result is a claim that collect_leaves has to confirm. A value that is no
// list gives no dimensions.
std::vector<std::int64_t> list_dimensions(PyObject* list)
{
    std::vector<std::int64_t> dims;
    for (PyObject* level = list; PyList_Check(level); level = PyList_GET_ITEM(level, 0))
    {
        // Thirty-two levels pass and the thirty-third list throws. This also ends the walk for a
        // list that contains itself as its first item.
        if (dims.size() == max_list_depth)
            throw swig_error(type_error, fmt::format("Unsupported data type: lists nested deeper than {} levels",
                                                     max_list_depth));
        dims.push_back(PyList_GET_SIZE(level));
        // An empty list has no first item to descend into, so [[]] ends as [1, 0].
        if (PyList_GET_SIZE(level) == 0)
            break;
    }
    return dims;
}

// The leaves of a list in row-major order; ragged lists throw.
std::vector<py_ref> flatten_list(PyObject* list)
{
    // Each leaf is held by its own reference, so it stays valid even if converting another one
    // changes the list it came from.
    std::vector<py_ref> leaves;
    collect_leaves(list, list_dimensions(list), 0, leaves);
    return leaves;
}

// The bytes of a text value: bytes as they are, a str as text arguments take it (a byte of no
// UTF-8 sequence given back as the module handed it out). A NUL would end the stored text early,
// so it is refused rather than cut.
std::string utf8_for_store(PyObject* text)
{
    // The length is passed explicitly, so a NUL inside the bytes reaches the check instead of
    // silently ending the text.
    if (PyBytes_Check(text))
        return storable_text(
            std::string_view(PyBytes_AS_STRING(text), static_cast<std::size_t>(PyBytes_GET_SIZE(text))));
    if (!PyUnicode_Check(text))
        throw swig_error(system_error, "Internal error during UTF8 string extraction");
    return text_bytes(text);
}

double double_of(PyObject* number)
{
    // -1.0 is both a valid number and the error mark of PyFloat_AsDouble, so only a pending Python
    // error tells them apart. The call also accepts ints and objects with __float__, which can run
    // Python code.
    const double value = PyFloat_AsDouble(number);
    if (value == -1.0 && PyErr_Occurred())
        throw python_error_set();
    return value;
}

std::int64_t int64_of(PyObject* number)
{
    // The same double meaning of -1 as in double_of. An int outside the signed 64-bit range, such
    // as 2**63, sets OverflowError and is not wrapped.
    const long long value = PyLong_AsLongLong(number);
    if (value == -1 && PyErr_Occurred())
        throw python_error_set();
    return static_cast<std::int64_t>(value);
}

// Each leaf converted to T, then written as T.
template <typename T, typename Convert>
void write_leaves(ostrana::data_attribute& attribute, const std::vector<py_ref>& leaves, Convert&& convert)
{
    // All leaves are converted before the write, so one that fails leaves the attribute as it was.
    std::vector<T> values;
    values.reserve(leaves.size());
    for (const auto& leaf : leaves)
        values.push_back(convert(leaf.get()));
    attribute.write_values(values);
}

void write_list(ostrana::data_attribute& attribute, data_type type, PyObject* list)
{
    // Flattening comes before the choice of type, so a ragged list is reported as such whatever
    // type was passed.
    const std::vector<py_ref> leaves = flatten_list(list);
    switch (type)
    {
    case ostrana::dt_float64: write_leaves<double>(attribute, leaves, double_of); return;
    case ostrana::dt_int64: write_leaves<std::int64_t>(attribute, leaves, int64_of); return;
    case ostrana::dt_string: write_leaves<std::string>(attribute, leaves, utf8_for_store); return;
    // python_element_type can answer other types for a list, for instance float32 when its items
    // are NumPy arrays; they have no list path and end here.
    default: throw swig_error(runtime_error, "Unsupported Python type to write a List");
    }
}

void write_single_value(ostrana::data_attribute& attribute, PyObject* value)
{
    // The order of tests matches python_element_type. Python's bool is a subclass of int, so True
    // is written as the int64 value 1.
    if (PyFloat_Check(value))
        attribute.write(double_of(value));
    else if (PyLong_Check(value))
        attribute.write(int64_of(value));
    else if (PyBytes_Check(value) || PyUnicode_Check(value))
        attribute.write(utf8_for_store(value));
    else
        unsupported_data_type();
}

// The array's elements in C order, in its own element type.
void write_array(ostrana::data_attribute& attribute, PyObject* value)
{
    const data_type type = python_element_type(value);
    // The descriptor stands for native byte order, so a strided, misaligned or byte-swapped array
    // is copied into one plain C block, while one that already fits is used as it is.
    // PyArray_FromAny takes over the descriptor's reference.
    py_ref contiguous = checked(PyArray_FromAny(value, PyArray_DescrFromType(numpy_type_number(type)), 0, 0,
                                                NPY_ARRAY_CARRAY_RO, nullptr));
    auto* array = as_array(contiguous.get());
    const auto count = static_cast<std::size_t>(PyArray_SIZE(array));
    // The element type is known only at run time; the visitor calls the lambda with a tag whose
    // type is the matching C++ type, and each branch compiles only for the types it can handle.
    ostrana::details::visit_element_type(type, [&](auto identity) {
        using T = typename decltype(identity)::type;
        if constexpr (std::is_same_v<T, std::string>)
        {
            // Texts never reach here: python_element_type sends text arrays to the list path.
        }
        else if constexpr (std::is_same_v<T, bool>)
        {
            // NumPy keeps one byte per boolean while std::vector<bool> packs them, so the vector
            // is built from the bytes one by one.
            const auto* bytes = static_cast<const npy_bool*>(PyArray_DATA(array));
            attribute.write_values(std::vector<bool>(bytes, bytes + count));
        }
        else
        {
            const auto* elements = static_cast<const T*>(PyArray_DATA(array));
            attribute.write_values(std::vector<T>(elements, elements + count));
        }
    });
}

} // namespace

py_ref attribute_to_python(const ostrana::data_attribute& attribute, bool transpose, bool squeeze)
{
    const data_type type = attribute.type();
    const ostrana::data_shape dims = attribute.shape();
    check_readable(type, dims);
    if (holds_texts(type))
    {
        // Rank decides the Python form: a text attribute of rank 0 gives a str, one of shape [1] a
        // list holding one str.
        if (dims.num_dimensions() == 0)
        {
            std::string text;
            attribute.read(text);
            return texts_to_python(dims, {text});
        }
        std::vector<std::string> texts;
        attribute.read_values(texts);
        return texts_to_python(dims, std::move(texts));
    }
    if (dims.num_elements() == 1)
        return scalar_to_python(type, [&](auto& value) { attribute.read(value); });
    return numbers_to_python(type, dims, transpose, squeeze,
                             [&](array_buffer& buffer) { return attribute.read(buffer); });
}

py_ref set_to_python(const ostrana::data_set& set, bool transpose, bool squeeze)
{
    const data_type type = set.type();
    const ostrana::data_shape dims = set.shape(true);
    // Checked before the selection is made; selected_to_python checks again because
    // selection_to_python relies on it.
    check_readable(type, dims);
    return selected_to_python(set.select(set.shape(false), false), type, dims, transpose, squeeze);
}

py_ref selection_to_python(const ostrana::data_selection& selection, bool transpose, bool squeeze)
{
    // With the type resolved through the referenced blocks, a selection of references to texts
    // takes the text path and one to numbers the array path.
    return selected_to_python(selection, selection_element_type(selection), selection.shape(), transpose, squeeze);
}

// Answers whether the target now holds the selected values. A text array or a wrong element count
// is logged and leaves the target untouched; a failed read fills it with NaN or 0. Both answer
// false. An object that is no array, or whose element type has no store counterpart, throws.
bool read_selection_into_array(const ostrana::data_selection& selection, PyObject* array)
{
    if (!selection)
    {
        // The store logs the refusal of an invalid selection.
        array_buffer none{ostrana::dt_invalid, nullptr};
        return selection.read(none);
    }
    if (!PyArray_Check(array))
        unsupported_data_type();
    const data_type type = python_element_type(array);
    auto* target = as_array(array);
    // Only the counts are compared, not the shapes: 300 selected values fit a target of shape
    // [300] as well as [100, 3], filled in C order.
    if (type == ostrana::dt_string || PyArray_SIZE(target) != selection.shape().num_elements())
    {
        module_logger()->error(fmt::format("Impossible to read {} selected values into a NumPy array of {} elements "
                                           "of type '{}'",
                                           selection.shape().num_elements(), PyArray_SIZE(target),
                                           PyArray_DESCR(target)->typeobj->tp_name));
        return false;
    }
    // The direct read needs aligned, writable, C-contiguous memory in native byte order, because
    // the store sees only a pointer and a type.
    if (PyArray_ISCARRAY(target) && PyArray_ISNOTSWAPPED(target))
    {
        array_buffer buffer{type, PyArray_DATA(target)};
        const bool done = selection.read(buffer);
        if (!done)
            fill_after_failed_read(target);
        return done;
    }
    // Another layout or byte order: read into a C-ordered copy, then copy through the strides.
    py_ref staging = checked(PyArray_SimpleNew(PyArray_NDIM(target), PyArray_DIMS(target), numpy_type_number(type)));
    auto* copy = as_array(staging.get());
    array_buffer buffer{type, PyArray_DATA(copy)};
    const bool done = selection.read(buffer);
    // The fill goes into the copy, which is contiguous as fill_after_failed_read needs, and
    // reaches the target through the same copy step as good values.
    if (!done)
        fill_after_failed_read(copy);
    // A read-only target also comes this way, since it fails the layout test above, and is refused
    // here with a Python error.
    if (PyArray_CopyInto(target, copy) < 0)
        throw python_error_set();
    return done;
}

data_type python_element_type(PyObject* value)
{
    if (PyArray_Check(value))
    {
        auto* array = as_array(value);
        const int type = PyArray_TYPE(array);
        const auto width = PyArray_ITEMSIZE(array);
        if (type == NPY_BOOL)
            return ostrana::dt_boolean;
        // Integers are told apart by sign and width, not by type number, because NumPy has several
        // C integer types of one width and which ones coincide depends on the platform.
        if (PyTypeNum_ISSIGNED(type) || PyTypeNum_ISUNSIGNED(type))
        {
            const bool is_signed = PyTypeNum_ISSIGNED(type);
            switch (width)
            {
            case 1: return is_signed ? ostrana::dt_int8 : ostrana::dt_uint8;
            case 2: return is_signed ? ostrana::dt_int16 : ostrana::dt_uint16;
            case 4: return is_signed ? ostrana::dt_int32 : ostrana::dt_uint32;
            case 8: return is_signed ? ostrana::dt_int64 : ostrana::dt_uint64;
            default: unsupported_data_type();
            }
        }
        if (type == NPY_FLOAT)
            return ostrana::dt_float32;
        if (type == NPY_DOUBLE)
            return ostrana::dt_float64;
        if (type == NPY_STRING || type == NPY_UNICODE)
            return ostrana::dt_string;
        // Half and extended precision, complex, object and date arrays end here.
        unsupported_data_type();
    }
    if (PyList_Check(value))
    {
        recursion_guard guard(" while converting a nested Python list");
        py_ref held = py_ref::borrow(value);
        // An empty list has no item to take a type from, so [] is refused, and so is [[1], []].
        if (PyList_GET_SIZE(value) == 0)
            unsupported_data_type();
        const data_type first = python_element_type(py_ref::borrow(PyList_GET_ITEM(value, 0)).get());
        // Types must be equal and are never widened: [1, 2.5] mixes int64 and float64 and is
        // refused, while [True, 2] counts as int64 throughout.
        for (Py_ssize_t i = 1; i < PyList_GET_SIZE(value); ++i)
            if (python_element_type(py_ref::borrow(PyList_GET_ITEM(value, i)).get()) != first)
                unsupported_data_type();
        return first;
    }
    if (PyBytes_Check(value) || PyUnicode_Check(value))
        return ostrana::dt_string;
    if (PyFloat_Check(value))
        return ostrana::dt_float64;
    if (PyLong_Check(value))
        return ostrana::dt_int64;
    unsupported_data_type();
}

ostrana::data_shape python_shape(PyObject* value)
{
    // A zero-dimensional array has no extents and gives an empty list of dimensions.
    if (PyArray_Check(value))
    {
        auto* array = as_array(value);
        return ostrana::data_shape(std::vector<std::int64_t>(PyArray_DIMS(array), PyArray_DIMS(array) + PyArray_NDIM(array)));
    }
    if (PyList_Check(value))
    {
        // Walking every leaf proves the list rectangular before its dimensions are trusted.
        const std::vector<std::int64_t> dims = list_dimensions(value);
        std::vector<py_ref> leaves;
        collect_leaves(value, dims, 0, leaves);
        return ostrana::data_shape(dims);
    }
    return ostrana::data_shape();
}

// Throws for texts as well as for unknown types, so callers must have sent texts down their own
// path first.
int numpy_type_number(data_type type)
{
    switch (base_type(type))
    {
    case ostrana::dt_boolean: return NPY_BOOL;
    case ostrana::dt_int8: return NPY_INT8;
    case ostrana::dt_uint8: return NPY_UINT8;
    case ostrana::dt_int16: return NPY_INT16;
    case ostrana::dt_uint16: return NPY_UINT16;
    case ostrana::dt_int32: return NPY_INT32;
    case ostrana::dt_uint32: return NPY_UINT32;
    case ostrana::dt_int64: return NPY_INT64;
    case ostrana::dt_uint64: return NPY_UINT64;
    case ostrana::dt_float32: return NPY_FLOAT32;
    case ostrana::dt_float64: return NPY_FLOAT64;
    default: throw swig_error(runtime_error, "Unexpected internal type to convert to a corresponding NumPy type");
    }
}

void write_python_value(ostrana::data_attribute attribute, data_type type, PyObject* value)
{
    // The type argument steers only this branch. Arrays and single values are written by the type
    // found in the value itself.
    if (PyList_Check(value))
    {
        write_list(attribute, type, value);
        return;
    }
    if (!PyArray_Check(value))
    {
        write_single_value(attribute, value);
        return;
    }
    if (python_element_type(value) != ostrana::dt_string)
    {
        write_array(attribute, value);
        return;
    }
    // The conversion turns a text array into nested lists of str or bytes, but a zero-dimensional
    // one into a single str or bytes, hence the test that follows.
    py_ref items = checked(PyArray_ToList(as_array(value)));
    if (PyList_Check(items.get()))
        write_list(attribute, ostrana::dt_string, items.get());
    else
        write_single_value(attribute, items.get());
}

// Runs the same conversion as the write and discards the result, so a caller can learn of a
// refused text before anything is stored.
void check_storable_texts(PyObject* value, data_type type)
{
    if (type != ostrana::dt_string)
        return;
    try
    {
        py_ref items = PyArray_Check(value) ? checked(PyArray_ToList(as_array(value))) : py_ref::borrow(value);
        if (PyList_Check(items.get()))
            for (const auto& leaf : flatten_list(items.get()))
                (void)utf8_for_store(leaf.get());
        else
            (void)utf8_for_store(items.get());
    }
    catch (const swig_error& refusal)
    {
        // Only a runtime_error gets the prefix; other refusals, such as the type_error for a
        // ragged list, pass through unchanged.
        if (refusal.code != runtime_error)
            throw;
        throw swig_error(runtime_error, fmt::format("Invalid text value: {}", refusal.what()));
    }
}

void add_attribute_to_dict(PyObject* dict, const std::string& key, const ostrana::data_set& set,
                           const std::string& attribute)
{
    // Tested first so that a missing attribute is reported with the names of the set and the
    // attribute.
    if (!set.exists_attribute(attribute))
        throw swig_error(system_error, "Unexpected error when extracting attribute value : set is " + set.name() +
                                           ", attribute is " + attribute);
    // Squeezed but not transposed: a numeric attribute of shape [1, 3] arrives in the dict as an
    // array of shape (3,).
    set_dict_item(dict, key, attribute_to_python(set.retrieve_attribute(attribute), false, true).get());
}

} // namespace qvt
