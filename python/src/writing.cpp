// Writing acquisitions to C3D files, and the closing functions kept for scripts.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtWriteAcquisition(ostrana::data_store, std::filesystem::path const&)
{
    qvt::not_available(__func__);
}

void qvtCloseAcquisition(ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtDeleteAcquisition(ostrana::data_store)
{
    qvt::not_available(__func__);
}
