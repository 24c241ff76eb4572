// What the plug-in probe program (probe/plugin_probe.cpp) tells the host that started it
// (platform/library_probe_linux.cpp), on its descriptor 3, for each library it tries in turn: a
// record as soon as the loader returns, and another once the library is unloaded. Each record is
// a kind letter, a text, and a NUL byte that ends it. How the probe ends tells how the clean-up
// left for its end went.
#pragma once

#include <cstddef>
#include <string>

namespace ostrana::platform::probe_protocol {

constexpr int report_descriptor = 3;
// The library files the host opened, one after another from this descriptor on, which the probe
// loads through their /proc names.
constexpr int first_library_descriptor = 4;

inline std::string library_name(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// Separates the libraries tried in turn on the probe's command line: each is the name to load,
// then the libraries to load before it.
constexpr const char* next_library = "--";

// The loader returned, having loaded the file or not (the host's own load reports a refusal).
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
