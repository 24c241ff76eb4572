// Analysis parameters of the metadata tree.
// Not built yet: every function fails with the module's not-available RuntimeError.
#include "binding.h"

void qvtGetAnalysis(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtAppendAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&, std::string const&, double)
{
    qvt::not_available(__func__);
}

void qvtAppendAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&, std::string const&, double, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtAppendAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&, std::string const&, double, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtRemoveAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtRemoveAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtClearAnalysis(ostrana::data_store)
{
    qvt::not_available(__func__);
}
