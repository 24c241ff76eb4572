// JSON values and Python objects, both ways, and the module's unsupported-type error.
#include "binding.h"

#include <fmt/format.h>

#include <cstdint>

namespace qvt {
namespace {

// Deep nesting raises RecursionError instead of overflowing the native stack.
class recursion_guard
{
public:
    recursion_guard()
    {
        if (Py_EnterRecursiveCall(" while converting a Python object to JSON") != 0)
            throw python_error_set();
    }
    recursion_guard(const recursion_guard&) = delete;
    recursion_guard& operator=(const recursion_guard&) = delete;
    ~recursion_guard() { Py_LeaveRecursiveCall(); }
};

// Python ints keep their exact value: signed when they fit, unsigned above; beyond 64 bits
// the interpreter's OverflowError.
pembrix::json int_to_json(PyObject* value)
{
    int overflow = 0;
    const long long signed_value = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0)
    {
        if (signed_value == -1 && PyErr_Occurred())
            throw python_error_set();
        return static_cast<std::int64_t>(signed_value);
    }
    if (overflow > 0)
    {
        const unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(value);
        if (unsigned_value == static_cast<unsigned long long>(-1) && PyErr_Occurred())
            throw python_error_set();
        return static_cast<std::uint64_t>(unsigned_value);
    }
    PyErr_SetString(PyExc_OverflowError, "Python int too small to convert to a JSON integer");
    throw python_error_set();
}

// A one-dimensional array of integers (bool included), element by element with exact values.
pembrix::json array_to_json(PyObject* value)
{
    auto* array = reinterpret_cast<PyArrayObject*>(value);
    const int type = PyArray_TYPE(array);
    if (PyArray_NDIM(array) != 1 || !(PyTypeNum_ISINTEGER(type) || PyTypeNum_ISBOOL(type)))
        throw swig_error(type_error, fmt::format("Unsupported NumPy array: a one-dimensional array of integers is "
                                                 "expected, not {} dimension(s) of type '{}'",
                                                 PyArray_NDIM(array), PyArray_DESCR(array)->typeobj->tp_name));
    // Every integer type but the unsigned 64-bit ones fits in a signed 64-bit integer.
    const bool is_unsigned_64 = PyTypeNum_ISUNSIGNED(type) && PyArray_ITEMSIZE(array) == 8;
    const int exact_type = is_unsigned_64 ? NPY_UINT64 : NPY_INT64;
    py_ref converted = checked(PyArray_FromAny(value, PyArray_DescrFromType(exact_type), 1, 1,
                                               NPY_ARRAY_CARRAY_RO | NPY_ARRAY_FORCECAST, nullptr));
    auto* elements = reinterpret_cast<PyArrayObject*>(converted.get());
    const auto count = PyArray_DIM(elements, 0);
    auto result = pembrix::json::array();
    if (is_unsigned_64)
    {
        const auto* data = static_cast<const std::uint64_t*>(PyArray_DATA(elements));
        for (npy_intp i = 0; i < count; ++i)
            result.push_back(data[i]);
    }
    else
    {
        const auto* data = static_cast<const std::int64_t*>(PyArray_DATA(elements));
        for (npy_intp i = 0; i < count; ++i)
            result.push_back(data[i]);
    }
    return result;
}

py_ref json_value_to_python(const pembrix::json& value);

// An item of a JSON array: objects and arrays become dicts, the rest plain values.
py_ref array_item_to_python(const pembrix::json& item)
{
    if (item.is_object() || item.is_array())
        return json_to_python(item);
    return json_value_to_python(item);
}

py_ref json_value_to_python(const pembrix::json& value)
{
    using kind = pembrix::json::value_t;
    switch (value.type())
    {
    case kind::object: return json_to_python(value);
    case kind::array:
    {
        py_ref list = checked(PyList_New(static_cast<Py_ssize_t>(value.size())));
        Py_ssize_t position = 0;
        for (const auto& item : value)
            PyList_SET_ITEM(list.get(), position++, array_item_to_python(item).release());
        return list;
    }
    case kind::string: return str_from_utf8(value.get_ref<const std::string&>());
    case kind::boolean: return py_ref::borrow(value.get<bool>() ? Py_True : Py_False);
    case kind::number_integer: return checked(PyLong_FromLongLong(value.get<std::int64_t>()));
    case kind::number_unsigned: return checked(PyLong_FromUnsignedLongLong(value.get<std::uint64_t>()));
    case kind::number_float: return checked(PyFloat_FromDouble(value.get<double>()));
    default: return py_ref::borrow(Py_None);
    }
}

void set_item(PyObject* dict, const std::string& key, const pembrix::json& value)
{
    py_ref name = str_from_utf8(key);
    py_ref item = json_value_to_python(value);
    if (PyDict_SetItem(dict, name.get(), item.get()) < 0)
        throw python_error_set();
}

} // namespace

