// Runs a piece of code in a forked child that must end within a time limit, so that code which
// may loop for ever fails its test instead of stalling the whole run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace ostrana_testing {

struct child_outcome
{
    bool exited = false; // ended by returning; otherwise killed by signal
    int exit_code = -1;
    int signal = 0; // SIGALRM when the time limit ran out

    std::string describe() const
    {
        if (exited)
            return "exited with " + std::to_string(exit_code);
        return signal == SIGALRM ? std::string("still running after the time limit")
                                 : "killed by signal " + std::to_string(signal);
    }
};

// body() runs in the child and returns its exit code; the child leaves without running exit
// handlers, so that nothing of the parent's state is written twice. Memory the body must share
// with the parent (to tell what it was doing when it was stopped) has to be mapped shared first.
template <typename Body>
child_outcome run_in_child(unsigned seconds, Body body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(seconds);
        std::_Exit(body());
    }
    child_outcome outcome;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

} // namespace ostrana_testing
