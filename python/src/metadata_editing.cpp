// Metadata: adding, changing and removing parameters and parameter groups.
#include "binding.h"

#include <fmt/format.h>

namespace {

constexpr const char* shape_refusal =
    "Impossible to write value(s) with a shape different than the one stored in the data attribute";

// The value of a key of the info dictionary (borrowed); anything but a dict has no such key.
PyObject* info_item(PyObject* info, const char* key)
{
    PyObject* item = nullptr;
    if (PyDict_Check(info))
    {
        qvt::py_ref name = qvt::str_from_utf8(key);
        item = PyDict_GetItemWithError(info, name.get());
    }
    if (!item)
    {
        if (PyErr_Occurred())
            throw qvt::python_error_set();
        throw qvt::swig_error(qvt::runtime_error, fmt::format("Given struct has no field \"{}\"", key));
    }
    return item;
}

// The info dictionary's format: one of the four format names.
std::string info_format(PyObject* info)
{
    PyObject* format = info_item(info, "format");
    if (!PyUnicode_Check(format))
        throw qvt::swig_error(qvt::runtime_error, "Given struct field \"format\" needs to have a string value");
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(format, &size);
    // A text UTF-8 cannot encode names no format.
    if (!text && !PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
        throw qvt::python_error_set();
    PyErr_Clear();
    const std::string name = text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
    if (!text || !qvt::layout::format_type_table().contains(name))
        throw qvt::swig_error(qvt::runtime_error, "Given struct field \"format\" needs to correspond to a real type "
                                                  "{\"Integer\", \"Char\", \"Real\", \"Byte\"}");
    return name;
}

// The values of an info dictionary: nested lists of str, float and int, or a NumPy array. Bytes
// and other Python objects are refused naming their type; what python_element_type refuses
// (None, dicts, mixed or empty lists) is left to it.
void check_info_values(PyObject* values)
{
    qvt::recursion_guard guard(" while checking the values of a metadata parameter");
    if (PyList_Check(values))
    {
        // Held: a check may run Python code that edits the list.
        qvt::py_ref held = qvt::py_ref::borrow(values);
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values); ++i)
            check_info_values(qvt::py_ref::borrow(PyList_GET_ITEM(values, i)).get());
        return;
    }
    if (PyArray_Check(values))
    {
        if (PyArray_TYPE(reinterpret_cast<PyArrayObject*>(values)) == NPY_STRING)
            throw qvt::swig_error(qvt::type_error, "Unsupported data type: 'bytes'");
        return;
    }
    if (PyUnicode_Check(values) || PyFloat_Check(values) || PyLong_Check(values) || PyDict_Check(values) ||
        values == Py_None)
        return;
    qvt::unsupported_type_error(values);
}

// The store converts numbers to numbers, but never texts to numbers or back: such a write would
// leave the parameter without its values, so it is refused before anything changes.
void check_convertible(ostrana::data_type values, ostrana::data_type parameter)
{
    if ((values == ostrana::dt_string) == (parameter == ostrana::dt_string))
        return;
    throw qvt::swig_error(qvt::runtime_error,
                          fmt::format("Impossible to write {} into a parameter of format '{}'",
                                      values == ostrana::dt_string ? "texts" : "numbers",
                                      qvt::layout::format_name_of(parameter)));
}

// The values of a parameter and the element type of its format, checked before anything
// changes: of a kind the format takes, each number within its range.
struct parameter_values
{
    PyObject* values;
    ostrana::data_type type;
    ostrana::data_type values_type;
    ostrana::data_shape shape;
};

parameter_values checked_parameter_values(const std::string& format, PyObject* values)
{
    const ostrana::data_type type = qvt::data_type_from_format_name(format);
    const ostrana::data_type values_type = qvt::python_element_type(values);
    ostrana::data_shape shape = qvt::python_shape(values);
    check_convertible(values_type, type);
    qvt::check_format_range(values, values_type, type);
    qvt::check_storable_texts(values, values_type);
    return {values, type, values_type, std::move(shape)};
}

// Makes (or remakes) the parameter with the format's element type and the values' shape.
void write_metadata_parameter(ostrana::data_group group, const std::string& name, const parameter_values& checked)
{
    qvt::replace_metadata_parameter(
        std::move(group), name, checked.shape, checked.type,
        [&](ostrana::data_attribute& attribute) {
            qvt::write_python_value(attribute, checked.values_type, checked.values);
            return true;
        },
        shape_refusal);
}

bool is_metadata_group(const ostrana::data_group& target, ostrana::data_store& acquisition)
{
    return target.name() == qvt::retrieve_metadata_group(acquisition).name();
}

// A parameter text whose name part is empty ("", "/", "SUB/") names no parameter: refused before
// any group on its path is made or anything removed.
void check_parameter_name(const std::string& parameter)
{
    if (qvt::split_metadata_parameter(parameter).name.empty())
        throw qvt::swig_error(qvt::value_error,
                              fmt::format("Invalid metadata parameter name : '{}', it names no parameter (it is empty "
                                          "or ends with a separator)",
                                          parameter));
}

// A removal whose group text names no group ("", "/") would reach the metadata group itself:
// removing it would leave the acquisition without one, and unwritable.
void check_removal_group(const ostrana::data_group& target, ostrana::data_store& acquisition, const std::string& group)
{
    if (group.find_first_not_of("/\\") == std::string::npos || is_metadata_group(target, acquisition))
        throw qvt::swig_error(qvt::value_error,
                              fmt::format("Invalid metadata group name : '{}', it names no group of the metadata",
                                          group));
}

