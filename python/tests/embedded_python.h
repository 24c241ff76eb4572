// What the C++ suites of the module share: an embedded interpreter with NumPy, the core logger
// captured per test, and helpers that run Python expressions over the objects under test.
#pragma once

#include "binding.h"

#include <ostrana/logger.h>

#include <ostrana_testing/log_capture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class python_test : public ::testing::Test
{
protected:
    python_test() { set_ostrana_logger(capture.stream()); }

    static void SetUpTestSuite()
    {
        if (!Py_IsInitialized())
            Py_Initialize();
        ASSERT_TRUE(qvt::import_numpy());
    }

    void TearDown() override { PyErr_Clear(); }

    struct raised
    {
        PyObject* type = nullptr;
        std::string message;
    };

    // Takes the pending Python exception: its type and its text.
    static raised take_exception()
    {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        qvt::py_ref owned_type(type), owned_value(value), owned_traceback(traceback);
        raised result{type, {}};
        if (value)
        {
            qvt::py_ref text(PyObject_Str(value));
            if (text)
                result.message = PyUnicode_AsUTF8(text.get());
        }
        PyErr_Clear();
        return result;
    }

    // The exception the module raises for what the function throws; no type when it throws
    // nothing.
    template <typename Throwing>
    static raised translate(Throwing&& throwing)
    {
        try
        {
            throwing();
        }
        catch (...)
        {
            qvt::raise_current_exception();
        }
        return take_exception();
    }

    // The two results a function of two outputs (values and info, poses and info, ...) gives,
    // owned, also when it throws after filling them.
    struct output_pair
    {
        qvt::py_ref first;
        qvt::py_ref second;
    };

    template <typename Call>
    static output_pair call_with_outputs(Call&& call)
    {
        PyObject* first = nullptr;
        PyObject* second = nullptr;
        try
        {
            call(first, second);
        }
        catch (...)
        {
            Py_XDECREF(first);
            Py_XDECREF(second);
            throw;
        }
        return {qvt::py_ref(first), qvt::py_ref(second)};
    }

    static std::string text_of(PyObject* object)
    {
        qvt::py_ref text(PyObject_Repr(object));
        return text ? PyUnicode_AsUTF8(text.get()) : std::string("<no repr>");
    }

    using bindings = std::initializer_list<std::pair<const char*, PyObject*>>;

    // The value of a Python expression, with NumPy as np and the given names bound; a failure
    // fails the test and gives None.
    static qvt::py_ref evaluate(const std::string& expression, bindings names = {})
    {
        qvt::py_ref scope(PyDict_New());
        qvt::py_ref numpy(PyImport_ImportModule("numpy"));
        PyDict_SetItemString(scope.get(), "__builtins__", PyEval_GetBuiltins());
        PyDict_SetItemString(scope.get(), "np", numpy.get());
        for (const auto& [name, object] : names)
            PyDict_SetItemString(scope.get(), name, object);
        qvt::py_ref result(PyRun_String(expression.c_str(), Py_eval_input, scope.get(), scope.get()));
        if (!result)
        {
            ADD_FAILURE() << expression << " raised " << take_exception().message;
            return qvt::py_ref::borrow(Py_None);
        }
        return result;
    }

    // Whether a Python condition holds.
    static bool holds(const std::string& condition, bindings names = {})
    {
        return PyObject_IsTrue(evaluate(condition, names).get()) == 1;
    }

    // Lines the core logger wrote at error level.
    std::vector<std::string> errors() const { return capture.messages_starting_with("error: "); }

    bool logged_error(const std::string& message) const
    {
        const auto all = errors();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    ostrana_testing::log_capture capture;
};
