// py_ref: owns one reference to a Python object and releases it on every path.
#pragma once

#include "python_api.h"

#include <utility>

namespace qvt {

class py_ref
{
public:
    py_ref() = default;
    // Takes over a new reference (null allowed).
    explicit py_ref(PyObject* owned) noexcept : object_(owned) {}
    py_ref(const py_ref&) = delete;
    py_ref& operator=(const py_ref&) = delete;
    py_ref(py_ref&& other) noexcept : object_(other.release()) {}
    py_ref& operator=(py_ref&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~py_ref() { Py_XDECREF(object_); }

    // A new reference to an object the caller only borrows.
    static py_ref borrow(PyObject* object) noexcept
    {
        Py_XINCREF(object);
        return py_ref(object);
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Hands the reference over to the caller.
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    void reset(PyObject* owned = nullptr) noexcept { Py_XDECREF(std::exchange(object_, owned)); }

private:
    PyObject* object_ = nullptr;
};

} // namespace qvt
