// Trying a library in a separate process before loading it: its static initialisers run there
// first, so that one that throws, crashes or ends its process refuses the file instead of leaving
// this process's loader locked for good, or ending this process; and its destructors and exit
// handlers run there as the file is unloaded and the process ends, so that what the initialisers
// took is given back before the file is loaded here.
#pragma once

#include "platform/file_stamp.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrana::platform {

// A library to try: its name, and the file the load's checks found there.
struct trial_subject
{
    std::string path;
    file_stamp stamp;

    bool operator==(const trial_subject&) const = default;
};

// What the trial of a library told.
struct trial_outcome
{
    // The loader returned there: the file loaded, or the loader refused it, as it will here.
    bool passed = false;
    // The file the loader loaded there, as it stood once loaded; none when it refused the file.
    std::optional<file_stamp> tried;
    // The loader's text, when it refused the file there.
    std::string loader_refusal;
    // When it did not return, why, naming the file: an initialiser threw (what), the probe ended
    // by a signal (named) or otherwise before the loader returned, the name led to another file
    // there, or the trial could not be run (the program missing beside the core library, a probe
    // that ended before it was ready, among others).
    std::string refusal;
    // The name led there to another file than the one checked (or to none): the file was not
    // loaded there. The file at the name may have changed since it was checked.
    bool elsewhere = false;
    // When it did but the clean-up went wrong there (a destructor or an exit handler crashed,
    // ended the probe with a failure, or did not end in time), what happened, naming the file.
    std::string clean_up_failure;
};

struct started_probe;

// Trials of libraries, each loaded by its name, in the probe program beside the core library, one
// after another in one probe as long as they let it go on (after one that threw, ended the probe
// or whose clean-up did not end, a new probe takes the next; a probe that cannot be started on
// several takes one at a time). The first probe starts when the run is made; finish waits for the
// outcomes, in the order of the libraries: for the loader there however long the initialisers take,
// and for each clean-up a few seconds at most, after which the probe is stopped. A process forked
// meanwhile by another thread, which keeps a copy of the report line, delays nothing: the trials
// end with the probe. A run dropped unfinished stops its probe (in the process that made it: a
// forked copy leaves it alone).
class trial_run
{
public:
    explicit trial_run(std::vector<trial_subject> subjects);
    ~trial_run();
    trial_run(const trial_run&) = delete;
    trial_run& operator=(const trial_run&) = delete;

    const std::vector<trial_outcome>& finish();

private:
    // The libraries the next probe takes.
    std::span<const trial_subject> next_share() const;

    std::vector<trial_subject> subjects_;
    std::vector<trial_outcome> outcomes_;
    std::size_t settled_ = 0;
    // A probe is given that many files at most, so that its command line stays short.
    std::size_t share_limit_ = 64;
    std::unique_ptr<started_probe> probe_;
};

// Tries one library.
trial_outcome try_library(const trial_subject& subject);

} // namespace ostrana::platform
