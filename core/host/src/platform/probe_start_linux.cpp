// Linux: the probe program is started with posix_spawn, never with a bare fork, since another
// thread of this process (an interpreter's, say) may hold a lock that a forked copy would keep
// held.
#include "platform/probe_start.h"
#include "platform/library_names.h"
#include "platform/probe_protocol.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <pembrix/standard_paths.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace ostrana::platform {

namespace {

namespace protocol = probe_protocol;

// The probe's own descriptors are its standard ones and the report line; the line is handed to
// it from above them all, so that setting one never replaces another before it is handed over.
constexpr int first_free_descriptor = protocol::report_descriptor + 1;

// A copy of fd at floor or above, closed on exec; -1 on failure.
int copy_above(int fd, int floor)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, floor);
}

// Device and inode: which file a descriptor holds.
using file_id = std::pair<dev_t, ino_t>;

std::optional<file_id> identify(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return file_id {status.st_dev, status.st_ino};
}

// What this process's error output was when the core library was loaded. The probe's errors go
// there only while descriptor 2 is still that file: a host that had it closed, or closed it
// since, may have opened a file of its own there (a daemon's data, say), which no plug-in text
// may reach.
const std::optional<file_id> error_output_at_load = identify(STDERR_FILENO);

// And the probe keeps it: a descriptor closed on exec would leave its number free there, for
// whatever the plug-in opens.
bool error_output_is_the_hosts()
{
    const std::optional<file_id> now = identify(STDERR_FILENO);
    const int flags = ::fcntl(STDERR_FILENO, F_GETFD);
    return now && now == error_output_at_load && flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

// The probe program beside the core library, which holds this code, by an absolute path found
// when the core library is loaded, while a relative path by which the loader found it still
// leads there (the host may change its working folder afterwards); empty when the core
// library's file is unknown.
const std::string probe_program = [] {
    const std::filesystem::path core = pembrix::module_path();
    if (core.empty())
        return std::string();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(core, error);
    return ((error ? core : absolute).parent_path() / OSTRANA_PLUGIN_PROBE).string();
}();

// What the probe is started with besides its arguments, released with its owner.
class spawn_setup
{
public:
    spawn_setup()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~spawn_setup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;

    // 0 or the error. The probe reads nothing and its standard output goes nowhere (the
    // initialisers' output comes once, from the host's own load); its errors reach the host's
    // error output while that is the one the host started with, and nowhere otherwise. It holds
    // no other descriptor of this process (the ends of another pipe kept open would delay its
    // reader) than the report line; and it starts with no signal blocked and every signal at its
    // default action, whatever this process ignores or blocks.
    int prepare(int report_line)
    {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        int error = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (error == 0)
            error = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (error == 0 && !error_output_is_the_hosts())
            error = posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (error == 0)
            error = posix_spawn_file_actions_adddup2(&actions_, report_line, protocol::report_descriptor);
        if (error == 0)
            error = posix_spawn_file_actions_addclosefrom_np(&actions_, first_free_descriptor);
        if (error == 0)
            error = posix_spawnattr_setsigmask(&attributes_, &none);
        if (error == 0)
            error = posix_spawnattr_setsigdefault(&attributes_, &all);
        if (error == 0)
            error = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return error;
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::string error_text(int error)
{
    return std::system_category().message(error);
}

// The PID namespaces of this process and of its children, as /proc names them; empty where /proc
// cannot tell.
std::string namespace_link(const char* name)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name, target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Whether this process starts its children in a new PID namespace that holds no process yet (after
// unshare(CLONE_NEWPID)): /proc lists the namespace of its children but cannot name it. The first
// child becomes that namespace's first process, and once it has ended no process can be started
// there any more: a trial would take that place, which the program made the namespace for.
bool children_found_a_pid_namespace()
{
    struct stat link {};
    return !namespace_link("/proc/self/ns/pid").empty() && ::lstat("/proc/self/ns/pid_for_children", &link) == 0 &&
           namespace_link("/proc/self/ns/pid_for_children").empty() && errno == ENOENT;
}

// Whether this process starts its children in a PID namespace other than its own.
bool children_in_another_pid_namespace()
{
    const std::string own = namespace_link("/proc/self/ns/pid");
    const std::string children = namespace_link("/proc/self/ns/pid_for_children");
    return !own.empty() && !children.empty() && own != children;
}

std::string not_started(int error)
{
    std::string why = error_text(error);
    if (error == ENOMEM && children_in_another_pid_namespace())
        why += ": this process starts its children in a PID namespace whose first process has ended, where no "
               "process can be started any more";
    return fmt::format("the program '{}' cannot be started ({})", probe_program, why);
}

// Why the probe cannot be started, or nothing.
std::optional<std::string> start(std::span<const trial_subject> subjects, started_probe& probe)
{
    if (probe_program.empty())
        return "the file of the core library, beside which its probe program is, is unknown";
    if (children_found_a_pid_namespace())
        return "this process starts its children in a new PID namespace that holds no process yet (unshare with "
               "CLONE_NEWPID): the process of the trial would become its first one, after whose end no process "
               "could be started there any more; start the namespace's first process before loading plug-ins";
    // A host started with its standard descriptors closed gets them for the pipe: both ends are
    // moved above the probe's own.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fmt::format("no pipe to it ({})", error_text(errno));
    probe.reading.reset(ends[0]);
    owned_descriptor writing(ends[1]);
    for (owned_descriptor* end : {&probe.reading, &writing})
    {
        if (end->get() >= first_free_descriptor)
            continue;
        const int moved = copy_above(end->get(), first_free_descriptor);
        if (moved < 0)
            return fmt::format("no pipe to it ({})", error_text(errno));
        end->reset(moved);
    }
    std::vector<std::string> arguments {probe_program, std::to_string(::getpid())};
    for (const trial_subject& subject : subjects)
    {
        arguments.push_back(stamp_text(subject.stamp));
        arguments.push_back(name_for_child(subject.path));
    }
    spawn_setup setup;
    if (const int error = setup.prepare(writing.get()); error != 0)
        return not_started(error);
    std::vector<char*> argument_pointers;
    for (std::string& argument : arguments)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, probe_program.c_str(), setup.actions(), setup.attributes(),
                                      argument_pointers.data(), environ);
    if (started != 0)
        return not_started(started);
    probe.process = std::make_unique<probe_process>(child);
    return std::nullopt;
}

} // namespace

std::unique_ptr<started_probe> start_probe(std::span<const trial_subject> subjects)
{
    auto probe = std::make_unique<started_probe>();
    probe->failure = start(subjects, *probe);
    return probe;
}

} // namespace ostrana::platform
