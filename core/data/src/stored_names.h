// The names a store file can hold, checked before anything is made: HDF5 1.10 accepts some names
// it cannot store, and the object that receives one is damaged for every later reader.
#pragma once

#include <cstddef>
#include <string>

namespace ostrana::details {

// An attribute message keeps the length of its name, terminating NUL included, in 16 bits. HDF5
// 1.10 does not check it: a longer name wraps the length and damages the attribute index of its
// object. (In the object headers of the earliest format, which older files may hold, the library
// itself refuses names up to about a hundred bytes shorter, depending on the attribute's type and
// shape.)
inline constexpr std::size_t attribute_name_limit = 65534;

// Why an attribute cannot be stored under name (too long, empty, or holding a NUL byte, at which
// the library would cut it); empty when it can.
std::string attribute_name_fault(const std::string& name);

// Why the links of path cannot be stored: a NUL byte, at which the library would cut the path
// and so reach or make another object. Empty when they can; link names have no length limit.
std::string link_path_fault(const std::string& path);

// name as messages quote it: its NUL bytes written "\0" and, past 64 bytes, cut and followed
// by "...", so that a refused name of megabytes does not fill the log.
std::string quoted_name(const std::string& name);

} // namespace ostrana::details
