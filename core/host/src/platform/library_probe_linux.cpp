// Linux: trials in the probe program (platform/probe_start.h), followed through its records
// and its end (platform/probe_process.h).
#include "platform/library_probe.h"
#include "platform/probe_process.h"
#include "platform/probe_protocol.h"
#include "platform/probe_start.h"

#include <string.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace ostrana::platform {

namespace {

namespace protocol = probe_protocol;

// How long the clean-up of a trial that passed may take before the probe is stopped:
// destructors and exit handlers take milliseconds, and a busy machine many times that.
constexpr int clean_up_limit_ms = 5000;

std::string signal_text(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = sigdescr_np(signal);
    if (!abbreviation || !description)
        return fmt::format("the signal {}", signal);
    return fmt::format("the signal SIG{} ({})", abbreviation, description);
}

// How a probe that ended in a file's clean-up ended, for its warning; empty when it ended well
// or its end is unknown.
std::string ended_in_clean_up(const std::string& path, bool known, int status)
{
    const std::string what = "the library's clean-up (its destructors and exit handlers) ended the separate process "
                             "it was tried in";
    if (known && WIFSIGNALED(status))
        return fmt::format("{}: {} with {}; the file is loaded all the same", path, what,
                           signal_text(WTERMSIG(status)));
    if (known && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return fmt::format("{}: {} with the exit status {}; the file is loaded all the same", path, what,
                           WEXITSTATUS(status));
    return {};
}

std::string clean_up_too_long(const std::string& path)
{
    return fmt::format("{}: the library's clean-up (its destructors and exit handlers) did not end within {} s in the "
                       "separate process it was tried in, which was stopped; the file is loaded all the same",
                       path, clean_up_limit_ms / 1000);
}

// How a probe that ended before the loader returned for a file ended, for its refusal.
std::string ended_in_initialisation(const std::string& path, bool known, int status)
{
    if (known && WIFSIGNALED(status))
        return fmt::format("{}: the library's initialisation ended the separate process it was tried in with {}; the "
                           "file is not loaded",
                           path, signal_text(WTERMSIG(status)));
    if (known && WIFEXITED(status))
        return fmt::format("{}: the separate process the library was tried in ended with the exit status {} before its "
                           "initialisation was over; the file is not loaded",
                           path, WEXITSTATUS(status));
    return fmt::format("{}: the separate process the library was tried in ended without telling how its initialisation "
                       "went; the file is not loaded",
                       path);
}

// How a probe that ended before it was ready ended: no library's doing.
std::string ended_before_ready(bool known, int status)
{
    if (known && WIFSIGNALED(status))
        return fmt::format("that process ended with {} before it was ready to try it", signal_text(WTERMSIG(status)));
    if (known && WIFEXITED(status))
        return fmt::format("that process ended with the exit status {} before it was ready to try it",
                           WEXITSTATUS(status));
    return "that process ended before it was ready to try it";
}

std::string cannot_be_tried(const std::string& path, const std::string& why)
{
    return fmt::format("{}: the library cannot be tried in a separate process before it is loaded: {}; the file is "
                       "not loaded",
                       path, why);
}

std::string reached_elsewhere(const std::string& path, const std::string& why)
{
    return fmt::format("{}: this name does not lead to the same file in the separate process the library is tried in "
                       "({}); the file is not loaded",
                       path, why.empty() ? "it leads to another file there" : "there: " + why);
}

// Follows the probe started on the libraries, filling their outcomes as far as it goes: the
// number of libraries settled (at least one).
std::size_t follow(started_probe& started, std::span<const trial_subject> subjects, std::span<trial_outcome> outcomes)
{
    if (started.failure)
    {
        for (std::size_t i = 0; i < subjects.size(); ++i)
            outcomes[i].refusal = cannot_be_tried(subjects[i].path, *started.failure);
        return subjects.size();
    }
    probe_process& probe = *started.process;
    report_reader reader(started.reading.get(), probe);
    int status = 0;
    if (reader.next(-1) != report_reader::result::record || reader.kind() != protocol::ready)
    {
        probe.wait_for_end(-1);
        const std::string why = ended_before_ready(probe.reap(status), status);
        for (std::size_t i = 0; i < subjects.size(); ++i)
            outcomes[i].refusal = cannot_be_tried(subjects[i].path, why);
        return subjects.size();
    }
    // The files whose clean-up runs at the probe's end.
    std::vector<std::size_t> cleaned_at_end;
    for (std::size_t i = 0; i < subjects.size(); ++i)
    {
        const std::string& path = subjects[i].path;
        trial_outcome& outcome = outcomes[i];
        const bool answered = reader.next(-1) == report_reader::result::record;
        if (answered && reader.kind() == protocol::elsewhere)
        {
            outcome.elsewhere = true;
            outcome.refusal = reached_elsewhere(path, reader.text());
            continue;
        }
        if (!answered || (reader.kind() != protocol::returned && reader.kind() != protocol::refused))
        {
            if (answered && reader.kind() == protocol::threw)
                outcome.refusal = fmt::format("{}: the library's initialisation threw an exception ({}) when it was "
                                              "tried in a separate process; the file is not loaded",
                                              path, reader.text());
            else
            {
                probe.wait_for_end(-1);
                const bool known = probe.reap(status);
                outcome.refusal = ended_in_initialisation(path, known, status);
            }
            return i + 1;
        }
        outcome.passed = true;
        if (reader.kind() == protocol::returned)
            outcome.tried = stamp_from_text(reader.text());
        else
            outcome.loader_refusal = reader.text();
        const report_reader::result cleaned = reader.next(clean_up_limit_ms);
        if (cleaned == report_reader::result::too_long)
        {
            outcome.clean_up_failure = clean_up_too_long(path);
            return i + 1;
        }
        if (cleaned == report_reader::result::ended ||
            (reader.kind() != protocol::cleaned_up && reader.kind() != protocol::clean_up_at_end))
        {
            probe.wait_for_end(-1);
            const bool known = probe.reap(status);
            outcome.clean_up_failure = ended_in_clean_up(path, known, status);
            return i + 1;
        }
        if (reader.kind() == protocol::clean_up_at_end)
            cleaned_at_end.push_back(i);
    }
    // The clean-up left for the end is that of every file the loader kept.
    const bool ended = probe.wait_for_end(clean_up_limit_ms);
    if (!ended)
        probe.kill();
    const bool known = probe.reap(status);
    for (const std::size_t i : cleaned_at_end)
        outcomes[i].clean_up_failure =
            ended ? ended_in_clean_up(subjects[i].path, known, status) : clean_up_too_long(subjects[i].path);
    return subjects.size();
}

} // namespace

trial_run::trial_run(std::vector<trial_subject> subjects)
    : subjects_(std::move(subjects)), outcomes_(subjects_.size())
{
    if (!subjects_.empty())
        probe_ = start_probe(next_share());
}

trial_run::~trial_run() = default;

std::span<const trial_subject> trial_run::next_share() const
{
    const std::span<const trial_subject> left = std::span(subjects_).subspan(settled_);
    return left.first(std::min(left.size(), share_limit_));
}

const std::vector<trial_outcome>& trial_run::finish()
{
    while (settled_ < subjects_.size())
    {
        if (!probe_)
            probe_ = start_probe(next_share());
        // A probe that could not be started on several files (a command line too long, a
        // process short of something) may be started on one: each then has its own.
        if (probe_->failure && next_share().size() > 1)
        {
            share_limit_ = 1;
            probe_.reset();
            continue;
        }
        settled_ += follow(*probe_, next_share(), std::span(outcomes_).subspan(settled_));
        probe_.reset();
    }
    return outcomes_;
}

trial_outcome try_library(const trial_subject& subject)
{
    trial_run run({subject});
    return run.finish().front();
}

} // namespace ostrana::platform
