// What the plug-in probe program (probe/plugin_probe.cpp) is given by the host that starts it
// (platform/probe_start_linux.cpp), and what it tells it on its descriptor 3, for each library it
// tries in turn: a record as soon as the loader returns, and another once the library is
// unloaded. Each record is a kind letter, a text, and a NUL byte that ends it. How the probe ends
// tells how the clean-up left for its end went.
#pragma once

#include <cstddef>

namespace ostrana::platform::probe_protocol {

// The probe's arguments: the host's process id (the probe ends once the host has), then the
// paths of the libraries to try, in order.
constexpr int report_descriptor = 3;

// The loader returned; the text is the stamp of the file it loaded (platform/file_stamp.h), or
// empty when it refused the file (as the host's own load will report).
constexpr char returned = 'R';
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
