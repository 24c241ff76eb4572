// Force platforms and their wrenches. Each getter rebuilds the platforms first, then reads them;
// a platform the rebuild skipped, or whose group or wrench set is missing, is None in the result.
// A platform's channels are those its CHANNEL entries name, found as the rebuild finds them.
#include "binding.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace {

constexpr double default_threshold = 10.0;

// Element index (flat, C order) of a new object array = value, through the array's item setter.
void set_item(PyObject* array, npy_intp index, PyObject* value)
{
    auto* items = reinterpret_cast<PyArrayObject*>(array);
    if (PyArray_SETITEM(items, PyArray_BYTES(items) + index * PyArray_ITEMSIZE(items), value) < 0)
        throw qvt::python_error_set();
}

qvt::py_ref new_object_array(std::initializer_list<npy_intp> shape)
{
    std::vector<npy_intp> dims(shape);
    qvt::py_ref array(qvt::checked(PyArray_SimpleNew(static_cast<int>(dims.size()), dims.data(), NPY_OBJECT)));
    // Every element is set, so that none is left as a null pointer.
    const npy_intp size = PyArray_SIZE(reinterpret_cast<PyArrayObject*>(array.get()));
    for (npy_intp i = 0; i < size; ++i)
        set_item(array.get(), i, Py_None);
    return array;
}

qvt::py_ref float64_array(std::initializer_list<npy_intp> shape)
{
    std::vector<npy_intp> dims(shape);
    return qvt::checked(PyArray_SimpleNew(static_cast<int>(dims.size()), dims.data(), NPY_FLOAT64));
}

double* float64_data(const qvt::py_ref& array)
{
    return static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())));
}

// Each platform's channels as its CHANNEL entries name them, or nullopt for a platform the rebuild
// skips: one whose metadata is incomplete (the rebuild warns) or one an entry of which names a
// channel the acquisition does not have (warned here).
using platform_channel_sets = std::vector<std::optional<std::vector<ostrana::data_set>>>;

platform_channel_sets platforms_channels(const qvt::force_platform_metadata& metadata,
                                         const qvt::platform_channel_finder& finder)
{
    platform_channel_sets platforms(static_cast<std::size_t>(metadata.count));
    for (std::int32_t p = 0; p < metadata.count; ++p)
    {
        if (metadata.problem(p))
            continue;
        qvt::platform_channels channels = metadata.channels_of(p, finder);
        if (channels.missing)
            qvt::module_logger()->warn("{}: the force platform is skipped", *channels.missing);
        else
            platforms[static_cast<std::size_t>(p)] = std::move(channels.sets);
    }
    return platforms;
}

// A dictionary of a platform's channels keyed by set name, in ascending name order (a channel two
// entries name is one entry), each made by value(channel).
template <typename Value>
qvt::py_ref channel_dict(const std::vector<ostrana::data_set>& channels, Value value)
{
    std::map<std::string, const ostrana::data_set*> by_name;
    for (const ostrana::data_set& channel : channels)
        by_name.emplace(qvt::channel_name(channel), &channel);
    qvt::py_ref dict(qvt::checked(PyDict_New()));
    for (const auto& [name, channel] : by_name)
    {
        qvt::py_ref entry = value(*channel);
        qvt::set_dict_item(dict.get(), name, entry.get());
    }
    return dict;
}

