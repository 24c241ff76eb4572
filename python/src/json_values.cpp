// JSON values and Python objects, both ways, and the module's unsupported-type error.
#include "binding.h"

#include <fmt/format.h>

#include <cstdint>

namespace qvt {
namespace {

// Python ints keep their exact value: signed when they fit, unsigned above; beyond 64 bits
// the interpreter's OverflowError.
pembrix::json int_to_json(PyObject* value)
{
    // The call reports a value out of range through this flag, not through an exception: 1 above
    // the signed range, -1 below it, 0 otherwise.
    int overflow = 0;
    const long long signed_value = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0)
    {
        // -1 is both a valid value and the error mark, so only a pending Python error tells them
        // apart.
        if (signed_value == -1 && PyErr_Occurred())
            throw python_error_set();
        return static_cast<std::int64_t>(signed_value);
    }
    if (overflow > 0)
    {
        // Values from 2^63 (9223372036854775808) up to 2^64 - 1 fit here. The largest one equals
        // the error mark, hence the second test; 2^64 itself sets the OverflowError that is passed
        // on.
        const unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(value);
        if (unsigned_value == static_cast<unsigned long long>(-1) && PyErr_Occurred())
            throw python_error_set();
        return static_cast<std::uint64_t>(unsigned_value);
    }
    // Below -2^63 neither 64-bit kind can hold the value. Python has set no exception at this
    // point, only the flag, so one must be set before python_error_set is thrown.
    PyErr_SetString(PyExc_OverflowError, "Python int too small to convert to a JSON integer");
    throw python_error_set();
}

// str(object) as a message quotes it; "?" when Python cannot give it (memory short).
std::string message_text(PyObject* object)
{
    // A null object is accepted, so a failed attribute lookup can be passed straight in and comes
    // out as "?".
    py_ref text(object ? PyObject_Str(object) : nullptr);
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    if (!utf8)
    {
        // The failure is dropped so that no Python exception stays pending beside the message
        // being built.
        PyErr_Clear();
        return "?";
    }
    return utf8;
}

// An array element by element in its own dtype, as nested arrays along its axes: integers
// stay exact integers, floats become numbers, booleans booleans, texts strings; elements of
// other kinds (complex, bytes, dates, ...) are refused like the same Python objects.
pembrix::json array_to_json(PyObject* value)
{
    auto* array = reinterpret_cast<PyArrayObject*>(value);
    // A zero-dimensional array gives a plain Python scalar here, not a list, and so becomes a
    // plain JSON value.
    py_ref items(PyArray_ToList(array));
    if (!items)
    {
        // The interpreter's MemoryError says nothing: name what did not fit, as NumPy does.
        if (!PyErr_ExceptionMatches(PyExc_MemoryError))
            throw python_error_set();
        // Cleared before the message is built, because message_text calls back into Python, which
        // must not run with an exception pending.
        PyErr_Clear();
        throw swig_error(memory_error, fmt::format("Unable to convert the {} values of an array of shape {} and "
                                                   "data type {} to JSON: they do not fit in memory as Python objects",
                                                   PyArray_SIZE(array),
                                                   message_text(py_ref(PyObject_GetAttrString(value, "shape")).get()),
                                                   message_text(reinterpret_cast<PyObject*>(PyArray_DESCR(array)))));
    }
    // The elements go back through python_to_json, which refuses unsupported ones by type name and
    // counts the depth of nesting.
    return python_to_json(items.get());
}

// Declared ahead because it and array_item_to_python call each other.
py_ref json_value_to_python(const pembrix::json& value);

// An item of a JSON array: objects and arrays become dicts, the rest plain values.
py_ref array_item_to_python(const pembrix::json& item)
{
    // Only containers directly inside an array take the dict form: the member value [[1, 2], 3]
    // becomes the list [{"0": 1, "1": 2}, 3].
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
        // The new list starts with null slots, and PyList_SET_ITEM takes over the reference, hence
        // release(). If an item throws midway, the partly filled list can still be freed, since
        // deallocation accepts null slots.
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
    // Null ends here as None. Python None does not come back this way, since python_to_json turns
    // it into an empty object.
    default: return py_ref::borrow(Py_None);
    }
}

