// Keeping a file that is about to be replaced under a second name beside it, so that what it holds
// stays on disk whatever replaces it.
#pragma once

#include <filesystem>
#include <string>

namespace pembrix::platform {

// Gives the file the path leads to (its links followed) a second name in its own folder, by a hard
// link, never over anything already there: the first free one of "<name><suffix>",
// "<name><suffix>-2", "<name><suffix>-3"..., or one that already names the very file. Where such a
// name would be longer than the folder takes, the name is cut short before the suffix. 0 with kept
// set to that name, or the errno of the link with kept set to the name it was refused (EEXIST when
// every name up to the thousandth is taken).
int keep_beside(const std::filesystem::path& path, const std::string& suffix, std::filesystem::path& kept);

// Takes the second name away again.
void forget_kept(const std::filesystem::path& kept);

} // namespace pembrix::platform
