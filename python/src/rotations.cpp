// Rotations: the segment poses found when reading an acquisition.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtGetRotations(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetRotation(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}
