// Texts between Python and the store: str from UTF-8 (bytes that are not UTF-8 become lone
// surrogates, as everywhere in the module), the strict UTF-8 text of a str, and the texts the
// module takes: text arguments ("std::string const &" parameters) and text values. A str is
// taken as the bytes the module hands out for it: UTF-8, each lone surrogate U+DC80 to U+DCFF
// (the form every text the module gives shows a byte of no UTF-8 sequence in) turned back into
// its byte, so a name read from a file can be given back as it was received. A text that cannot
// be such bytes (a NUL, which no name or text of an acquisition holds, or a lone surrogate that
// stands for no byte) is refused.
#pragma once

#include "py_ref.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qvt {

// A new str; throws python_error_set when it cannot be made.
py_ref str_from_utf8(std::string_view text);

// A new str of a message (an exception's, a warning's), escaped as pembrix::escaped_text does:
// every byte that is not UTF-8 and every control character written as a backslash escape
// ("\xff", "\x1b", "\n", "\u009b"), so that a text taken from a file always reads, on its line,
// and sends no command to a terminal.
// Throws python_error_set when it cannot be made.
py_ref str_of_message(std::string_view text);

// The UTF-8 text of a str; throws python_error_set when the object is no str or holds a text
// UTF-8 cannot encode (a lone surrogate).
std::string utf8_of_str(PyObject* text);

// dict[key] = value, the key a str of its UTF-8 text (an existing key is replaced); the value's
// reference stays the caller's. Throws python_error_set when Python fails.
void set_dict_item(PyObject* dict, std::string_view key, PyObject* value);

// A file path argument: a str, taken as its UTF-8 text, or an os.PathLike object (pathlib.Path),
// taken as the str or bytes its __fspath__ gives. False with a Python exception set otherwise
// (TypeError for another type, bytes included; the encoding error for a str UTF-8 cannot
// encode; ValueError "<message>: embedded null byte" for a path holding a NUL byte, message
// naming the function and the argument; what __fspath__ raised).
bool path_from_python(PyObject* argument, std::filesystem::path& path, const char* message) noexcept;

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

// The bytes as a text of an acquisition: a stored text ends at its first NUL, so bytes holding
// one throw swig_error(runtime_error, "the text '...' holds a NUL character, ...") rather than
// be cut.
std::string storable_text(std::string_view bytes);

// A text as a message quotes it: NUL spelled "\0", so that the message shows the whole text.
std::string quoted_text(std::string_view text);

} // namespace qvt
