// Texts between Python and the store.
#include "binding.h"

#include <cstring>

namespace qvt {

py_ref str_from_utf8(std::string_view text)
{
    return checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

py_ref str_of_message(std::string_view text)
{
    return checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace"));
}

std::string utf8_of_str(PyObject* text)
{
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (!utf8)
        throw python_error_set();
    return std::string(utf8, static_cast<std::size_t>(size));
}

void set_dict_item(PyObject* dict, std::string_view key, PyObject* value)
{
    py_ref name = str_from_utf8(key);
    if (PyDict_SetItem(dict, name.get(), value) < 0)
        throw python_error_set();
}

bool path_from_python(PyObject* argument, std::filesystem::path& path, const char* message) noexcept
{
    // A path object gives its file-system form (os.fspath); bytes alone are no path argument.
    py_ref text;
    if (!PyUnicode_Check(argument) && !PyBytes_Check(argument))
    {
        text.reset(PyOS_FSPath(argument));
        if (!text && !PyErr_ExceptionMatches(PyExc_TypeError))
            return false;
        PyErr_Clear();
    }
    PyObject* form = text ? text.get() : argument;
    if (!PyUnicode_Check(form) && !(text && PyBytes_Check(form)))
    {
        PyErr_SetString(PyExc_TypeError,
                        "Invalid call! The given path is not a str, maybe try to explicitly convert your object to one.");
        return false;
    }
    const char* bytes = nullptr;
    Py_ssize_t size = 0;
    if (PyUnicode_Check(form))
        bytes = PyUnicode_AsUTF8AndSize(form, &size);
    else if (char* raw = nullptr; PyBytes_AsStringAndSize(form, &raw, &size) == 0)
        bytes = raw;
    if (!bytes)
        return false;
    // The system would take the path as cut at the NUL byte: another file than the one checked.
    if (std::memchr(bytes, '\0', static_cast<std::size_t>(size)))
    {
        PyErr_Format(PyExc_ValueError, "%s: embedded null byte", message);
        return false;
    }
    try
    {
        // Paths are byte strings here: the UTF-8 text (or the bytes a path object gave) is the path.
        path = std::filesystem::path(std::string(bytes, static_cast<std::size_t>(size)));
        return true;
    }
    catch (...)
    {
        PyErr_NoMemory();
        return false;
    }
}

} // namespace qvt
