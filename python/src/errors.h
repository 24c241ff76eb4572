// How failures leave the module: swig_error and its codes, the exception that says a Python
// error is already set, and the translation of whatever an implementation threw.
#pragma once

#include "py_ref.h"

#include <pembrix/status.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qvt {

// The Python exception each code of swig_error becomes (any other code: RuntimeError).
enum error_code : std::int32_t
{
    memory_error = -12,
    attribute_error = -11,
    system_error = -10,
    value_error = -9,
    syntax_error = -8,
    overflow_error = -7,
    zero_division_error = -6,
    type_error = -5,
    index_error = -4,
    runtime_error = -3,
    io_error = -2,
    unknown_error = -1,
};

// The binding's own failure: a message and the code of the Python exception it becomes.
class swig_error : public std::runtime_error
{
public:
    swig_error(std::int32_t error_code, const char* message) : std::runtime_error(message), code(error_code) {}
    swig_error(std::int32_t error_code, const std::string& message) : std::runtime_error(message), code(error_code) {}

    std::int32_t code;
};

// A swig_error whose message is lines of its own (the messages of a failed status, each after
// "\n\t - "): the texts of its lines are escaped already, so the line breaks between them stay.
class swig_error_lines : public swig_error
{
public:
    using swig_error::swig_error;
};

// The messages of a failed status as the lines of a swig_error_lines: its category text, then
// "\n\t - " and each contextual message, each text escaped as str_of_message escapes it.
swig_error_lines status_failure(std::int32_t error_code, std::string_view prefix, const pembrix::status& status);

// Thrown where a Python C-API call failed: the exception it set is the one to raise.
class python_error_set : public std::exception
{
public:
    const char* what() const noexcept override { return "A Python exception is set"; }
};

// Throws python_error_set when a C-API call answered null; otherwise takes over its reference.
py_ref checked(PyObject* result);

// The Python exception type of a swig_error code.
PyObject* python_exception_type(std::int32_t code) noexcept;

// Inside a catch block: sets the Python exception for the exception being handled. A
// swig_error becomes the type of its code with its message; python_error_set keeps the pending
// Python exception; any other standard exception, and anything else, a RuntimeError asking to
// report the problem. Messages are decoded as str_of_message does (control characters and bytes
// that are not UTF-8 as backslash escapes), so none is ever empty; the line breaks of a
// swig_error_lines stay.
void raise_current_exception() noexcept;

// The failure of a function of the table whose family is not built yet.
[[noreturn]] void not_available(const char* function);

} // namespace qvt
