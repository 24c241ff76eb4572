// Trying a library in a separate process before loading it: its static initialisers run there
// first, so that one that throws, crashes or ends its process refuses the file instead of leaving
// this process's loader locked for good, or ending this process; and its destructors and exit
// handlers run there as the file is unloaded and the process ends, so that what the initialisers
// took is given back before the file is loaded here.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ostrana::platform {

// The library to try.
struct trial_subject
{
    // As the caller gave it; named in every message.
    std::string path;
    // The file opened, handed over and loaded there through its /proc name; -1: loaded by path.
    int descriptor = -1;
    // Libraries loaded there first, in this order (those the file finds through its own name,
    // which its /proc name does not give).
    std::vector<std::string> load_first;
};

// What the trial told.
struct trial_outcome
{
    // The loader returned there: the file loaded, or the loader refused it, as it will here.
    bool passed = false;
    // When it did not, why, naming the file: an initialiser threw (what), the probe ended by a
    // signal (named) or otherwise before the loader returned, or it could not be started (the
    // program missing beside the core library, among others).
    std::string refusal;
    // When it did but the clean-up went wrong there (a destructor or an exit handler crashed,
    // ended the probe with a failure, or did not end in time), what happened, naming the file.
    std::string clean_up_failure;
};

struct started_probe;

// Trials of libraries in the probe program beside the core library, one after another in one
// probe as long as they let it go on (after one that threw, ended the probe or whose clean-up
// did not end, a new probe takes the next). The first probe starts when the run is made; finish
// waits for the outcomes, in the order of the subjects: for the loader there however long the
// initialisers take, and for each clean-up a few seconds at most, after which the probe is
// stopped. A process forked meanwhile by another thread, which keeps a copy of the report line,
// delays nothing: the trials end with the probe. A run dropped unfinished stops its probe.
class trial_run
{
public:
    explicit trial_run(std::vector<trial_subject> subjects);
    ~trial_run();
    trial_run(const trial_run&) = delete;
    trial_run& operator=(const trial_run&) = delete;

    const std::vector<trial_outcome>& finish();

private:
    // A probe is handed that many files at most, with a descriptor for each.
    static constexpr std::size_t files_per_probe = 64;

    // The subjects the next probe takes.
    std::span<const trial_subject> next_share() const;

    std::vector<trial_subject> subjects_;
    std::vector<trial_outcome> outcomes_;
    std::size_t settled_ = 0;
    std::unique_ptr<started_probe> probe_;
};

// Tries the libraries as a trial_run does and waits for the outcomes.
std::vector<trial_outcome> try_libraries(const std::vector<trial_subject>& subjects);

// Tries one library.
trial_outcome try_library(const trial_subject& subject);

} // namespace ostrana::platform
