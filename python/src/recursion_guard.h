// Walks over nested Python objects: deep or cyclic nesting raises RecursionError instead of
// overflowing the native stack.
#pragma once

#include "errors.h"
#include "python_api.h"

namespace qvt {

class recursion_guard
{
public:
    // where completes the RecursionError's text: " while converting ...".
    explicit recursion_guard(const char* where)
    {
        if (Py_EnterRecursiveCall(where) != 0)
            throw python_error_set();
    }
    recursion_guard(const recursion_guard&) = delete;
    recursion_guard& operator=(const recursion_guard&) = delete;
    ~recursion_guard() { Py_LeaveRecursiveCall(); }
};

} // namespace qvt
