// The metadata tree: addressing and dictionaries.
#include "binding.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace qvt {
namespace {

// Both characters separate a parameter text, as split_metadata_parameter uses this, but
// store_lookup_path merges only '/', so a backslash in a group text stays part of a name.
bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// The path the store looks up: repeated separators as one, no trailing separator.
std::string store_lookup_path(const std::string& path)
{
    std::string lookup;
    lookup.reserve(path.size());
    // A '/' is dropped when the last kept character is also '/', so "/Format/Metadata//POINT/"
    // becomes "/Format/Metadata/POINT/" here and loses its last '/' in the loop below.
    for (const char c : path)
        if (c != '/' || lookup.empty() || lookup.back() != '/')
            lookup.push_back(c);
    // The size test keeps a lone "/" from being emptied and makes the loop stop on an empty path.
    while (lookup.size() > 1 && lookup.back() == '/')
        lookup.pop_back();
    return lookup;
}

[[noreturn]] void missing_group(const std::string& path)
{
    throw swig_error(runtime_error, "Impossible to retrieve group with path : '" + path + "'");
}

py_ref new_float(double value)
{
    return checked(PyFloat_FromDouble(value));
}

// The dimensions in store order as a new one-dimensional int64 array.
py_ref dimensions_array(const ostrana::data_shape& shape)
{
    const std::vector<std::int64_t>& dims = shape.dimensions();
    npy_intp length = static_cast<npy_intp>(dims.size());
    py_ref array = checked(PyArray_SimpleNew(1, &length, NPY_INT64));
    // A shape without dimensions gives an array of length 0; the copy is skipped because data() of
    // an empty vector may be null.
    if (!dims.empty())
        std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())), dims.data(),
                    dims.size() * sizeof(std::int64_t));
    return array;
}

// The keys every parameter and group dictionary starts with.
py_ref new_entry_dict()
{
    py_ref dict = checked(PyDict_New());
    set_dict_item(dict.get(), "unlocked", new_float(1.0).get());
    return dict;
}

} // namespace

metadata_parameter_path split_metadata_parameter(const std::string& parameter)
{
    // Scans backwards and stops just past the last separator, or at 0 when there is none. For
    // A\B/LABELS it stops at 4, which gives the directory "A/B/" and the name "LABELS".
    std::size_t last = parameter.size();
    while (last > 0 && !is_separator(parameter[last - 1]))
        --last;
    // With a trailing separator, last equals the size; substr accepts that position and returns an
    // empty name.
    metadata_parameter_path path{parameter.substr(0, last), parameter.substr(last)};
    // The name holds no separator by construction, so only the directory needs its backslashes
    // rewritten.
    for (char& c : path.directory)
        if (c == '\\')
            c = '/';
    return path;
}

std::string resolve_metadata_path(ostrana::data_store store, const std::string& group, const std::string& parameter)
{
    // An empty group text or a group ending in '/' leaves doubled separators, such as
    // "/Format/Metadata//SUB/"; they are left in place because the lookup functions merge them.
    std::string path = retrieve_metadata_group(store).name() + "/" + group;
    if (!parameter.empty())
        path += "/" + split_metadata_parameter(parameter).directory;
    return path;
}

ostrana::data_group retrieve_metadata_path_group(ostrana::data_store store, const std::string& path)
{
    const ostrana::data_group root = store.root();
    const std::string lookup = store_lookup_path(path);
    // Tested before the retrieval so that a missing group is reported with the path as the caller
    // gave it, not with the normalized lookup text.
    if (!root.exists_group(lookup))
        missing_group(path);
    return root.retrieve_group(lookup);
}

ostrana::data_group retrieve_or_create_metadata_path_group(ostrana::data_store store, const std::string& path)
{
    ostrana::data_group root = store.root();
    const std::string lookup = store_lookup_path(path);
    ostrana::data_group group = root.exists_group(lookup) ? root.retrieve_group(lookup) : root.create_group(lookup);
    // A store that cannot create the group shows it by an invalid handle, which is turned into the
    // same error as a missing group.
    if (!group)
        missing_group(path);
    return group;
}

