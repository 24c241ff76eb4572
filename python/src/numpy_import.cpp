// Importing NumPy's C API by hand, as the C-API import of current NumPy headers does: the
// module looks for the new location of the core first, and accepts any run time up to the ABI
// of the headers it was built with from the oldest C API it uses on.
#define QVT_NUMPY_API_DEFINITION
#include "binding.h"

namespace qvt {
namespace {

// NumPy 1.20: the module calls no function of the C API younger than this.
constexpr unsigned int oldest_feature_version = 0x0000000e;

static_assert(NPY_BYTE_ORDER == NPY_LITTLE_ENDIAN, "the module is built for little-endian machines");

py_ref import_core()
{
    py_ref core(PyImport_ImportModule("numpy._core._multiarray_umath"));
    if (core || !PyErr_ExceptionMatches(PyExc_ModuleNotFoundError))
        return core;
    PyErr_Clear();
    return py_ref(PyImport_ImportModule("numpy.core._multiarray_umath"));
}

// Fills the API table; false with the reason set as a Python exception.
bool import_api()
{
    py_ref core = import_core();
    if (!core)
        return false;
    py_ref capsule(PyObject_GetAttrString(core.get(), "_ARRAY_API"));
    if (!capsule)
        return false;
    if (!PyCapsule_CheckExact(capsule.get()))
    {
        PyErr_SetString(PyExc_RuntimeError, "_ARRAY_API is not PyCapsule object");
        return false;
    }
    PyArray_API = static_cast<void**>(PyCapsule_GetPointer(capsule.get(), nullptr));
    if (!PyArray_API)
    {
        PyErr_SetString(PyExc_RuntimeError, "_ARRAY_API is NULL pointer");
        return false;
    }
    if (PyArray_GetNDArrayCVersion() > NPY_VERSION)
    {
        PyErr_Format(PyExc_RuntimeError, "module compiled against ABI version 0x%x but this version of numpy is 0x%x",
                     static_cast<int>(NPY_VERSION), static_cast<int>(PyArray_GetNDArrayCVersion()));
        return false;
    }
    if (PyArray_GetNDArrayCFeatureVersion() < oldest_feature_version)
    {
        PyErr_Format(PyExc_RuntimeError,
                     "module compiled against API version 0x%x but this version of numpy is 0x%x . Check the section "
                     "C-API incompatibility at the Troubleshooting ImportError section at "
                     "https://numpy.org/devdocs/user/troubleshooting-importerror.html#c-api-incompatibility for "
                     "indications on how to solve this problem .",
                     static_cast<int>(oldest_feature_version), static_cast<int>(PyArray_GetNDArrayCFeatureVersion()));
        return false;
    }
    const int byte_order = PyArray_GetEndianness();
    if (byte_order == NPY_CPU_UNKNOWN_ENDIAN)
    {
        PyErr_SetString(PyExc_RuntimeError, "FATAL: module compiled as unknown endian");
        return false;
    }
    if (byte_order != NPY_CPU_LITTLE)
    {
        PyErr_SetString(PyExc_RuntimeError,
                        "FATAL: module compiled as little endian, but detected different endianness at runtime");
        return false;
    }
    return true;
}

} // namespace

bool import_numpy() noexcept
{
    if (import_api())
        return true;
    // The table of a refused NumPy must not be used.
    PyArray_API = nullptr;
    PyErr_Print();
    PyErr_SetString(PyExc_ImportError, "numpy._core.multiarray failed to import");
    return false;
}

} // namespace qvt
