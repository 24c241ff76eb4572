// Store values and Python objects. Reading: the content of an attribute, a whole set or a
// selection becomes a Python number, bool, str, nested list of str or NumPy array. Writing: a
// Python number, str, bytes, list or NumPy array goes into an existing attribute. Sets may hold
// values or region references (reads see the referenced values); texts leave the store as
// UTF-8 decoded with "surrogateescape" and enter it as strict UTF-8 (bytes as they are).
#pragma once

#include "py_ref.h"

#include <ostrana/data_attribute.h>
#include <ostrana/data_selection.h>
#include <ostrana/data_set.h>
#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <string>

namespace qvt {

// Reading. An object of one element (any rank) of a non-text type becomes a Python scalar
// whatever the flags: float32 and float64 a float, int16, int32 and int64 an int, boolean a
// bool; any other type throws swig_error(system_error, "Trying to read an unsupported data type
// for a data set"). Otherwise numbers become a new C-ordered NumPy array of the object's
// dimensions and element type, squeezed (every dimension of 1 removed) when asked, then
// transposed (all axes reversed, a view) when asked; a read that fails leaves NaN in floating
// arrays and 0 in the others, never uninitialised memory. Texts: a scalar becomes a str, any
// other rank nested lists of str (outer list first), whatever the flags. Element type 0 throws
// swig_error(runtime_error, "Impossible to read the content of a data object with an invalid data
// type"); mixed references, and a set of references whose blocks differ in shape, throw
// runtime_error too. Python failures throw python_error_set.
py_ref attribute_to_python(const ostrana::data_attribute& attribute, bool transpose, bool squeeze);
// dims of the set: data_set::shape(true) (reference sets without their leading count of 1).
py_ref set_to_python(const ostrana::data_set& set, bool transpose, bool squeeze);
py_ref selection_to_python(const ostrana::data_selection& selection, bool transpose, bool squeeze);

// Reads the selected elements into the array (any layout and byte order; converted by the
// store from the set's type to the array's). false, with the store's log, when the selection is
// invalid or the read fails, and false without reading when the array's size is not the
// selection's element count or its dtype holds texts. Throws the unsupported-type error of
// python_element_type for anything but a NumPy array and for dtypes without an element type.
bool read_selection_into_array(const ostrana::data_selection& selection, PyObject* array);

// The element type a value is written as: a NumPy array's by its dtype (kind and width; texts
// string); a list's when all its items (recursively) agree; bytes and str string; float
// float64; int (bool included) int64. Anything else, an empty list or items that disagree:
// swig_error(type_error, "Unsupported data type").
ostrana::data_type python_element_type(PyObject* value);
// The shape a value is written with: an array's dimensions, a list's nesting dimensions (outer
// length first), the scalar shape for anything else. Ragged lists (sub-lists of different
// lengths, lists beside other items at one depth) throw swig_error(type_error, ...).
ostrana::data_shape python_shape(PyObject* value);
// The NumPy type number of an element type (a set-of-references type as its base type);
// swig_error(runtime_error, "Unexpected internal type to convert to a corresponding NumPy type")
// for texts, mixed references and invalid types.
int numpy_type_number(ostrana::data_type type);

// Writes value into the existing attribute; type is python_element_type(value) and the caller
// has checked that python_shape(value) equals the attribute's shape. Lists are written leaf by
// leaf in row-major order as float64, int64 or texts (another type: swig_error(runtime_error,
// "Unsupported Python type to write a List")); arrays in their own element type (text arrays as
// lists of texts); a single value as float64, int64 or a text. A str is written as the bytes the
// module hands it out for (text_bytes: a lone surrogate U+DC80 to U+DCFF is its byte); a text
// holding NUL or a character no byte stands for throws swig_error(runtime_error), so check such
// values first (check_storable_texts). The store converts to the attribute's element type; a write
// it refuses (another element count included) is only logged.
void write_python_value(ostrana::data_attribute attribute, ostrana::data_type type, PyObject* value);

// Refuses, before anything is written, a text value (type is python_element_type(value)) that
// write_python_value could not store whole: swig_error(runtime_error, "Invalid text value: the
// text '...' holds ..."). Values of other types pass.
void check_storable_texts(PyObject* value, ostrana::data_type type);

// dict[key] = attribute_to_python(the set's attribute, no transpose, squeeze). A set without
// the attribute throws swig_error(system_error, "Unexpected error when extracting attribute
// value : set is <full name>, attribute is <attribute>").
void add_attribute_to_dict(PyObject* dict, const std::string& key, const ostrana::data_set& set,
                           const std::string& attribute);

} // namespace qvt