qvt::py_ref force_platforms_array(const qvt::force_platform_metadata& metadata, const platform_channel_sets& channels)
{
    const std::int32_t count = metadata.count;
    qvt::py_ref platforms = new_object_array({count});
    for (std::int32_t p = 0; p < count; ++p)
    {
        const auto& sets = channels[static_cast<std::size_t>(p)];
        if (!sets)
            continue;
        qvt::py_ref values = channel_dict(
            *sets, [](const ostrana::data_set& channel) { return qvt::set_to_python(channel, false, true); });
        qvt::py_ref corners = float64_array({3, 4});
        for (std::int64_t b = 0; b < 12; ++b)
            float64_data(corners)[b] = metadata.corners.at(b, p);
        qvt::py_ref origin = float64_array({3});
        for (std::int64_t b = 0; b < 3; ++b)
            float64_data(origin)[b] = metadata.origins.at(b, p);
        qvt::py_ref type(qvt::checked(PyFloat_FromDouble(metadata.types.at(0, p))));
        qvt::py_ref platform(qvt::checked(PyDict_New()));
        qvt::set_dict_item(platform.get(), "channels", values.get());
        qvt::set_dict_item(platform.get(), "corners", corners.get());
        qvt::set_dict_item(platform.get(), "origin", origin.get());
        qvt::set_dict_item(platform.get(), "type", type.get());
        set_item(platforms.get(), p, platform.get());
    }
    return platforms;
}

qvt::py_ref force_platforms_info_array(const qvt::force_platform_metadata& metadata,
                                       const platform_channel_sets& channels, const ostrana::data_group& root)
{
    const std::int32_t count = metadata.count;
    qvt::py_ref info = new_object_array({count, 1});
    const npy_intp m = metadata.channels.block();
    for (std::int32_t p = 0; p < count; ++p)
    {
        const auto& sets = channels[static_cast<std::size_t>(p)];
        if (!sets)
            continue;
        qvt::py_ref units = channel_dict(*sets, [](const ostrana::data_set& channel) {
            return qvt::str_from_utf8(qvt::read_scalar<std::string>(channel, qvt::layout::unit));
        });
        qvt::py_ref calibration = float64_array({m, m});
        for (npy_intp i = 0; i < m * m; ++i)
            float64_data(calibration)[i] = i % (m + 1) == 0 ? 1.0 : 0.0;
        const ostrana::data_group analog = root.retrieve_group(qvt::layout::analog_metadata_group);
        const ostrana::data_attribute rate = qvt::retrieve_metadata_parameter(analog, "RATE");
        qvt::py_ref frequency = qvt::attribute_to_python(rate, false, true);
        qvt::py_ref platform(qvt::checked(PyDict_New()));
        qvt::set_dict_item(platform.get(), "units", units.get());
        qvt::set_dict_item(platform.get(), "frequency", frequency.get());
        qvt::set_dict_item(platform.get(), "cal_matrix", calibration.get());
        set_item(info.get(), p, platform.get());
    }
    return info;
}

// Rows first to first + 2 of a (9, 1, N) wrench set as an (N, 3) array, in the set's element type.
qvt::py_ref wrench_rows(const ostrana::data_set& wrench, std::uint64_t first, std::uint64_t samples)
{
    const std::array<std::uint64_t, 6> region = {first, 0, 0, 3, 1, samples};
    qvt::py_ref rows = qvt::selection_to_python(wrench.select(region.data(), region.size(), false), true, false);
    // (N, 1, 3) whatever N, never squeezed to fewer dimensions when N is 1.
    npy_intp dims[2] = {static_cast<npy_intp>(samples), 3};
    PyArray_Dims shape = {dims, 2};
    return qvt::checked(PyArray_Newshape(reinterpret_cast<PyArrayObject*>(rows.get()), &shape, NPY_CORDER));
}

// The platforms the rebuild skipped are None, whatever group an earlier rebuild left.
qvt::py_ref wrench_array(const platform_channel_sets& channels, const ostrana::data_group& root, const char* set_name)
{
    const auto count = static_cast<std::int32_t>(channels.size());
    qvt::py_ref wrenches = new_object_array({count});
    for (std::int32_t n = 1; n <= count; ++n)
    {
        if (!channels[static_cast<std::size_t>(n - 1)])
            continue;
        const std::string path = fmt::format("{}/{}{}/{}", qvt::layout::force_plates_group,
                                             qvt::layout::force_plate_prefix, n, set_name);
        if (!root.exists_set(path))
            continue;
        const ostrana::data_set wrench = root.retrieve_set(path);
        const std::vector<std::int64_t> dims = wrench.shape(true).dimensions();
        if (dims.size() != 3 || dims[0] < 9 || dims[1] != 1 || dims[2] < 0)
            continue;
        const auto samples = static_cast<std::uint64_t>(dims[2]);
        qvt::py_ref platform(qvt::checked(PyDict_New()));
        for (const auto& [key, first] : {std::pair{"F", 0u}, std::pair{"M", 3u}, std::pair{"P", 6u}})
            qvt::set_dict_item(platform.get(), key, wrench_rows(wrench, first, samples).get());
        set_item(wrenches.get(), n - 1, platform.get());
    }
    return wrenches;
}

