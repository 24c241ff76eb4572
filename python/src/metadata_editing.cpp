// Metadata: adding, changing and removing parameters.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

PyObject* qvtAppendMetaData(ostrana::data_store, std::string const&, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaData(ostrana::data_store, std::string const&, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaDataValue(ostrana::data_store, std::string const&, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaDataValue(ostrana::data_store, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

PyObject* qvtRemoveMetaData(ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtRemoveMetaData(ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtClearMetaData(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaDataDescription(ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtSetMetaDataDescription(ostrana::data_store, std::string const&, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}
