// Text arguments of the module's functions.
#include "binding.h"

#include <fmt/format.h>

namespace qvt {
namespace {

// The message is decoded as every message of the module (bytes of no UTF-8 sequence as "\xff").
bool refuse(PyObject* type, const std::string& message)
{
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

bool is_text_argument(PyObject* object) noexcept
{
    return PyUnicode_Check(object) || object == Py_None;
}

std::string text_bytes(PyObject* text)
{
    // U+DCFF becomes the byte 0xFF, while U+D800 has no byte and raises UnicodeEncodeError, the
    // case reworded below.
    py_ref bytes(PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape"));
    if (!bytes)
    {
        // Only the encoding error is reworded; another failure, such as lack of memory, stays set,
        // and python_error_set carries it up.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
            throw python_error_set();
        PyErr_Clear();
        throw swig_error(runtime_error,
                         fmt::format("the text '{}' holds a character that stands for no byte (a lone surrogate "
                                     "other than '\\udc80' to '\\udcff', the bytes of no UTF-8 sequence)",
                                     shown_text(text)));
    }
    // encoded points into the bytes object and is valid only while bytes lives; the return copies
    // the text out.
    const std::string_view encoded(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
    if (encoded.find('\0') != std::string_view::npos)
        throw swig_error(runtime_error,
                         fmt::format("the text '{}' holds a NUL character, which no text of an acquisition can hold",
                                     quoted_text(encoded)));
    return std::string(encoded);
}

bool text_argument(PyObject* object, std::string& text, const char* message) noexcept
{
    try
    {
        // Tested first: None is no str either and would otherwise be refused with TypeError.
        if (object == Py_None)
            return refuse(PyExc_ValueError, std::string("invalid null reference ") + message);
        if (!PyUnicode_Check(object))
            return refuse(PyExc_TypeError, message);
        // Assigned only after text_bytes has returned, so a refused argument leaves the caller's
        // string as it was.
        text = text_bytes(object);
        return true;
    }
    catch (const swig_error& refusal)
    {
        return refuse(PyExc_RuntimeError, fmt::format("{}: {}", message, refusal.what()));
    }
    catch (const python_error_set&)
    {
        // The Python exception is already set, so only the false is left to give.
        return false;
    }
    catch (...)
    {
        // Any other exception of the block above is reported as lack of memory, since none may
        // leave a noexcept function.
        PyErr_NoMemory();
        return false;
    }
}

std::string quoted_text(std::string_view text)
{
    std::string shown;
    // Enough for a text without NUL; each NUL takes one character more.
    shown.reserve(text.size());
    for (const char c : text)
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    return shown;
}

} // namespace qvt
