// Texts between Python and the store.
#include "binding.h"

#include <pembrix/string_utils.h>

#include <fmt/format.h>

#include <cstring>

namespace qvt {
namespace {

// The message is decoded as every message of the module (bytes of no UTF-8 sequence as "\xff").
bool refuse(PyObject* type, const std::string& message)
{
    // Gives false once the exception is set, so a caller can refuse and report failure in one
    // return statement. PyErr_SetObject takes its own reference, so text may be released here.
    py_ref text = str_of_message(message);
    PyErr_SetObject(type, text.get());
    return false;
}

// The text as the refusal quotes it: characters no byte stands for as backslash escapes.
std::string shown_text(PyObject* text)
{
    py_ref escaped(PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace"));
    if (!escaped)
        throw python_error_set();
    return quoted_text(std::string_view(PyBytes_AS_STRING(escaped.get()),
                                        static_cast<std::size_t>(PyBytes_GET_SIZE(escaped.get()))));
}

} // namespace

py_ref str_from_utf8(std::string_view text)
{
    // With surrogateescape bad bytes are no error: 0x61 0xFF becomes "a" and U+DCFF, which
    // text_bytes turns back into the same two bytes.
    return checked(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

py_ref str_of_message(std::string_view text)
{
    // Valid UTF-8 once escaped.
    const std::string shown = pembrix::escaped_text(text);
    return checked(PyUnicode_DecodeUTF8(shown.data(), static_cast<Py_ssize_t>(shown.size()), "strict"));
}

std::string utf8_of_str(PyObject* text)
{
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (!utf8)
        throw python_error_set();
    // The buffer belongs to the str and goes with it, hence the copy. Passing the size keeps any
    // NUL inside the text.
    return std::string(utf8, static_cast<std::size_t>(size));
}

void set_dict_item(PyObject* dict, std::string_view key, PyObject* value)
{
    py_ref name = str_from_utf8(key);
    // PyDict_SetItem takes references of its own to key and value, so name may be released on
    // return.
    if (PyDict_SetItem(dict, name.get(), value) < 0)
        throw python_error_set();
}

bool path_from_python(PyObject* argument, std::filesystem::path& path, const char* message) noexcept
{
    // A path object gives its file-system form (os.fspath); bytes alone are no path argument.
    py_ref text;
    // Bytes skip the conversion because PyOS_FSPath would hand them back unchanged, and the check
    // below could then no longer tell them from the bytes of a path object.
    if (!PyUnicode_Check(argument) && !PyBytes_Check(argument))
    {
        text.reset(PyOS_FSPath(argument));
        // A TypeError, as for an object without __fspath__, is replaced by the message below; any
        // other exception stays set for the caller.
        if (!text && !PyErr_ExceptionMatches(PyExc_TypeError))
            return false;
        PyErr_Clear();
    }
    // form is borrowed: text, or the caller's argument, keeps it and the buffer read from it alive
    // until the path is built.
    PyObject* form = text ? text.get() : argument;
    if (!PyUnicode_Check(form) && !(text && PyBytes_Check(form)))
    {
        PyErr_SetString(PyExc_TypeError,
                        "Invalid call! The given path is not a str, maybe try to explicitly convert your object to one.");
        return false;
    }
    const char* bytes = nullptr;
    Py_ssize_t size = 0;
    // Both calls set an exception when they fail and leave bytes null for the test below: a str
    // with a lone surrogate ends there with UnicodeEncodeError.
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
        // The function is noexcept, so a failed allocation has to become a Python exception here.
        PyErr_NoMemory();
        return false;
    }
}

bool is_text_argument(PyObject* object) noexcept
{
    return PyUnicode_Check(object) || object == Py_None;
}

std::string text_bytes(PyObject* text)
{
    py_ref bytes(PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape"));
    if (!bytes)
    {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
            throw python_error_set();
        // Cleared before shown_text runs, since that calls Python again, and the refusal travels
        // as a C++ exception from here on.
        PyErr_Clear();
        throw swig_error(runtime_error,
                         fmt::format("the text '{}' holds a character that stands for no byte (a lone surrogate "
                                     "other than '\\udc80' to '\\udcff', the bytes of no UTF-8 sequence)",
                                     shown_text(text)));
    }
    return storable_text(std::string_view(PyBytes_AS_STRING(bytes.get()),
                                          static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get()))));
}

std::string storable_text(std::string_view bytes)
{
    if (bytes.find('\0') != std::string_view::npos)
        throw swig_error(runtime_error,
                         fmt::format("the text '{}' holds a NUL character, which no text of an acquisition can hold",
                                     quoted_text(bytes)));
    return std::string(bytes);
}

bool text_argument(PyObject* object, std::string& text, const char* message) noexcept
{
    try
    {
        if (object == Py_None)
            return refuse(PyExc_ValueError, std::string("invalid null reference ") + message);
        if (!PyUnicode_Check(object))
            return refuse(PyExc_TypeError, message);
        text = text_bytes(object);
        return true;
    }
    catch (const swig_error& refusal)
    {
        return refuse(PyExc_RuntimeError, fmt::format("{}: {}", message, refusal.what()));
    }
    catch (const python_error_set&)
    {
        return false;
    }
    catch (...)
    {
        PyErr_NoMemory();
        return false;
    }
}

std::string quoted_text(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text)
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    // The three bytes a, NUL, b come out as the four characters a\0b.
    return shown;
}

} // namespace qvt
