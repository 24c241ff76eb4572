// Warnings a call meets, from the log to Python's warnings module.
#include "binding.h"

#include <fmt/format.h>

namespace qvt {
namespace {

// Lines kept per call; a file that yields more is reported by a count.
constexpr std::size_t kept_lines = 100;

// Only the thread holding the interpreter's lock reads or changes it.
bool collecting = false;

const std::shared_ptr<pembrix::log_sink_collector_threaded>& collector()
{
    static const auto sink =
        std::make_shared<pembrix::log_sink_collector_threaded>(pembrix::log_level::warning, kept_lines);
    return sink;
}

pembrix::log_sink_collector_threaded::collected stop_collecting() noexcept
{
    collecting = false;
    try
    {
        return collector()->stop();
    }
    catch (...)
    {
        return {};
    }
}

// false with the exception set when a warning became one.
bool warn(const std::string& text) noexcept
{
    try
    {
        const py_ref message = str_of_message(text);
        return PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "%U", message.get()) == 0;
    }
    catch (...)
    {
        if (!PyErr_Occurred())
            PyErr_NoMemory();
        return false;
    }
}

bool warn_all(const pembrix::log_sink_collector_threaded::collected& lines) noexcept
{
    for (const std::string& text : lines.texts)
        if (!warn(text))
            return false;
    if (lines.dropped == 0)
        return true;
    try
    {
        return warn(fmt::format("{} more warnings of this call went to the log file only", lines.dropped));
    }
    catch (...)
    {
        PyErr_NoMemory();
        return false;
    }
}

// The pending exception, taken out of the interpreter (null when none).
PyObject* take_exception() noexcept
{
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GetRaisedException();
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback)
        PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return value;
#endif
}

// Sets the exception again (the reference is handed over).
void restore_exception(PyObject* exception) noexcept
{
    if (!exception)
        return;
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exception);
#else
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(exception));
    Py_INCREF(type);
    PyErr_Restore(type, exception, PyException_GetTraceback(exception));
#endif
}

} // namespace

std::shared_ptr<pembrix::log_sink> call_warnings_sink()
{
    return collector();
}

void begin_call_warnings() noexcept
{
    try
    {
        collector()->start();
        collecting = true;
    }
    catch (...)
    {
        collecting = false;
    }
}

bool issue_call_warnings() noexcept
{
    if (!collecting)
        return true;
    return warn_all(stop_collecting());
}

void issue_call_warnings_on_failure() noexcept
{
    if (!collecting)
        return;
    const auto lines = stop_collecting();
    if (lines.texts.empty() && lines.dropped == 0)
        return;
    PyObject* failure = take_exception();
    if (warn_all(lines))
    {
        restore_exception(failure);
        return;
    }
    PyObject* raised = take_exception();
    if (!raised)
    {
        restore_exception(failure);
        return;
    }
    if (failure)
        PyException_SetContext(raised, failure); // takes the reference
    restore_exception(raised);
}

} // namespace qvt
