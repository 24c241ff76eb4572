// What the plug-in probe program (probe/plugin_probe.cpp) is given by the host that starts it
// (platform/probe_start_linux.cpp), and what it tells it on its descriptor 3: once it is ready,
// and then, for each library it tries in turn, a record as soon as the loader returns, and another
// once the library is unloaded. Each record is a kind letter, a text, and a NUL byte that ends it.
// How the probe ends tells how the clean-up left for its end went.
#pragma once

#include <cstddef>

namespace ostrana::platform::probe_protocol {

// The probe's arguments: the host's process id (the probe ends once the host has), then for each
// library to try, in order, the stamp of the file the host checked (platform/file_stamp.h) and
// the name to load it by.
constexpr int report_descriptor = 3;

// The probe has set itself up and tries the libraries: an end before this is no library's doing.
constexpr char ready = 'S';
// The name does not lead to the file the host checked (the text says why, or is empty for another
// file): the library is not loaded, and the probe goes on with the next one.
constexpr char elsewhere = 'N';
// The loader returned the library; the text is the stamp of the file it loaded.
constexpr char returned = 'R';
// The loader refused the file (as the host's own load will report it, in the host's process); the
// text is the loader's.
constexpr char refused = 'F';
// An initialiser threw; the text is what it threw. The probe then ends at once.
constexpr char threw = 'T';
// The library was unloaded: its destructors and exit handlers ran and returned.
constexpr char cleaned_up = 'C';
// The library was released but the loader keeps it: its clean-up runs when the probe ends, which
// it then does with the exit status 0 when that clean-up returned.
constexpr char clean_up_at_end = 'E';

constexpr char record_end = '\0';

// Longer texts are cut, so that a record always fits in a pipe and the probe never waits on it.
constexpr std::size_t text_limit = 4096;

} // namespace ostrana::platform::probe_protocol
