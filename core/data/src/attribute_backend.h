// Attribute operations on plain HDF5 identifiers, shared by groups and sets (and the dump).
#pragma once

#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrana::details {

// The attribute's name; empty when it cannot be read.
std::string attribute_name(hid_t attribute);
data_shape attribute_shape(hid_t attribute);
data_type attribute_type(hid_t attribute);

// Each returns the new or opened attribute identifier, or -1 after its message.
hid_t create_attribute_at(hid_t object, const std::string& name, const data_shape& shape, data_type type);
hid_t retrieve_attribute_at(hid_t object, const std::string& name);
bool exists_attribute_at(hid_t object, const std::string& name);
// Whether the object at the path below location has the attribute; false when there is none.
bool exists_attribute_at(hid_t location, const std::string& object, const std::string& name);
void delete_attribute_at(hid_t object, const std::string& name);
// Copies name, datatype, shape and value of the source attribute onto the destination object.
void copy_attribute_to(hid_t destination, hid_t source);
std::vector<std::string> list_attribute_names(hid_t object);
// Copies every attribute of source onto destination; false when the walk itself failed.
bool copy_all_attributes(hid_t source, hid_t destination);

// The whole value, in the memory layout of the element type.
bool read_attribute_value(hid_t attribute, void* out, data_type type);
bool write_attribute_value(hid_t attribute, const void* in, data_type type);

// The one text of a string attribute of one element. Any other attribute leaves text as it was.
void read_text_attribute(hid_t attribute, std::string& text);

} // namespace ostrana::details
