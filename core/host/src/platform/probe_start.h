// Starting the probe program beside the core library (platform/library_probe.h) on libraries to
// try in turn.
#pragma once

#include "platform/library_probe.h"
#include "platform/owned_descriptor.h"
#include "platform/probe_process.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ostrana::platform {

// A probe started on library paths: the reading end of its report line and the process; or why
// it could not be started.
struct started_probe
{
    owned_descriptor reading;
    std::unique_ptr<probe_process> process;
    std::optional<std::string> failure;
};

// Starts the probe on the libraries, with its standard input and output on /dev/null and its error
// output on the host's (or /dev/null, see the source), every signal at its default action and
// none blocked; each is given by a name that leads there to the file it names here
// (library_names.h). Not where this process's children would found a new PID namespace.
std::unique_ptr<started_probe> start_probe(std::span<const trial_subject> subjects);

} // namespace ostrana::platform