// A parameter straight under "Format/Metadata" belongs to no group: an export would leave it out.
void check_group(const ostrana::data_group& target, ostrana::data_store& acquisition, const std::string& group,
                 const std::string& parameter)
{
    if (is_metadata_group(target, acquisition))
        throw qvt::swig_error(qvt::runtime_error,
                              fmt::format("Impossible to append the metadata parameter '{}': a parameter needs a "
                                          "group, and the group name '{}' names none",
                                          parameter, group));
}

} // namespace

PyObject* qvtAppendMetaData(ostrana::data_store acquisition, std::string const& group, std::string const& parameter,
                            PyObject* info)
{
    check_parameter_name(parameter);
    const std::string format = info_format(info);
    // Held: resolving the path or checking the values may run Python code that changes the dict.
    qvt::py_ref values = qvt::py_ref::borrow(info_item(info, "values"));
    check_info_values(values.get());
    const std::string path = qvt::resolve_metadata_path(acquisition, group, parameter);
    const std::string name = qvt::split_metadata_parameter(parameter).name;
    qvt::check_metadata_name_case(acquisition, path, name);
    const parameter_values checked = checked_parameter_values(format, values.get());
    ostrana::data_group target = qvt::retrieve_or_create_metadata_path_group(acquisition, path);
    check_group(target, acquisition, group, parameter);
    write_metadata_parameter(std::move(target), name, checked);
    qvt::warn_of_remade_parameter(acquisition, path, name);
    return qvtGetMetaData(std::move(acquisition));
}

PyObject* qvtSetMetaData(ostrana::data_store acquisition, std::string const& group, std::string const& parameter,
                         PyObject* info)
{
    check_parameter_name(parameter);
    const std::string path = qvt::resolve_metadata_path(acquisition, group, parameter);
    // Before the groups of the path are made.
    qvt::check_metadata_name_case(acquisition, path, qvt::split_metadata_parameter(parameter).name);
    const ostrana::data_group target = qvt::retrieve_or_create_metadata_path_group(acquisition, path);
    if (!target.exists_attribute(qvt::split_metadata_parameter(parameter).name))
        throw qvt::swig_error(qvt::runtime_error, "Unable to set metadata : it doesn't exists in given acquisition");
    return qvtAppendMetaData(std::move(acquisition), group, parameter, info);
}

PyObject* qvtSetMetaDataValue(ostrana::data_store acquisition, std::string const& group, std::string const& parameter,
                              PyObject* values)
{
    const std::string path = qvt::resolve_metadata_path(acquisition, group, parameter);
    const ostrana::data_group target = qvt::retrieve_metadata_path_group(acquisition, path);
    const ostrana::data_type values_type = qvt::python_element_type(values);
    const std::string name = qvt::split_metadata_parameter(parameter).name;
    const ostrana::data_attribute attribute = qvt::retrieve_metadata_parameter(target, name);
    if (attribute.shape() != qvt::python_shape(values))
        throw qvt::swig_error(qvt::runtime_error, shape_refusal);
    check_convertible(values_type, attribute.type());
    qvt::check_format_range(values, values_type, attribute.type());
    qvt::check_storable_texts(values, values_type);
    qvt::write_python_value(attribute, values_type, values);
    qvt::warn_of_remade_parameter(acquisition, path, name);
    return qvtGetMetaData(std::move(acquisition));
}

PyObject* qvtSetMetaDataValue(ostrana::data_store acquisition, std::string const& group, PyObject* values)
{
    return qvtSetMetaDataValue(std::move(acquisition), group, std::string(), values);
}

PyObject* qvtRemoveMetaData(ostrana::data_store acquisition, std::string const& group)
{
    const std::string path = qvt::resolve_metadata_path(acquisition, group, std::string());
    const ostrana::data_group target = qvt::retrieve_metadata_path_group(acquisition, path);
    check_removal_group(target, acquisition, group);
    acquisition.root().delete_group(target.name());
    return qvtGetMetaData(std::move(acquisition));
}

PyObject* qvtRemoveMetaData(ostrana::data_store acquisition, std::string const& group, std::string const& parameter)
{
    check_parameter_name(parameter);
    const std::string path = qvt::resolve_metadata_path(acquisition, group, parameter);
    ostrana::data_group target = qvt::retrieve_metadata_path_group(acquisition, path);
    // A group text naming nothing is taken when the parameter text names the group.
    if (is_metadata_group(target, acquisition))
        check_removal_group(target, acquisition, group);
    target.delete_attribute(qvt::split_metadata_parameter(parameter).name);
    return qvtGetMetaData(std::move(acquisition));
}

void qvtClearMetaData(ostrana::data_store acquisition)
{
    ostrana::data_group metadata = qvt::retrieve_metadata_group(acquisition);
    for (const auto& name : metadata.list_group_children_name())
        metadata.delete_group(name);
}

// Descriptions have no place in the store: the tree is answered unchanged.
PyObject* qvtSetMetaDataDescription(ostrana::data_store acquisition, std::string const&, std::string const&)
{
    return qvtGetMetaData(std::move(acquisition));
}

PyObject* qvtSetMetaDataDescription(ostrana::data_store acquisition, std::string const&, std::string const&,
                                    std::string const&)
{
    return qvtGetMetaData(std::move(acquisition));
}
