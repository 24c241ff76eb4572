// Analog channels: reading values, information, rates and counts.
// Functions not built yet fail with the module's not-available RuntimeError.
#include "binding.h"

void qvtGetAnalogs(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetAnalog(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtGetAnalog(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetAnalogsValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

double qvtGetAnalogNumber(ostrana::data_store acquisition)
{
    // A missing group lists no sets.
    return static_cast<double>(
        acquisition.root().retrieve_group(qvt::layout::analogs_export_group).list_set_children_name().size());
}

double qvtGetAnalogFrameNumber(ostrana::data_store acquisition)
{
    return static_cast<double>(qvt::read_scalar<std::uint64_t>(qvt::retrieve_analogs_export_group(acquisition),
                                                                qvt::layout::num_samples));
}

double qvtGetAnalogFrequency(ostrana::data_store acquisition)
{
    return qvt::read_scalar<double>(acquisition.root().retrieve_set(qvt::layout::imported_analogs_set),
                                    qvt::layout::sample_rate);
}

double qvtGetAnalogResolution(ostrana::data_store acquisition)
{
    return qvt::read_scalar<std::int32_t>(acquisition.root().retrieve_group(qvt::layout::analog_metadata_group),
                                          qvt::layout::analog_bits);
}

double qvtGetAnalogSampleNumberPerFrame(ostrana::data_store acquisition)
{
    return qvt::read_scalar<std::int32_t>(acquisition.root().retrieve_group(qvt::layout::header_group),
                                          qvt::layout::analog_samples_per_frame);
}
