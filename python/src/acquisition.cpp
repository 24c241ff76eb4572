// Creating acquisitions: a new in-memory store in the module's layout, with the requested
// numbers of points, frames, analog channels and analog samples per frame (omitted trailing
// arguments: 0, 0, 0 and 1).
#include "binding.h"

ostrana::data_store qvtNewAcquisition()
{
    return qvtNewAcquisition(0, 0, 0, 1);
}

ostrana::data_store qvtNewAcquisition(int points)
{
    return qvtNewAcquisition(points, 0, 0, 1);
}

ostrana::data_store qvtNewAcquisition(int points, int frames)
{
    return qvtNewAcquisition(points, frames, 0, 1);
}

ostrana::data_store qvtNewAcquisition(int points, int frames, int analogs)
{
    return qvtNewAcquisition(points, frames, analogs, 1);
}

ostrana::data_store qvtNewAcquisition(int points, int frames, int analogs, int samples_per_frame)
{
    ostrana::data_store acquisition;
    qvt::layout::create_acquisition_layout(acquisition);
    qvt::resize_point_channels(acquisition, frames);
    qvtSetAnalogSampleNumberPerFrame(acquisition, samples_per_frame);
    // Both are at least 0 and 1 here: their product fits in 64 bits.
    qvt::set_analogs_export_samples(acquisition, static_cast<std::uint64_t>(frames) *
                                                     static_cast<std::uint64_t>(samples_per_frame));
    qvt::set_point_count(acquisition, points);
    qvtSetAnalogNumber(acquisition, analogs);
    return acquisition;
}
