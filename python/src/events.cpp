// Events: reading, appending and editing the event sets.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtGetEvents(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetEventNumber(ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetEventsValues(PyObject*&, PyObject*&, PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtAppendEvent(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, double const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtAppendEvent(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, double const&, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtAppendEvent(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, double const&, std::string const&, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtAppendEvent(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, double const&, std::string const&, std::string const&, std::string const&, int)
{
    qvt::not_available(__func__);
}

void qvtClearEvents(ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtSetEventDescription(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetEventId(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, int)
{
    qvt::not_available(__func__);
}

void qvtSetEventLabel(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetEventSubject(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetEventTime(PyObject*&, PyObject*&, ostrana::data_store, int, float)
{
    qvt::not_available(__func__);
}