ostrana::data_attribute retrieve_metadata_parameter(const ostrana::data_group& group, const std::string& name)
{
    if (group && group.exists_attribute(name))
        return group.retrieve_attribute(name);
    // Must come before the messages below, which ask the group for its name.
    if (!group)
        throw swig_error(runtime_error,
                         fmt::format("The metadata parameter '{}' does not exist: neither does its group", name));
    // The group as the caller names it: its path below the metadata group.
    std::string where = group.name();
    const std::string metadata_prefix = std::string("/") + layout::metadata_group + "/";
    // "/Format/Metadata/POINT" is shown as "POINT". The metadata group itself lacks the final '/'
    // of the prefix, so its name is shown whole.
    if (where.starts_with(metadata_prefix))
        where.erase(0, metadata_prefix.size());
    // The name is empty when the parameter text was empty or ended with a separator; quoting it as
    // a missing parameter would tell the user nothing.
    if (name.empty())
        throw swig_error(runtime_error,
                         fmt::format("No parameter given: name a parameter of the metadata group '{}'", where));
    throw swig_error(runtime_error,
                     fmt::format("The metadata parameter '{}' does not exist in the group '{}'", name, where));
}

py_ref metadata_parameter_dict(const ostrana::data_attribute& attribute)
{
    py_ref info = checked(PyDict_New());
    set_dict_item(info.get(), "values", attribute_to_python(attribute, false, true).get());
    set_dict_item(info.get(), "format", str_from_utf8(layout::format_name_of(attribute.type())).get());
    set_dict_item(info.get(), "dims", dimensions_array(attribute.shape()).get());

    py_ref dict = new_entry_dict();
    // A parameter is a leaf: 0.0 stands where a group has its dictionary of children, just as a
    // group has 0.0 for "info".
    set_dict_item(dict.get(), "children", new_float(0.0).get());
    set_dict_item(dict.get(), "description", str_from_utf8("").get());
    set_dict_item(dict.get(), "info", info.get());
    return dict;
}

py_ref metadata_group_dict(const ostrana::data_group& group)
{
    // Stays alive until the function returns, so the guards of nested calls add up with the depth
    // of the tree.
    recursion_guard guard(" while reading the metadata tree");
    const std::vector<std::string> attributes = group.list_attributes_name();
    const std::vector<std::string> groups = group.list_group_children_name();

    py_ref children = checked(PyDict_New());
    for (const auto& name : attributes)
        set_dict_item(children.get(), name, metadata_parameter_dict(group.retrieve_attribute(name)).get());
    // Has to follow the attribute loop: the later entry wins when a child group and an attribute
    // share a name.
    for (const auto& name : groups)
        set_dict_item(children.get(), name, metadata_group_dict(group.retrieve_group(name)).get());

    py_ref dict = new_entry_dict();
    set_dict_item(dict.get(), "description", str_from_utf8("").get());
    set_dict_item(dict.get(), "info", new_float(0.0).get());
    set_dict_item(dict.get(), "children", children.get());
    return dict;
}

py_ref data_set_metadata_dict(const ostrana::data_set& set)
{
    py_ref dict = checked(PyDict_New());
    for (const auto& name : set.list_attributes_name())
        set_dict_item(dict.get(), name, attribute_to_python(set.retrieve_attribute(name), false, true).get());
    // Written last, so the set's values take the place of an attribute that is itself named
    // "Values".
    set_dict_item(dict.get(), "Values", set_to_python(set, false, true).get());
    return dict;
}

