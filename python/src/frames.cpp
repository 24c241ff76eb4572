// Frames, frequencies and the interpolation gap.
// Functions not built yet fail with the module's not-available RuntimeError.
#include "binding.h"

#include <fmt/format.h>

namespace {

// The frame convention's group: first and last frames come from the markers.
const std::string markers_group = fmt::format("{}/{}", qvt::layout::data_group, qvt::layout::markers);

} // namespace

double qvtGetFirstFrame(ostrana::data_store acquisition)
{
    const ostrana::data_group markers = acquisition.root().retrieve_group(markers_group);
    const auto rate = qvt::read_scalar<float>(markers, qvt::layout::sample_rate);
    const auto start = qvt::read_scalar<float>(markers, qvt::layout::start_time);
    return static_cast<double>(rate * start);
}

double qvtGetLastFrame(ostrana::data_store acquisition)
{
    const ostrana::data_group markers = acquisition.root().retrieve_group(markers_group);
    const auto frames = static_cast<float>(qvt::read_scalar<std::uint64_t>(markers, qvt::layout::num_samples));
    const auto rate = qvt::read_scalar<float>(markers, qvt::layout::sample_rate);
    const auto start = qvt::read_scalar<float>(markers, qvt::layout::start_time);
    return static_cast<double>(rate * start + frames - 1.0f);
}

double qvtGetMaxInterpolationGap(ostrana::data_store acquisition)
{
    return qvt::read_scalar<std::int32_t>(acquisition.root().retrieve_group(qvt::layout::header_group),
                                          qvt::layout::max_interpolation_gap);
}

void qvtSetMaxInterpolationGap(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetFrameNumber(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetFrameNumber(ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}

void qvtSetFrequency(ostrana::data_store, double)
{
    qvt::not_available(__func__);
}

void qvtSetFirstFrame(ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtSetFirstFrame(ostrana::data_store, int, int)
{
    qvt::not_available(__func__);
}
