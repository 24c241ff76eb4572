// Number arguments of the module's functions.
#include "binding.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace qvt {
namespace {

bool refuse(PyObject* type, const char* message) noexcept
{
    PyErr_SetString(type, message);
    return false;
}

// The int __index__ gives; an object whose __index__ refuses with TypeError is no integer
// argument (the message names the argument), any other exception it raises stays set.
py_ref index_of(PyObject* object, const char* message) noexcept
{
    py_ref integer(PyNumber_Index(object));
    if (!integer && PyErr_ExceptionMatches(PyExc_TypeError))
    {
        PyErr_Clear();
        refuse(PyExc_TypeError, message);
    }
    return integer;
}

// An integer argument's value as a double; a value no double holds overflows.
bool integer_as_double(PyObject* object, double& value, const char* message) noexcept
{
    py_ref integer = index_of(object, message);
    if (!integer)
        return false;
    const double converted = PyLong_AsDouble(integer.get());
    if (converted == -1.0 && PyErr_Occurred())
    {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError))
            return false;
        PyErr_Clear();
        return refuse(PyExc_OverflowError, message);
    }
    value = converted;
    return true;
}

} // namespace

bool is_integer_argument(PyObject* object) noexcept
{
    // An array has __index__ but gives an integer only when it holds one integer and nothing else.
    if (PyArray_Check(object))
    {
        auto* array = reinterpret_cast<PyArrayObject*>(object);
        return PyArray_NDIM(array) == 0 && PyArray_ISINTEGER(array);
    }
    return PyLong_Check(object) || PyIndex_Check(object);
}

bool is_number_argument(PyObject* object) noexcept
{
    return PyFloat_Check(object) || is_integer_argument(object) || PyArray_IsScalar(object, Floating);
}

bool int_argument(PyObject* object, int& value, const char* message) noexcept
{
    if (!is_integer_argument(object))
        return refuse(PyExc_TypeError, message);
    py_ref integer = index_of(object, message);
    if (!integer)
        return false;
    int overflow = 0;
    const long long converted = PyLong_AsLongLongAndOverflow(integer.get(), &overflow);
    if (converted == -1 && !overflow && PyErr_Occurred())
        return false;
    if (overflow != 0 || converted < INT_MIN || converted > INT_MAX)
        return refuse(PyExc_OverflowError, message);
    value = static_cast<int>(converted);
    return true;
}

bool double_argument(PyObject* object, double& value, const char* message) noexcept
{
    if (PyFloat_Check(object))
    {
        value = PyFloat_AS_DOUBLE(object);
        return true;
    }
    if (is_integer_argument(object))
        return integer_as_double(object, value, message);
    if (!PyArray_IsScalar(object, Floating))
        return refuse(PyExc_TypeError, message);
    const double converted = PyFloat_AsDouble(object);
    if (converted == -1.0 && PyErr_Occurred())
        return false;
    value = converted;
    return true;
}

bool float_argument(PyObject* object, float& value, const char* message) noexcept
{
    double converted = 0.0;
    if (!double_argument(object, converted, message))
        return false;
    if (std::isfinite(converted) && (converted < -FLT_MAX || converted > FLT_MAX))
        return refuse(PyExc_OverflowError, message);
    value = static_cast<float>(converted);
    return true;
}

} // namespace qvt
