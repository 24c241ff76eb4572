// The Python and NumPy C APIs as the module's sources include them. Python.h comes first (it
// sets feature macros the standard headers read); NumPy's API table is one pointer shared by
// every source, filled by the import at start-up (numpy_import.cpp defines it).
#pragma once

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL qvt_numpy_api
#ifndef QVT_NUMPY_API_DEFINITION
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>
