// Analog channels: writing values and editing channels.
// Functions not built yet fail with the module's not-available RuntimeError.
#include "binding.h"

void qvtAppendAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, PyObject*, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtAppendAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogDescription(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogDescription(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogGain(PyObject*&, PyObject*&, ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogGain(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogLabel(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogLabel(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogOffset(PyObject*&, PyObject*&, ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogOffset(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogScale(PyObject*&, PyObject*&, ostrana::data_store, int, float)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogScale(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, float)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogUnit(PyObject*&, PyObject*&, ostrana::data_store, int, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogUnit(PyObject*&, PyObject*&, ostrana::data_store, std::string const&, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtRemoveAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

void qvtRemoveAnalog(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogValues(ostrana::data_store, int, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogValues(ostrana::data_store, std::string const&, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogsValues(ostrana::data_store, PyObject*)
{
    qvt::not_available(__func__);
}

void qvtSetAnalogNumber(ostrana::data_store acquisition, int count)
{
    const double current = qvtGetAnalogNumber(acquisition);
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    if (current > count)
        qvt::remove_trailing_channels(analogs, count);
    else
        qvt::append_unnamed_channels(analogs, static_cast<int>(current), count);
}

void qvtSetAnalogSampleNumberPerFrame(ostrana::data_store acquisition, int ratio)
{
    if (ratio < 1)
        throw qvt::swig_error(qvt::runtime_error, "Ratio cannot be lower than 1");
    const ostrana::data_group analogs = qvt::retrieve_analogs_export_group(acquisition);
    if (!analogs.list_set_children_name().empty())
        throw qvt::swig_error(qvt::runtime_error, "Impossible to modify of the number of analog samples per 3D frames "
                                                  "when the acquisition already contains analog channels.");
    qvt::write_or_create_scalar(qvt::retrieve_group_path(acquisition.root(), "Format", "Header"),
                                qvt::layout::analog_samples_per_frame, std::int32_t{ratio});
    // The point frame count is an unsigned 64-bit count: the product is kept whole, not cut
    // to 32 bits.
    const double samples = qvtGetPointFrameNumber(acquisition) * ratio;
    qvt::write_scalar(analogs, qvt::layout::num_samples, qvt::whole_count(samples));
}

void qvtSetAnalogResolution(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtClearAnalogs(ostrana::data_store)
{
    qvt::not_available(__func__);
}
