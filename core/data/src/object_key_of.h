// The key of an open object (see data_object_key.h), for the store's own identifiers.
#pragma once

#include <ostrana/data_object_key.h>

#include <hdf5.h>

#include <optional>

namespace ostrana::details {

// None when the object's header cannot be read.
std::optional<data_object_key> key_of_object(hid_t object);

} // namespace ostrana::details
