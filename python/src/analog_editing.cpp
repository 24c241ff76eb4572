// Analog channels: writing values and editing channels.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtAppendAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, PyObject*, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtAppendAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogDescription(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogDescription(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogGain(PyObject*&, PyObject*&, ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogGain(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogLabel(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogLabel(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogOffset(PyObject*&, PyObject*&, ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogOffset(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogScale(PyObject*&, PyObject*&, ostrana::data_store, int, float)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogScale(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, float)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogUnit(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogUnit(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtRemoveAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtRemoveAnalog(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogValues(ostrana::data_store, int, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogValues(ostrana::data_store, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogsValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogNumber(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogSampleNumberPerFrame(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogResolution(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtClearAnalogs(ostrana::data_store)
{
    qvt::not_available(__func__);
}
