// Point channels: adding, removing, renaming and describing them.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtAppendPoint(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtClearPoints(ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtRemovePoint(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtRemovePoint(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetPointNumber(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetPointsUnit(ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetPointType(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetPointType(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetPointLabel(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetPointLabel(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetPointDescription(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetPointDescription(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}
