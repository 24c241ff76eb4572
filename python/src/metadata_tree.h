// The metadata tree under "Format/Metadata": addressing a parameter group or a parameter by a
// group text and a parameter text, and the dictionaries the metadata functions answer with.
// Every parameter is one attribute of a group of the tree; descriptions and lock flags are not
// stored, so the dictionaries report an empty description and "unlocked" 1.0.
#pragma once

#include "py_ref.h"

#include <ostrana/data_attribute.h>
#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>
#include <ostrana/data_type.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qvt {

// A parameter text split like a file path whose separators are '/' and '\': the name is the
// text after the last separator (all of it without one, empty when it ends with one); the
// directory the rest with its trailing separator, each '\' written '/'.
struct metadata_parameter_path
{
    std::string directory;
    std::string name;
};
metadata_parameter_path split_metadata_parameter(const std::string& parameter);

// The full store path of "Format/Metadata", '/', the group text and, when the parameter text is
// not empty, '/' and its directory (trailing separator kept): "/Format/Metadata/POINT/" for
// POINT and LABELS. Throws the group message of retrieve_metadata_group when the metadata group
// is missing.
std::string resolve_metadata_path(ostrana::data_store store, const std::string& group, const std::string& parameter);

// The group at a resolved path (separators doubled or trailing are looked up as one). Throws
// swig_error(runtime_error, "Impossible to retrieve group with path : '<path>'") naming the path
// as given when there is none.
ostrana::data_group retrieve_metadata_path_group(ostrana::data_store store, const std::string& path);
// The same, creating the missing groups along the path.
ostrana::data_group retrieve_or_create_metadata_path_group(ostrana::data_store store, const std::string& path);

// The parameter of the group; throws swig_error(runtime_error) naming the parameter and the
// group (its path under "Format/Metadata") when the group has no parameter of that name or is
// itself missing (an invalid handle).
ostrana::data_attribute retrieve_metadata_parameter(const ostrana::data_group& group, const std::string& name);

// {"unlocked": 1.0, "children": 0.0, "description": "", "info": {"values", "format", "dims"}}.
// A missing attribute throws the invalid-type error of attribute_to_python.
py_ref metadata_parameter_dict(const ostrana::data_attribute& attribute);
// {"unlocked": 1.0, "description": "", "info": 0.0, "children": {...}}: the group's attributes,
// then its child groups (a child group replaces an attribute of its name); an invalid group
// gives an empty "children".
py_ref metadata_group_dict(const ostrana::data_group& group);
// Every attribute of the set by name, then "Values": the set's values.
py_ref data_set_metadata_dict(const ostrana::data_set& set);

// Replaces the group's attribute name by a new one of the shape and type, filled by write
// (which answers whether the values are in). When the store refuses the new attribute or the
// write, the former attribute (when there was one) is put back as it was and
// swig_error(runtime_error, refusal) is thrown.
void replace_metadata_parameter(ostrana::data_group group, const std::string& name, const ostrana::data_shape& shape,
                                ostrana::data_type type, const std::function<bool(ostrana::data_attribute&)>& write,
                                const std::string& refusal);

// Refuses a number a parameter of that element type cannot hold as it is (the store would clamp
// it): int16 ("Integer") -32768 to 32767 and int8 ("Byte") -128 to 127, fractions dropped
// toward zero (NaN and infinities refused); float32 ("Real") finite values up to its largest,
// which would become infinite (NaN and infinities are kept). Throws swig_error(runtime_error,
// "The value <value> is outside the range of the format '<format>' (<range>)"). Other element
// types are not checked.
void check_format_range(double value, ostrana::data_type type);
// The same for every number of a Python value whose element type (python_element_type) is
// values_type; texts are not numbers and are not checked.
void check_format_range(PyObject* values, ostrana::data_type values_type, ostrana::data_type type);

// The most values one parameter may be given: more is refused before the store is asked.
inline constexpr std::uint64_t max_metadata_values = std::uint64_t{1} << 24;

// "Integer" int16, "Byte" int8, "Char" string, "Real" float32; any other name throws
// swig_error(runtime_error) naming it and the four names.
ostrana::data_type data_type_from_format_name(const std::string& name);

} // namespace qvt
