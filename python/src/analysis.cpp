// Analysis parameters of the metadata tree: the "ANALYSIS" parameter group is read; appending,
// removing and clearing keep their interface but are refused.
#include "binding.h"

namespace {

// Used for both the metadata read and the path lookup in qvtGetAnalysis, so both results come from
// the same group.
constexpr const char* analysis_group = "ANALYSIS";

// Throws on every call, so the functions that call it never assign their output pointers or touch
// the acquisition.
[[noreturn]] void not_supported()
{
    throw qvt::swig_error(qvt::runtime_error,
                          "Function not supported yet. If you are actively using this function, please contact support.");
}

// {"units": ANALYSIS:UNITS, "subjects": ANALYSIS:SUBJECTS}; a missing one throws the
// missing-parameter error of retrieve_metadata_parameter.
qvt::py_ref analysis_info_dict(const ostrana::data_group& group)
{
    qvt::py_ref info = qvt::checked(PyDict_New());
    // Each pair is the key in the Python dict and the parameter name in the group, so "units" is
    // filled from UNITS. The first missing parameter ends the loop by exception, and the partly
    // filled dict is released.
    for (const auto& [key, parameter] : {std::pair{"units", "UNITS"}, std::pair{"subjects", "SUBJECTS"}})
    {
        const ostrana::data_attribute attribute = qvt::retrieve_metadata_parameter(group, parameter);
        qvt::set_dict_item(info.get(), key, qvt::attribute_to_python(attribute, false, true).get());
    }
    return info;
}

} // namespace

void qvtGetAnalysis(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    // The returned object goes into a py_ref at once, so it is released if resolving the path or
    // reading UNITS or SUBJECTS throws. The outputs are assigned only after everything has
    // succeeded.
    qvt::py_ref metadata(qvtGetMetaData(acquisition, analysis_group, std::string()));
    const std::string path = qvt::resolve_metadata_path(acquisition, analysis_group, std::string());
    qvt::py_ref information = analysis_info_dict(qvt::retrieve_metadata_path_group(acquisition, path));
    values = metadata.release();
    info = information.release();
}

// This and the two longer overloads differ only in their optional trailing texts, and each refuses
// whatever it is given.
void qvtAppendAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&,
                                std::string const&, double)
{
    not_supported();
}

void qvtAppendAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&,
                                std::string const&, double, std::string const&)
{
    not_supported();
}

void qvtAppendAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&,
                                std::string const&, double, std::string const&, std::string const&)
{
    not_supported();
}

// Removal by index is refused before the index is looked at, so no value counts as out of range.
void qvtRemoveAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    not_supported();
}

void qvtRemoveAnalysisParameter(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    not_supported();
}

// Throws rather than returning quietly, so a caller cannot take the group for cleared.
void qvtClearAnalysis(ostrana::data_store)
{
    not_supported();
}
