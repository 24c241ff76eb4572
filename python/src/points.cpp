// Point channels: reading values, information, rates and counts.
// Functions not built yet fail with the module's not-available RuntimeError.
#include "binding.h"

#include <fmt/format.h>

namespace {

// The point rate and frame count: the imported point set when there is one, else the angles
// group (every point group of a new acquisition has the same values).
template <typename T>
T read_from_point_source(ostrana::data_store acquisition, const char* attribute)
{
    ostrana::data_group root = acquisition.root();
    if (root.exists_set(qvt::layout::imported_points_set))
        return qvt::read_scalar<T>(root.retrieve_set(qvt::layout::imported_points_set), attribute);
    return qvt::read_scalar<T>(root.retrieve_group(fmt::format("{}/{}", qvt::layout::data_group, qvt::layout::angles)),
                               attribute);
}

} // namespace

void qvtGetPoints(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetMarkers(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetAngles(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetForces(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetMoments(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetPowers(PyObject*&, PyObject*&, ostrana::data_store)
{
    qvt::not_available(__func__);
}

void qvtGetPoint(PyObject*&, PyObject*&, ostrana::data_store, int)
{
    qvt::not_available(__func__);
}

void qvtGetPoint(PyObject*&, PyObject*&, ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

float qvtGetPointFrequency(ostrana::data_store acquisition)
{
    return static_cast<float>(read_from_point_source<double>(acquisition, qvt::layout::sample_rate));
}

double qvtGetPointFrameNumber(ostrana::data_store acquisition)
{
    return static_cast<double>(read_from_point_source<std::uint64_t>(acquisition, qvt::layout::num_samples));
}

double qvtGetPointNumber(ostrana::data_store acquisition)
{
    const ostrana::data_group data = qvt::retrieve_data_group(acquisition);
    std::size_t count = 0;
    for (const auto& name : qvt::layout::point_group_names())
        count += data.retrieve_group(name).list_set_children_name().size();
    return static_cast<double>(count);
}

std::string qvtGetPointsUnit(ostrana::data_store, std::string const&)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetPointsValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetMarkersValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetAnglesValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetForcesValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetMomentsValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}

PyObject* qvtGetPowersValues(ostrana::data_store)
{
    qvt::not_available(__func__);
}