std::string python_type_name(PyObject* object)
{
    auto* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
    py_ref module(PyObject_GetAttrString(type, "__module__"));
    py_ref name(PyObject_GetAttrString(type, "__qualname__"));
    if (!module || !name || !PyUnicode_Check(module.get()) || !PyUnicode_Check(name.get()))
    {
        PyErr_Clear();
        return Py_TYPE(object)->tp_name;
    }
    const char* module_text = PyUnicode_AsUTF8(module.get());
    const char* name_text = PyUnicode_AsUTF8(name.get());
    if (!module_text || !name_text)
    {
        PyErr_Clear();
        return Py_TYPE(object)->tp_name;
    }
    if (std::string_view(module_text) == "builtins")
        return name_text;
    return fmt::format("{}.{}", module_text, name_text);
}

void unsupported_type_error(PyObject* object)
{
    throw swig_error(type_error, "Unsupported data type: '" + python_type_name(object) + "'");
}

pembrix::json python_to_json(PyObject* value)
{
    recursion_guard guard;
    if (PyDict_Check(value))
    {
        auto result = pembrix::json::object();
        PyObject* key = nullptr;
        PyObject* item = nullptr;
        Py_ssize_t position = 0;
        while (PyDict_Next(value, &position, &key, &item))
        {
            // Held while converting: an array subclass may run Python code that edits the dict.
            py_ref held_key = py_ref::borrow(key);
            py_ref held_item = py_ref::borrow(item);
            if (!PyUnicode_Check(key))
                unsupported_type_error(key);
            result[utf8_of_str(key)] = python_to_json(item);
        }
        return result;
    }
    if (PyList_Check(value))
    {
        auto result = pembrix::json::array();
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i)
        {
            py_ref item = py_ref::borrow(PyList_GET_ITEM(value, i));
            result.push_back(python_to_json(item.get()));
        }
        return result;
    }
    if (PyArray_Check(value))
        return array_to_json(value);
    if (PyBool_Check(value))
        return value == Py_True;
    if (PyUnicode_Check(value))
        return utf8_of_str(value);
    if (PyFloat_Check(value))
    {
        const double number = PyFloat_AsDouble(value);
        if (number == -1.0 && PyErr_Occurred())
            throw python_error_set();
        return number;
    }
    if (PyLong_Check(value))
        return int_to_json(value);
    if (value == Py_None)
        return pembrix::json::object();
    unsupported_type_error(value);
}

py_ref json_to_python(const pembrix::json& value)
{
    py_ref dict = checked(PyDict_New());
    if (value.is_object())
    {
        for (const auto& [key, item] : value.items())
            set_item(dict.get(), key, item);
    }
    else if (value.is_array())
    {
        std::size_t position = 0;
        for (const auto& item : value)
            set_item(dict.get(), std::to_string(position++), item);
    }
    else if (!value.is_null())
    {
        set_item(dict.get(), std::string(), value);
    }
    return dict;
}

} // namespace qvt

void throw_type_error(PyObject* object)
{
    qvt::unsupported_type_error(object);
}

PyObject* from_pembrix_json(pembrix::json const value)
{
    return qvt::json_to_python(value).release();
}

pembrix::json* pembrix_to_json(PyObject* object)
{
    return new pembrix::json(qvt::python_to_json(object));
}
