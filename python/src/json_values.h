// JSON values and Python objects: the conversions behind pembrix_to_json, from_pembrix_json and
// throw_type_error.
#pragma once

#include "py_ref.h"

#include <nlohmann/json.hpp>

#include <string>

namespace pembrix {
// The JSON value of the framework's interfaces.
using json = nlohmann::json;
} // namespace pembrix

namespace qvt {

// The JSON value of a dict, list, NumPy array (nested arrays of its elements, each converted
// from the array's own dtype), bool, str, float, int or None (an empty object), at any depth.
// Throws the unsupported-type error for any other object, and python_error_set when Python
// fails (a str UTF-8 cannot encode, an int beyond 64 bits, nesting too deep).
pembrix::json python_to_json(PyObject* value);

// A new dict of the value's items: an object's members, an array's elements keyed "0", "1", ...,
// nothing for null, the value itself under the empty key otherwise.
py_ref json_to_python(const pembrix::json& value);

// Throws swig_error(type_error, "Unsupported data type: '<type name>'").
[[noreturn]] void unsupported_type_error(PyObject* object);

// The full name of an object's type as Python writes it: "tuple", "numpy.float32".
std::string python_type_name(PyObject* object);

} // namespace qvt
