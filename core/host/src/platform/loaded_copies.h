// The copies of library files that this process's loads had the loader map, by the handle the
// loader gave: which file each was when it was mapped, and for which name and places it was
// loaded. The loader matches a library it holds by the name it was given first (and only then by
// the file's device and inode), and hands it back whatever file is at that name now; this record
// tells whether the copy it hands back is the file at the path, and which copies the loader holds
// of a plug-in however its name was spelled.
#pragma once

#include "platform/file_stamp.h"
#include "platform/library_file.h"
#include "platform/library_mapping.h"
#include "platform/library_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::platform {

struct loaded_copy
{
    file_stamp file;                // the file mapped, as it was checked just before
    std::string name;               // the name its load was asked for (as library_names.h makes it)
    std::vector<name_place> places; // where that name led
    library_mapping mapping;        // where the loader holds it, which tells a handle used again apart
    // What tells the file's bytes as it was mapped from another file's (or from the same file's once
    // rewritten in place), where its stamp no longer does: its build identifier, or for a file
    // without one, a digest of its bytes (none when it could not be read as that file).
    std::string build_id;
    std::optional<std::uint64_t> digest;
};

// The digest of the bytes of the file at path, while it is the file expected (none otherwise).
// It reads the whole file: taken only for a file without a build identifier.
std::optional<std::uint64_t> content_digest(const std::string& path, const file_stamp& expected);

// A file about to be loaded, as copies are compared with it.
struct compared_file
{
    const std::string& name;
    const checked_file& checked;
    // The digest of its bytes, for a file without a build identifier: taken at the first
    // comparison that needs it, once.
    std::optional<std::optional<std::uint64_t>> digest = std::nullopt;
};

// Whether the file holds the bytes the copy was mapped from: the same file unchanged, or another
// file or the same one with other times (touch, the same build put back by a rename) whose size and
// build identifier are the copy's; a file without one is read whole.
bool holds_copy_bytes(const loaded_copy& copy, compared_file& file);

// Records a library just loaded (its mapping is taken here); a record of the same copy made by an
// earlier load stays (the file may have changed in place since it was mapped). Throws only when
// memory runs out.
void remember_copy(void* library, loaded_copy copy);

// The record of a library the loader handed out (now), if it is one of this process's loads.
std::optional<loaded_copy> copy_record(void* library);

// The libraries loaded for name, or for any of places, that the loader still holds, with their
// records: the copies of a plug-in however its name was spelled.
std::vector<std::pair<void*, loaded_copy>> copies_loaded_at(const std::string& name,
                                                            const std::vector<name_place>& places);

// To call once a release of library (whose mapping is given, as it was before) has returned: the
// record goes when the loader no longer holds it.
void copy_released(void* library, const library_mapping& mapping);

} // namespace ostrana::platform
