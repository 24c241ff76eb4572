// The attribute operations that groups and sets share, on the record of the group or set (null
// for a moved-from handle): the attributes belong to the owner's store, whose mode they keep.
#pragma once

#include "hdf5_object.h"

#include <ostrana/data_attribute.h>
#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <string>

namespace ostrana::details {

data_attribute create_attribute_of(const hdf5_object* owner, const std::string& name, const data_shape& shape,
                                   data_type type);
data_attribute retrieve_attribute_of(const hdf5_object* owner, const std::string& name);
void delete_attribute_of(const hdf5_object* owner, const std::string& name);
void copy_attribute_onto(const hdf5_object* owner, const data_attribute& source);

} // namespace ostrana::details
