// Point channels: reading values, information, rates and counts.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtGetPoints(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetMarkers(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetAngles(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetForces(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetMoments(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetPowers(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetPoint(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtGetPoint(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

float qvtGetPointFrequency(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetPointFrameNumber(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetPointNumber(ostrana::data_store)
{
    qvt::not_available(__func__);
}

std::string qvtGetPointsUnit(ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetPointsValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetMarkersValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetAnglesValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetForcesValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetMomentsValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetPowersValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}
