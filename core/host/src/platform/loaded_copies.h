// The copies of library files that this process's loads had the loader map, by the handle the
// loader gave: which file each was when it was mapped, and for which name it was loaded. The
// loader matches a library it holds by the name it was given first (and only then by the file's
// device and inode), and hands it back whatever file is at that name now; this record tells
// whether the copy it hands back is the file at the path.
#pragma once

#include "platform/file_stamp.h"
#include "platform/library_mapping.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::platform {

struct loaded_copy
{
    file_stamp file;         // the file mapped, as it was checked just before
    std::string name;        // the name its load was asked for (as library_names.h makes it)
    library_mapping mapping; // where the loader holds it, which tells a handle used again apart
    // A digest of the file's bytes as it was mapped (none when it could not be read as that file):
    // tells a file whose times alone changed since (touch), or the same bytes put at the path
    // again by a rename, from a file rewritten in place or another build.
    std::optional<std::uint64_t> digest;
};

// The digest of the bytes of the file at path, while it is the file expected (none otherwise).
std::optional<std::uint64_t> content_digest(const std::string& path, const file_stamp& expected);

// Records a library just loaded; a record of the same copy made by an earlier load stays (the file
// may have changed in place since it was mapped). Throws only when memory runs out.
void remember_copy(void* library, const file_stamp& file, const std::string& name,
                   std::optional<std::uint64_t> digest);

// The record of a library the loader handed out (now), if it is one of this process's loads.
std::optional<loaded_copy> copy_record(void* library);

// The libraries loaded for name that the loader still holds, with their records.
std::vector<std::pair<void*, loaded_copy>> copies_loaded_for(const std::string& name);

// To call once a release of library (whose mapping is given, as it was before) has returned: the
// record goes when the loader no longer holds it.
void copy_released(void* library, const library_mapping& mapping);

} // namespace ostrana::platform
