// Metadata: reading the parameter tree as dictionaries, and describing a parameter.
#include "binding.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// dict["values"] = a copy of the value as a parameter description keeps it; other objects
// (tuples, dicts, None, ...) leave the key out.
void add_python_value_to_dict(PyObject* dict, const std::string& key, PyObject* value)
{
    qvt::py_ref copy;
    if (PyArray_Check(value))
    {
        // A copy in C order with the same dtype, so later edits to the caller's array do not reach
        // the description.
        copy = qvt::checked(PyArray_NewCopy(reinterpret_cast<PyArrayObject*>(value), NPY_CORDER));
    }
    else if (PyList_Check(value))
    {
        // NumPy picks the dtype, as none is given: [1, 2.5] becomes a float64 array.
        copy = qvt::checked(PyArray_FromAny(value, nullptr, 0, 0, NPY_ARRAY_DEFAULT | NPY_ARRAY_ENSURECOPY, nullptr));
    }
    else if (PyBytes_Check(value))
    {
        // The text ends at the first zero byte: b"ab\0cd" is kept as "ab". Python ends every bytes
        // buffer with a zero byte, so strlen stops even when the value holds none.
        const char* bytes = PyBytes_AS_STRING(value);
        copy = qvt::str_from_utf8(std::string_view(bytes, std::strlen(bytes)));
    }
    else if (PyLong_Check(value))
    {
        // A bool also lands here, being a subclass of int, and is kept as the int 0 or 1.
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (number == -1 && PyErr_Occurred())
            throw qvt::python_error_set();
        // The flag is tested too, because an int beyond 64 bits returns -1 without an exception
        // and would pass the range test. 2147483647 is kept, 2147483648 refused.
        if (overflow != 0 || number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
        {
            PyErr_SetString(PyExc_OverflowError, "The value does not fit in a signed 32-bit integer");
            throw qvt::python_error_set();
        }
        copy = qvt::checked(PyLong_FromLong(static_cast<long>(number)));
    }
    else if (PyFloat_Check(value))
    {
        const double number = PyFloat_AsDouble(value);
        if (number == -1.0 && PyErr_Occurred())
            throw qvt::python_error_set();
        // Infinities and NaN pass as they are; a finite number such as 1e39 is refused instead of
        // turning into infinity.
        if (std::isfinite(number) && !qvt::rounds_to_finite_float32(number))
        {
            PyErr_SetString(PyExc_OverflowError, "The value does not fit in a 32-bit float");
            throw qvt::python_error_set();
        }
        // Rounded to float32 and widened again, so the description shows the value at 32-bit
        // precision: 0.1 becomes 0.10000000149011612.
        copy = qvt::checked(PyFloat_FromDouble(static_cast<double>(static_cast<float>(number))));
    }
    else if (PyUnicode_Check(value))
    {
        const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
        // The search gives -1 when there is no zero character and -2 on error. A text is cut at
        // its first zero character, as bytes are.
        const Py_ssize_t nul = PyUnicode_FindChar(value, 0, 0, length, 1);
        if (nul == -2)
            throw qvt::python_error_set();
        copy = qvt::checked(PyUnicode_Substring(value, 0, nul < 0 ? length : nul));
    }
    else
    {
        return;
    }
    qvt::set_dict_item(dict, key, copy.get());
}

} // namespace

// The editing functions that return a tree end in this call, so their callers get the whole
// metadata as it stands after the change.
PyObject* qvtGetMetaData(ostrana::data_store acquisition)
{
    // No existence test: a store without the metadata group answers an empty tree.
    return qvt::metadata_group_dict(acquisition.root().retrieve_group(qvt::layout::metadata_group)).release();
}

PyObject* qvtGetMetaData(ostrana::data_store acquisition, std::string const& group)
{
    return qvtGetMetaData(std::move(acquisition), group, std::string());
}

PyObject* qvtGetMetaData(ostrana::data_store acquisition, std::string const& group, std::string const& parameter)
{
    // The path depends on both texts, because the parameter text may itself name subgroups before
    // its last part.
    const std::string path = qvt::resolve_metadata_path(acquisition, group, parameter);
    const ostrana::data_group found = qvt::retrieve_metadata_path_group(acquisition, path);
    const std::string name = qvt::split_metadata_parameter(parameter).name;
    // A parameter text with an empty name part, such as "" or "SUB/", asks for the group itself,
    // so the answer is then the group's dictionary.
    if (!name.empty())
        return qvt::metadata_parameter_dict(qvt::retrieve_metadata_parameter(found, name)).release();
    return qvt::metadata_group_dict(found).release();
}

PyObject* qvtFindMetaData(ostrana::data_store acquisition, std::string const& group)
{
    // Finding is the same as getting, so what is missing raises the same errors here.
    return qvtGetMetaData(std::move(acquisition), group, std::string());
}

PyObject* qvtFindMetaData(ostrana::data_store acquisition, std::string const& group, std::string const& parameter)
{
    return qvtGetMetaData(std::move(acquisition), group, parameter);
}

PyObject* qvtMetaDataInfo(std::string const& format, PyObject* values, int numdims)
{
    // Both sides are widened to a signed type: compared as unsigned, a numdims of -1 would become
    // huge and pass. More dimensions than the values have are accepted.
    if (static_cast<std::int64_t>(numdims) < static_cast<std::int64_t>(qvt::py_dimensions(values).size()))
        throw qvt::swig_error(qvt::runtime_error,
                              "Given number of dimensions is lower than the number of dimensions for the given values. ");
    qvt::py_ref info = qvt::checked(PyDict_New());
    // The format name is stored unchecked; info_format tests it against the four known names when
    // the dictionary is used to append or set a parameter.
    qvt::set_dict_item(info.get(), "format", qvt::str_from_utf8(format).get());
    // For a value of an unsupported kind the key stays out without an error here. Appending with
    // that dictionary then fails with 'Given struct has no field "values"'.
    add_python_value_to_dict(info.get(), "values", values);
    qvt::set_dict_item(info.get(), "numdims", qvt::checked(PyLong_FromLong(numdims)).get());
    return info.release();
}

PyObject* qvtMetaDataInfo(std::string const& format, PyObject* values)
{
    // The count comes from the values themselves, so it meets the dimension check of the overload
    // above.
    return qvtMetaDataInfo(format, values, static_cast<int>(qvt::py_dimensions(values).size()));
}

PyObject* metadata_from_data_set(ostrana::data_set const set)
{
    return qvt::data_set_metadata_dict(set).release();
}
