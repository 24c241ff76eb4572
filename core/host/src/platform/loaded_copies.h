// The copies of library files that this process's loads had the loader map, by the handle the
// loader gave: which file each was when it was mapped, and for which name and place it was
// loaded. The loader matches a library it holds by the name it was given first (and only then by
// the file's device and inode), and hands it back whatever file is at that name now; this record
// tells whether the copy it hands back holds the bytes of the file at the path, and which copies
// the loader holds of a plug-in however its name was spelled.
#pragma once

#include "platform/file_stamp.h"
#include "platform/library_file.h"
#include "platform/library_mapping.h"
#include "platform/library_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::platform {

struct loaded_copy
{
    file_stamp file;                    // the file mapped, as it was checked just before
    std::string name;                   // the name its load was asked for (as library_names.h makes it)
    std::optional<plugin_place> place;  // where that name led
    library_mapping mapping;            // where the loader holds it, which tells a handle used again apart
    std::string build_id;               // as its checks found it
    bool may_stay_loaded = true;        // as its checks found it
    std::optional<std::uint64_t> layout_digest; // as its checks found it
    // A digest of the file's bytes as it was mapped, taken for a file that the loader may keep after
    // its last release (none otherwise, and when it could not be read as that file): what proves a
    // file another than the copy's stamp tells (its times changed, the same build renamed over it)
    // to hold the copy's bytes.
    std::optional<std::uint64_t> digest;
    // What the loader wrote into the copy, as library_mapping.h digests it once the load returned
    // (taken here).
    std::optional<std::uint64_t> relocated;
};

// The digest of the bytes of the file at path, while it is the file expected, unchanged (none
// otherwise). It reads the whole file.
std::optional<std::uint64_t> content_digest(const std::string& path, const file_stamp& expected);

// A file about to be loaded, as copies are compared with it.
struct compared_file
{
    const std::string& name;
    const checked_file& checked;
    // The digest of its bytes: taken at the first comparison that needs it, once.
    std::optional<std::optional<std::uint64_t>> digest = std::nullopt;
};

// Whether the file holds the bytes the copy was mapped from, which the copy holds still. The same
// file with the same stamp does, nothing read. Another size, build identifier or layout digest (of
// its section headers and dynamic symbols, which its checks read) proves other bytes, nothing more
// read. Otherwise the copy's digest decides (the file is read once); a copy without one (the loader
// was to unload it at its release: it is still loaded by a load not released) is held by its own file
// only, all three unchanged: a build with its functions laid out otherwise written into it in place
// is refused, but not an edit that keeps every section and symbol where it was (its pages show the
// file as it is now, whatever was written into it). A copy is never held whose file was truncated while it was mapped,
// whatever bytes came after (it would run them with what the loader wrote into it lost).
bool holds_bytes_of(const loaded_copy& copy, compared_file& file);

// Records a library just loaded (its mapping is taken here); a record of the same copy made by an
// earlier load stays (the file may have changed in place since it was mapped). Throws only when
// memory runs out.
void remember_copy(void* library, loaded_copy copy);

// The record of a library the loader handed out (now), if it is one of this process's loads.
std::optional<loaded_copy> copy_record(void* library);

// The copies of a plug-in that the loader still holds, with their records: those loaded from its
// place, found by its path or by its folder and entry, and those loaded by name itself (the loader
// matches them to it), unless it names a descriptor.
std::vector<std::pair<void*, loaded_copy>> copies_of_plugin(const std::string& name,
                                                            const std::optional<plugin_place>& place);

// To call once a release of library (whose mapping is given, as it was before) has returned: the
// record goes when the loader no longer holds it.
void copy_released(void* library, const library_mapping& mapping);

} // namespace ostrana::platform