void set_item(PyObject* dict, const std::string& key, const pembrix::json& value)
{
    set_dict_item(dict, key, json_value_to_python(value).get());
}

} // namespace

std::string python_type_name(PyObject* object)
{
    auto* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
    py_ref module(PyObject_GetAttrString(type, "__module__"));
    py_ref name(PyObject_GetAttrString(type, "__qualname__"));
    // A class may hide these attributes or give them values that are not str. The type's own
    // tp_name then answers, and any lookup error is cleared so the caller can raise its own.
    if (!module || !name || !PyUnicode_Check(module.get()) || !PyUnicode_Check(name.get()))
    {
        PyErr_Clear();
        return Py_TYPE(object)->tp_name;
    }
    // Both pointers refer to buffers owned by the str objects, so module and name must live until
    // the result is built.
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
    // Without the guard, a list that contains itself would recurse until the C stack ran out.
    recursion_guard guard(" while converting a Python object to JSON");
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
            // The error names the key's type, not the value's: {1: "a"} gives "Unsupported data
            // type: 'int'".
            if (!PyUnicode_Check(key))
                unsupported_type_error(key);
            result[utf8_of_str(key)] = python_to_json(item);
        }
        return result;
    }
    if (PyList_Check(value))
    {
        auto result = pembrix::json::array();
        // The size is read again on each pass because converting an item may run Python code that
        // shortens the list.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i)
        {
            py_ref item = py_ref::borrow(PyList_GET_ITEM(value, i));
            result.push_back(python_to_json(item.get()));
        }
        return result;
    }
    if (PyArray_Check(value))
        return array_to_json(value);
    // Must come before the int test: bool is a subclass of int, so True would otherwise be stored
    // as 1.
    if (PyBool_Check(value))
        return value == Py_True;
    if (PyUnicode_Check(value))
        return utf8_of_str(value);
    // numpy.float64 passes because it derives from Python's float; numpy.float32 does not and ends
    // in the unsupported-type error.
    if (PyFloat_Check(value))
    {
        const double number = PyFloat_AsDouble(value);
        if (number == -1.0 && PyErr_Occurred())
            throw python_error_set();
        return number;
    }
    if (PyLong_Check(value))
        return int_to_json(value);
    // An empty object rather than null, so a None held in a dict comes back from json_to_python as
    // {} and not as None.
    if (value == Py_None)
        return pembrix::json::object();
    unsupported_type_error(value);
}

py_ref json_to_python(const pembrix::json& value)
{
    py_ref dict = checked(PyDict_New());
    if (value.is_object())
    {
        // The JSON object keeps its members sorted by key, so the dict's order is alphabetical,
        // not the order of insertion in the source dict.
        for (const auto& [key, item] : value.items())
            set_item(dict.get(), key, item);
    }
    else if (value.is_array())
    {
        // Only this outer array becomes a dict: [10, [20]] gives {"0": 10, "1": [20]}, because its
        // elements go through json_value_to_python, where an array becomes a list.
        std::size_t position = 0;
        for (const auto& item : value)
            set_item(dict.get(), std::to_string(position++), item);
    }
    else if (!value.is_null())
    {
        // A bare 5 becomes {"": 5}, so the result is a dict whatever the value.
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
    // release() hands the new reference to the caller, who must drop it.
    return qvt::json_to_python(value).release();
}

pembrix::json* pembrix_to_json(PyObject* object)
{
    // The caller owns the returned value and must delete it. If the conversion throws, the
    // language frees the allocation and no pointer gets out.
    return new pembrix::json(qvt::python_to_json(object));
}
