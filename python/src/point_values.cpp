// Point channels: writing values from NumPy matrices.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtSetPointValues(ostrana::data_store, int, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetPointValues(ostrana::data_store, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetPointsValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetMarkersValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnglesValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetForcesValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetMomentsValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetPowersValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}
