// The metadata parameters qvtWriteAcquisition makes again from the acquisition (its channels,
// header and events) rather than taking them from the metadata, and the names a C3D file tells
// apart: its readers compare group and parameter names without letter case.
#pragma once

#include <ostrana/data_store.h>

#include <string>

namespace qvt {

// Refuses, before anything changes, a parameter that would stand in a file beside one of the
// same letters in other case, where readers take one for the other. path is a resolved
// metadata path (resolve_metadata_path), name the parameter's name. Its parameter group (the
// first group below "Format/Metadata") must not differ only in letter case from another group
// of the metadata nor from POINT, ANALOG, EVENT or TRIAL; a parameter straight in it not from
// another of its parameters nor from one the write makes there. Throws swig_error(value_error)
// naming both.
void check_metadata_name_case(ostrana::data_store acquisition, const std::string& path, const std::string& name);

// After a change of the parameter's values, format or dimensions: when the write makes it
// again, a warning that the file will not hold the change, naming what the write takes instead
// and the functions that change that. A point type's unit parameter is made again only when the
// first point of the type has a unit (else the file holds the metadata's value); an edit of one
// marks the type's point group (layout::unit_parameter_set), so that each write says whenever the
// file will not hold the value set, whatever came after the edit. A parameter of
// ROTATION (any letter case) warns when the write leaves that group out, as it stands after the
// change: when the acquisition holds rotations, or the group describes a rotation section (a
// DATA_START, or a USED other than 0).
void warn_of_remade_parameter(ostrana::data_store acquisition, const std::string& path, const std::string& name);

} // namespace qvt
