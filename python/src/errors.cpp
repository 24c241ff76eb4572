// Turning what an implementation threw into the Python exception the caller sees.
#include "binding.h"

#include <pembrix/string_utils.h>

#include <fmt/format.h>

namespace qvt {
namespace {

constexpr const char* report_request = "Please contact the support and report this problem.";

// Sets the exception with its message as str_of_message decodes it: a message holding bytes
// that are not UTF-8 or control characters (a name taken from a file) keeps its text on its line.
// A message escaped already is decoded as it stands.
void set_exception(PyObject* type, std::string_view message, bool escaped = false) noexcept
{
    try
    {
        py_ref text = escaped ? str_from_utf8(message) : str_of_message(message);
        PyErr_SetObject(type, text.get());
    }
    catch (...)
    {
        // The decode failure (memory) is the exception set.
        if (!PyErr_Occurred())
            PyErr_NoMemory();
    }
}

} // namespace

py_ref checked(PyObject* result)
{
    if (!result)
        throw python_error_set();
    return py_ref(result);
}

PyObject* python_exception_type(std::int32_t code) noexcept
{
    switch (code)
    {
    case memory_error: return PyExc_MemoryError;
    case attribute_error: return PyExc_AttributeError;
    case system_error: return PyExc_SystemError;
    case value_error: return PyExc_ValueError;
    case syntax_error: return PyExc_SyntaxError;
    case overflow_error: return PyExc_OverflowError;
    case zero_division_error: return PyExc_ZeroDivisionError;
    case type_error: return PyExc_TypeError;
    case index_error: return PyExc_IndexError;
    case io_error: return PyExc_IOError;
    default: return PyExc_RuntimeError;
    }
}

void raise_current_exception() noexcept
{
    try
    {
        throw;
    }
    catch (const swig_error_lines& error)
    {
        set_exception(python_exception_type(error.code), error.what(), true);
    }
    catch (const swig_error& error)
    {
        set_exception(python_exception_type(error.code), error.what());
    }
    catch (const python_error_set&)
    {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_SystemError, "A Python call failed without setting an exception");
    }
    catch (const std::exception& error)
    {
        try
        {
            auto text = fmt::format("{}. Exception thrown while it should not. {}", error.what(), report_request);
            set_exception(PyExc_RuntimeError, text);
        }
        catch (...)
        {
            PyErr_NoMemory();
        }
    }
    catch (...)
    {
        PyErr_SetString(PyExc_RuntimeError, "Unknown exception thrown. Please contact the support and report this problem.");
    }
}

swig_error_lines status_failure(std::int32_t error_code, std::string_view prefix, const pembrix::status& status)
{
    std::string text = pembrix::escaped_text(prefix);
    text += pembrix::escaped_text(status.category_message());
    for (const auto& message : status.contextual_messages())
    {
        text += "\n\t - ";
        text += pembrix::escaped_text(message);
    }
    return swig_error_lines(error_code, text);
}

void not_available(const char* function)
{
    throw swig_error(runtime_error, fmt::format("{} is not available yet", function));
}

} // namespace qvt
