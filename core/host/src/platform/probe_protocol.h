// What the plug-in probe program (probe/plugin_probe.cpp) tells the host that started it
// (platform/library_probe_linux.cpp): one record on its descriptor 3, a kind letter, a text, and
// a NUL byte that ends it.
#pragma once

#include <cstddef>

namespace ostrana::platform::probe_protocol {

constexpr int report_descriptor = 3;

// The loader returned, having loaded the file or not (the host's own load reports a refusal).
constexpr char returned = 'R';
// An initialiser threw; the text is what it threw.
constexpr char threw = 'T';

constexpr char record_end = '\0';

// Longer texts are cut, so that a record always fits in a pipe and the probe never waits on it.
constexpr std::size_t text_limit = 4096;

} // namespace ostrana::platform::probe_protocol
