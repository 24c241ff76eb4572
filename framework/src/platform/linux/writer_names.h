// Names of the new files that replace a target, written beside it. A name carries its writer:
// the boot, the process-identifier namespace, the process identifier and the process's start
// time, so that a later writer of the same target can tell the leftover of a writer that died
// (killed part-way) from the file of a writer still running, and remove only the first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pembrix::platform {

// The longest file name the file systems of this platform take, in bytes.
inline constexpr std::size_t longest_file_name = 255;

// Who writes: this process, as the system tells it apart from every other now and since boot.
struct writer_identity
{
    std::string boot;      // the first 16 hexadecimal digits of the boot identifier
    uint64_t namespace_id = 0; // the inode of the process-identifier namespace
    int64_t process = 0;
    uint64_t start = 0;    // the start time of the process, in clock ticks since boot
};

// This process's identity; none when /proc cannot tell it.
std::optional<writer_identity> current_writer();

// A fresh name in the target's folder for a file replacing it: "." and the target's name, its
// writer's identity (when known) and a random part, ".tmp". The part taken from the target's name
// is shortened (never inside a UTF-8 sequence) so that the whole stays within longest_file_name.
std::string fresh_replacement_name(const std::filesystem::path& target, const std::optional<writer_identity>& writer,
                                   uint32_t random);

// The writer a name given by fresh_replacement_name for this target carries; none for any other
// name (another target's, one without a writer, a file not made so).
std::optional<writer_identity> writer_of(const std::filesystem::path& target, const std::string& name);

// Whether the writer has certainly ended: it ran under this boot and in this namespace, and no
// process of its identifier runs, or the one that does started at another time. A writer of
// another boot or namespace (another machine or container sharing the folder) cannot be told
// dead and is kept.
bool writer_has_ended(const writer_identity& writer, const writer_identity& current);

// Removes the files that writers which have ended left beside the target; failures are ignored
// (the next write tries again).
void remove_leftovers(const std::filesystem::path& target);

} // namespace pembrix::platform