void replace_metadata_parameter(ostrana::data_group group, const std::string& name, const ostrana::data_shape& shape,
                                ostrana::data_type type, const std::function<bool(ostrana::data_attribute&)>& write,
                                const std::string& refusal)
{
    // The store deletes the former attribute before it makes the new one: a copy kept aside in
    // a store of its own puts it back when the new one cannot be made or written.
    std::optional<ostrana::data_store> backup;
    // The backup stays empty when there is no former attribute, and the failure path below relies
    // on that to choose between restoring and deleting.
    if (!name.empty() && group.exists_attribute(name))
    {
        backup.emplace();
        backup->root().copy_attribute(group.retrieve_attribute(name));
    }
    ostrana::data_attribute attribute = group.create_attribute(name, shape, type);
    // The order matters: the handle must be valid before its shape is read, and write is called
    // only once the shape is the one asked for.
    if (attribute && attribute.shape() == shape && write(attribute))
        return;
    // With a former attribute, its copy is put back under the same name. Without one, a new
    // attribute that was made but not filled is deleted, so a failed call leaves no parameter
    // behind.
    if (backup)
        group.copy_attribute(backup->root().retrieve_attribute(name));
    else if (attribute)
        group.delete_attribute(name);
    throw swig_error(runtime_error, refusal);
}

// in_range in metadata_format.cpp calls this just before its static_cast, where a number outside
// the target's range would be undefined behaviour, so the bounds here protect that cast too.
void check_format_range(double value, ostrana::data_type type)
{
    const char* range = nullptr;
    bool inside = true;
    switch (type)
    {
    case ostrana::dt_int16:
        range = "-32768 to 32767";
        // The bounds are open and one beyond the range because fractions are dropped toward zero:
        // 32767.9 becomes 32767 and passes, while 32768.0 fails. NaN fails both comparisons and is
        // therefore refused.
        inside = value > -32769.0 && value < 32768.0;
        break;
    case ostrana::dt_int8:
        range = "-128 to 127";
        // Same rule as for int16: -128.9 passes as -128 and -129.0 is refused.
        inside = value > -129.0 && value < 128.0;
        break;
    case ostrana::dt_float32:
        // NaN and the infinities are kept as they are; a finite number that would become one is not.
        inside = !std::isfinite(value) || rounds_to_finite_float32(value);
        break;
    default: return;
    }
    if (inside)
        return;
    // range is still null for float32, so that case must build its own text and never reach the
    // std::string made from range.
    const std::string rules = type == ostrana::dt_float32
                                  ? "32-bit floats: NaN, the infinities and the numbers " +
                                        single_precision_bounds("the parameter")
                                  : std::string(range);
    throw swig_error(runtime_error, fmt::format("The value {} is outside the range of the format '{}' ({})", value,
                                                layout::format_name_of(type), rules));
}

void check_format_range(PyObject* values, ostrana::data_type values_type, ostrana::data_type type)
{
    if (values_type == ostrana::dt_string || type == ostrana::dt_string)
        return;
    // Every number as a double, whatever the value's own type (bool, int, float, NumPy array).
    py_ref numbers = checked(PyArray_FromAny(values, PyArray_DescrFromType(NPY_DOUBLE), 0, 0,
                                             NPY_ARRAY_CARRAY_RO | NPY_ARRAY_FORCECAST, nullptr));
    auto* array = reinterpret_cast<PyArrayObject*>(numbers.get());
    // The CARRAY flags ask for contiguous, aligned data in C order, so one flat index covers an
    // array of any depth. A single number becomes an array without dimensions whose size is 1, and
    // an empty array passes unchecked.
    const auto* data = static_cast<const double*>(PyArray_DATA(array));
    for (npy_intp i = 0; i < PyArray_SIZE(array); ++i)
        check_format_range(data[i], type);
}

ostrana::data_type data_type_from_format_name(const std::string& name)
{
    const auto& table = layout::format_type_table();
    const auto found = table.find(name);
    // The message spells out the accepted names by hand, so it has to be kept in step with the
    // table.
    if (found == table.end())
        throw swig_error(runtime_error, fmt::format("Unknown metadata format '{}': expected \"Integer\", \"Byte\", "
                                                    "\"Real\" or \"Char\"",
                                                    name));
    return found->second;
}

} // namespace qvt
