// Analog channels: reading values, information, rates and counts.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtGetAnalogs(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetAnalog(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtGetAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetAnalogsValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetAnalogNumber(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetAnalogFrameNumber(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetAnalogFrequency(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetAnalogResolution(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetAnalogSampleNumberPerFrame(ostrana::data_store)
{
    qvt::not_available(__func__);
}
