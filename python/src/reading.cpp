// Reading acquisitions: importing a file into a new in-memory store in the module's layout.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

ostrana::data_store qvtReadAcquisition(std::filesystem::path const&)
{
    qvt::not_available(__func__);
}
