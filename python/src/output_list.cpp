// Output lists: the outputs of a function, in parameter order, in a new list.
#include "binding.h"

namespace qvt {

PyObject* append_output(PyObject* result, PyObject* output) noexcept
{
    if (!result)
        return nullptr;
    if (result == Py_None)
    {
        // The function's own None result gives way to the list.
        Py_DECREF(result);
        result = PyList_New(0);
        if (!result)
            return nullptr;
    }
    if (PyList_Append(result, output ? output : Py_None) < 0)
    {
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

} // namespace qvt
