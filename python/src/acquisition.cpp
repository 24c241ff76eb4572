// Creating acquisitions: a new in-memory store in the module's layout.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

ostrana::data_store qvtNewAcquisition()
{
    qvt::not_available(__func__);
}

ostrana::data_store qvtNewAcquisition(int)
{
    qvt::not_available(__func__);
}

ostrana::data_store qvtNewAcquisition(int, int)
{
    qvt::not_available(__func__);
}

ostrana::data_store qvtNewAcquisition(int, int, int)
{
    qvt::not_available(__func__);
}

ostrana::data_store qvtNewAcquisition(int, int, int, int)
{
    qvt::not_available(__func__);
}
