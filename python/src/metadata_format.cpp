// Metadata: changing the format and the dimensions of parameters.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

PyObject* qvtSetMetaDataFormat(ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaDataFormat(ostrana::data_store, std::string const&, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaDataDimensions(ostrana::data_store, std::string const&, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaDataDimensions(ostrana::data_store, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}
