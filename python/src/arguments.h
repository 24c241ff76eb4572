// Number arguments of the module's functions, as Python code holds numbers: an "int" parameter
// takes every object with __index__ (int, bool, NumPy integer scalars from argmax or where), a
// "float" or "double" parameter those and floats, NumPy floating scalars included. A value out
// of the parameter's range is an OverflowError naming the argument, also for overloaded
// functions (their dispatch takes any such object and leaves the range to the conversion).
#pragma once

#include "python_api.h"

namespace qvt {

// Whether the object may be given for an "int" parameter.
bool is_integer_argument(PyObject* object) noexcept;
// Whether the object may be given for a "float" or "double" parameter.
bool is_number_argument(PyObject* object) noexcept;

// The value of an argument; false with a Python exception set otherwise: TypeError(message) for
// an object of another kind (an array that is no single integer, an __index__ that refuses with
// TypeError), OverflowError(message) for a value out of the parameter's range, and any other
// exception __index__ or __float__ raised. message names the function, the argument and its
// type ("in method 'f', argument 2 of type 'int'").
bool int_argument(PyObject* object, int& value, const char* message) noexcept;
// Single precision: a finite value beyond the float range overflows; infinities and NaN pass.
bool float_argument(PyObject* object, float& value, const char* message) noexcept;
bool double_argument(PyObject* object, double& value, const char* message) noexcept;

} // namespace qvt
