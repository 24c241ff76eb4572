// Rotations: the segment poses ("T_SCS", one 4 x 4 matrix per sample) that reading an
// acquisition puts under "Format/Data/Skeleton/Segments", one group per segment.
#include "binding.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qvt::py_ref;

// The unit text is fixed here rather than read from a pose set, so both entry points report the
// same one.
constexpr const char* pose_units = "mm";

// {"frequency": the first set's "SampleRate", "units": "mm"}; empty without a set.
py_ref rotations_info_dict(const std::vector<ostrana::data_set>& sets)
{
    // Without sets the dictionary stays empty: neither key appears, so a caller has to expect
    // "units" to be missing as well.
    py_ref info = qvt::checked(PyDict_New());
    if (sets.empty())
        return info;
    // Only the first set supplies the rate; the rates of the other sets are not compared with it.
    qvt::add_attribute_to_dict(info.get(), "frequency", sets.front(), qvt::layout::sample_rate);
    qvt::set_dict_item(info.get(), "units", qvt::str_from_utf8(pose_units).get());
    return info;
}

// A segment group without its pose set.
[[noreturn]] void missing_pose(const std::string& path)
{
    throw qvt::swig_error(qvt::runtime_error, "Impossible to retrieve group with path : '" + path + "'");
}

} // namespace

void qvtGetRotations(PyObject*& values, PyObject*& info, ostrana::data_store acquisition)
{
    const ostrana::data_group segments = qvt::retrieve_segments_group(acquisition);
    // Both results are built in local owners and handed over at the end, so an exception midway
    // drops the partial dictionary and leaves values and info as they were.
    py_ref poses = qvt::checked(PyDict_New());
    std::vector<ostrana::data_set> sets;
    for (const auto& name : segments.list_group_children_name())
    {
        const std::string path = name + "/" + qvt::layout::pose_set;
        // One segment without its pose set fails the whole call, even when the poses of earlier
        // segments are already converted.
        if (!segments.exists_set(path))
            missing_pose(path);
        ostrana::data_set set = segments.retrieve_set(path);
        // The conversion comes before the move below, which gives the handle away to the list that
        // the information is read from.
        qvt::set_dict_item(poses.get(), name, qvt::set_to_python(set, false, true).get());
        sets.push_back(std::move(set));
    }
    py_ref information = rotations_info_dict(sets);
    values = poses.release();
    info = information.release();
}

void qvtGetRotation(PyObject*& values, PyObject*& info, ostrana::data_store acquisition, std::string const& label)
{
    const ostrana::data_group segments = qvt::retrieve_segments_group(acquisition);
    const std::vector<std::string> names = segments.list_group_children_name();
    // The label must equal the name of a direct child group, so an unknown label gets its own
    // message and missing_pose is left for a segment that exists without a pose.
    if (std::find(names.begin(), names.end(), label) == names.end())
        throw qvt::swig_error(qvt::runtime_error, "Unable to rotation with given label :  '" + label + "'");
    const std::string path = label + "/" + qvt::layout::pose_set;
    if (!segments.exists_set(path))
        missing_pose(path);
    // A list of one lets rotations_info_dict serve both entry points; as it is never empty here,
    // the units are filled in.
    const std::vector<ostrana::data_set> sets{segments.retrieve_set(path)};
    py_ref pose = qvt::set_to_python(sets.front(), false, true);
    py_ref information = rotations_info_dict(sets);
    values = pose.release();
    info = information.release();
}
