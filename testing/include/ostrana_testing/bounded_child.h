// Runs a piece of code in a forked child that must end within a time limit (and, when asked,
// within a memory limit), so that code which may loop for ever or grow without end fails its
// test instead of stalling the whole run or eating the machine's memory.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace ostrana_testing {

struct child_outcome
{
    bool exited = false; // ended by returning; otherwise killed by signal
    int exit_code = -1;
    int signal = 0; // SIGALRM when the time limit ran out
    bool over_memory = false; // killed (SIGKILL) for holding more than the memory limit

    std::string describe() const
    {
        if (exited)
            return "exited with " + std::to_string(exit_code);
        if (over_memory)
            return "killed for holding more than the memory limit";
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

// The resident memory of a process in bytes, from /proc; 0 when it cannot be read.
inline std::size_t resident_bytes(pid_t process)
{
    std::ifstream statm("/proc/" + std::to_string(process) + "/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// As run_in_child, and the child is killed as soon as its resident memory goes above max_bytes.
// The parent watches the memory rather than the child limiting its address space, which the
// sanitizer run-times reserve by terabytes up front.
template <typename Body>
child_outcome run_in_child(unsigned seconds, std::size_t max_bytes, Body body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(seconds);
        std::_Exit(body());
    }
    child_outcome outcome;
    if (child < 0)
        return outcome;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0)
    {
        if (resident_bytes(child) > max_bytes)
        {
            kill(child, SIGKILL);
            outcome.over_memory = true;
            ended = waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended != child)
        return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

} // namespace ostrana_testing