// The platforms rebuilt and each one's channels, the metadata and the channels read once for both.
struct rebuilt_platforms
{
    qvt::force_platform_metadata metadata;
    platform_channel_sets channels;
};

rebuilt_platforms rebuild_platforms(const ostrana::data_group& root, const ostrana::data_group& analogs,
                                    double threshold, bool wrenches_needed)
{
    rebuilt_platforms rebuilt{qvt::read_force_platform_metadata(root), {}};
    if (wrenches_needed)
        qvt::require_force_platform_plugins(rebuilt.metadata);
    const qvt::platform_channel_finder finder(analogs);
    qvt::compute_force_platform_wrenches(root, threshold, rebuilt.metadata, finder);
    rebuilt.channels = platforms_channels(rebuilt.metadata, finder);
    return rebuilt;
}

PyObject* platform_wrenches(ostrana::data_store acquisition, double threshold, const char* set_name)
{
    const ostrana::data_group root = acquisition.root();
    const rebuilt_platforms rebuilt = rebuild_platforms(root, qvt::analogs_export_group_if_any(root), threshold, true);
    return wrench_array(rebuilt.channels, root, set_name).release();
}

} // namespace

void qvtGetForcePlatforms(PyObject*& platforms, PyObject*& info, ostrana::data_store acquisition)
{
    const ostrana::data_group root = acquisition.root();
    const rebuilt_platforms rebuilt =
        rebuild_platforms(root, qvt::retrieve_analogs_export_group(acquisition), default_threshold, false);
    qvt::py_ref platforms_array = force_platforms_array(rebuilt.metadata, rebuilt.channels);
    qvt::py_ref info_array = force_platforms_info_array(rebuilt.metadata, rebuilt.channels, root);
    platforms = platforms_array.release();
    info = info_array.release();
}

PyObject* qvtGetForcePlatformWrenches(ostrana::data_store acquisition, int inglobalframe)
{
    if (inglobalframe == 0)
        throw qvt::swig_error(qvt::runtime_error,
                              "The option to retrieve wrenches in local frame is not yet supported in this version. "
                              "If you expected this feature for your current uses, please contact Zandok for further "
                              "discussion.");
    if (inglobalframe != 1)
        throw qvt::swig_error(qvt::runtime_error,
                              "Only an integer with value of 0 and 1 is admissible for inglobalframe argument.");
    return platform_wrenches(std::move(acquisition), default_threshold, qvt::layout::wrench_hardware_origin);
}

PyObject* qvtGetForcePlatformWrenches(ostrana::data_store acquisition)
{
    return qvtGetForcePlatformWrenches(std::move(acquisition), 1);
}

PyObject* qvtGetGroundReactionWrenches(ostrana::data_store acquisition, double const& threshold)
{
    // No vertical force compares with NaN: refused rather than taken as no threshold.
    if (std::isnan(threshold))
        throw qvt::swig_error(qvt::value_error, "The vertical force threshold must be a number of newtons, not NaN");
    return platform_wrenches(std::move(acquisition), threshold, qvt::layout::wrench_point_of_application);
}

PyObject* qvtGetGroundReactionWrenches(ostrana::data_store acquisition)
{
    return qvtGetGroundReactionWrenches(std::move(acquisition), default_threshold);
}
