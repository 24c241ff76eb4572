// Texts between Python and the store: str from UTF-8 (bytes that are not UTF-8 become lone
// surrogates, as everywhere in the module), and the strict UTF-8 text of a str.
#pragma once

#include "py_ref.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qvt {

// A new str; throws python_error_set when it cannot be made.
py_ref str_from_utf8(std::string_view text);

// A new str of a message (an exception's, a warning's): UTF-8, every byte that is not UTF-8
// written as a backslash escape ("\xff"), so that a text taken from a file always reads.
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

} // namespace qvt
