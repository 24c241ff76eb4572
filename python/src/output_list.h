// The result of a function with output parameters: a new list of its outputs.
#pragma once

#include "python_api.h"

namespace qvt {

// Appends one output to the result being built. The first call receives the function's None
// result and replaces it by a new list; a null output is appended as None. The output's
// reference stays the caller's. Null, with a Python exception set, when the list cannot grow
// (the result is released then); a null result is passed on.
PyObject* append_output(PyObject* result, PyObject* output) noexcept;

} // namespace qvt
