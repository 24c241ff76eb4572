// Metadata: reading the parameter tree as dictionaries.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

PyObject* qvtGetMetaData(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetMetaData(ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetMetaData(ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtFindMetaData(ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtFindMetaData(ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtMetaDataInfo(std::string const&, PyObject*, int)
{
    qvt::not_available(__func__);
}

PyObject* qvtMetaDataInfo(std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

PyObject* metadata_from_data_set(ostrana::data_set const)
{
    qvt::not_available(__func__);
}
