// Text arguments of the module's functions ("std::string const &" parameters). A str is taken as
// the bytes the module hands out for it: UTF-8, each lone surrogate U+DC80 to U+DCFF (the form
// every text the module gives shows a byte of no UTF-8 sequence in) turned back into its byte, so
// a name read from a file can be given back as it was received. A text that cannot be such bytes
// (a NUL, which no name or text of an acquisition holds, or a lone surrogate that stands for no
// byte) is refused naming the argument.
#pragma once

#include "python_api.h"

#include <string>
#include <string_view>

namespace qvt {

// Whether the object may be given for a text parameter when an overload is chosen: a str, or
// None, which the conversion then refuses as a null reference.
bool is_text_argument(PyObject* object) noexcept;

// The bytes of a text argument; false with a Python exception set otherwise: ValueError
// ("invalid null reference " followed by message) for None, TypeError(message) for an object
// that is no str (bytes included), RuntimeError(message, ": " and the reason, quoting the text)
// for a str holding NUL or a character no byte stands for. message names the function, the
// argument and its type ("in method 'f', argument 4 of type 'std::string const &'").
bool text_argument(PyObject* object, std::string& text, const char* message) noexcept;

// The bytes of a str as a text of an acquisition (the same form as text arguments): throws
// swig_error(runtime_error, "the text '...' holds ...") for a NUL or a character no byte stands
// for, python_error_set when Python fails otherwise.
std::string text_bytes(PyObject* text);

// A text as a message quotes it: NUL spelled "\0", so that the message shows the whole text.
std::string quoted_text(std::string_view text);

} // namespace qvt
