// Force platforms and their wrenches.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtGetForcePlatforms(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetForcePlatformWrenches(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetForcePlatformWrenches(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetGroundReactionWrenches(ostrana::data_store, double const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetGroundReactionWrenches(ostrana::data_store)
{
    qvt::not_available(__func__);
}
