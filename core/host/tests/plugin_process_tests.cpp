// The host's plug-in loading within the process around it: a daemon that closes every
// descriptor and opens its own files, a low limit of descriptors, trials made ahead in a thread
// that ends or in a process that forks, a limit of processes, a new PID namespace.
#include "plugin_child.h"

#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>
#include <ostrana/plugin_trials.h>

#include <pembrix/log_sink.h>
#include <pembrix/log_stream.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ostrana;
using host_testing::copy_of;
using host_testing::log_in_child;
using host_testing::text_of_file;
using testing::Contains;
using testing::Each;
using testing::Not;

namespace {

const std::string complete_plugin = TEST_PLUGIN_COMPLETE;
const std::string sparse_plugin = TEST_PLUGIN_SPARSE_DETAIL;
const std::string two_levels_plugin = TEST_PLUGIN_TWO_LEVELS;
// Takes 300 ms in its trial, after appending a line to $OSTRANA_TEST_TRIAL_MARKER.
const std::string slow_on_trial_plugin = TEST_PLUGIN_SLOW_ON_TRIAL;

class PluginProcess : public host_testing::plugin_test {};

// The highest descriptor number open in this process.
int highest_open_descriptor()
{
    int highest = -1;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0)
            highest = fd;
    return highest;
}

// After a change of user with PR_SET_KEEPCAPS: of the rights kept, only the right to search
// folders stays, permitted and in effect (not the rights that lift a limit of processes).
bool keep_only_folder_search()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    data[0].permitted = data[0].effective = 1u << CAP_DAC_READ_SEARCH;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// What a daemon opens at the numbers it freed.
enum class opened_as
{
    files, // its log files, each written before and after the clear
    pipes, // pipes with a writer and nothing to read
};

} // namespace

// A daemon loads its plug-ins, then does what daemons do after start-up: closes every descriptor
// above 2 and opens its own files, which take the freed numbers; then it clears its plug-ins (and
// writes on). The host holds no descriptor there of its own: the clear closes none of the
// program's files, every line lands in its own file, and the clear never waits on a pipe of the
// program. In a child ended after 20 s.
TEST_F(PluginProcess, ClearLeavesTheFilesOfADaemonThatClosedEveryDescriptorAlone)
{
    for (const opened_as how : {opened_as::files, opened_as::pipes})
    {
        SCOPED_TRACE(how == opened_as::files ? "files" : "pipes");
        const std::filesystem::path folder = dir_ / (how == opened_as::files ? "files" : "pipes");
        std::filesystem::create_directories(folder);

        const auto ended = ostrana_testing::run_in_child(20, [&] {
            plugin_manager manager;
            int failures = 0;
            for (const std::string& path : {complete_plugin, sparse_plugin, two_levels_plugin})
            {
                plugin_handle handle;
                failures |= manager.load(&handle, path) ? 0 : 1;
            }
            // The test's own log file is closed with the others.
            set_ostrana_logger(std::make_shared<pembrix::log_stream>("silent", std::make_shared<pembrix::log_sink_null>()));
            const int highest = highest_open_descriptor();
            ::close_range(3, ~0U, 0);
            std::vector<int> opened;
            while (opened.empty() || opened.back() < highest)
            {
                if (how == opened_as::files)
                {
                    const std::string name = (folder / ("log-" + std::to_string(opened.size()))).string();
                    opened.push_back(::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
                }
                else
                {
                    int ends[2];
                    if (::pipe2(ends, O_CLOEXEC) != 0)
                        return 64;
                    opened.insert(opened.end(), {ends[0], ends[1]});
                }
                if (opened.back() < 0)
                    return 64;
            }
            const auto write_all = [&](const char* text) {
                for (const int fd : opened)
                    if (::write(fd, text, std::strlen(text)) != static_cast<ssize_t>(std::strlen(text)))
                        failures |= 2;
            };
            if (how == opened_as::files)
                write_all("before\n");
            manager.clear();
            if (how == opened_as::files)
            {
                write_all("after\n");
                const int data = ::open((folder / "data").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
                failures |= data >= 0 && ::write(data, "data\n", 5) == 5 ? 0 : 4;
            }
            for (const int fd : opened)
                failures |= ::fcntl(fd, F_GETFD) >= 0 ? 0 : 8;
            return failures;
        });

        ASSERT_NE(ended.signal, SIGALRM) << "the clear waited on a pipe of the program";
        ASSERT_TRUE(ended.exited) << ended.describe();
        EXPECT_EQ(ended.exit_code, 0) << "1: a load refused, 2: a write failed, 4: no data file, 8: a descriptor of "
                                         "the program closed, 64: nothing opened";
        if (how == opened_as::files)
        {
            std::vector<std::string> logs;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename() != "data")
                    logs.push_back(text_of_file(entry.path()));
            EXPECT_THAT(logs, Each(std::string("before\nafter\n")));
            EXPECT_EQ(text_of_file(folder / "data"), "data\n");
        }
    }
}

// A batch of files tried ahead under a low limit of descriptors (ulimit -n 40) loads every file,
// as loading them one by one does: the batch holds no descriptor per file.
TEST_F(PluginProcess, FilesTriedAheadUnderALowDescriptorLimitLoad)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i)
        paths.push_back(copy_of(sparse_plugin, dir_ / ("plugin-" + std::to_string(i) + ".so")));

    const auto child = log_in_child(capture_, 60, [&] {
        const rlimit limit {40, 40};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 64;
        const plugin_trials ahead(paths);
        plugin_manager manager;
        int loaded = 0;
        for (const std::string& path : paths)
        {
            plugin_handle handle;
            loaded += manager.load(&handle, path) ? 1 : 0;
        }
        return loaded == 20 ? 0 : 1;
    });

    ASSERT_TRUE(child.ended.exited) << child.ended.describe();
    EXPECT_EQ(child.ended.exit_code, 0) << testing::PrintToString(child.messages);
    EXPECT_THAT(child.messages, Not(Contains(testing::StartsWith("error:"))));
}

namespace {

// Where trials ahead are made, and what happens there before the load.
enum class made_in
{
    thread_that_ends,   // a thread that ends during the trial
    process_that_forks, // a child forked afterwards drops its copy of them
};

} // namespace

// Trials made ahead belong to the process, not to the thread that made them nor to a copy in a
// child: their probe lives on after that thread ends or that child drops its copy, and the load
// takes the outcome of the trial (the sound file loads, tried once).
TEST_F(PluginProcess, TrialsAheadOutliveTheThreadThatMadeThemAndForkedCopies)
{
    for (const made_in where : {made_in::thread_that_ends, made_in::process_that_forks})
    {
        SCOPED_TRACE(where == made_in::thread_that_ends ? "thread that ends" : "process that forks");
        const std::string path =
            copy_of(slow_on_trial_plugin, dir_ / (where == made_in::thread_that_ends ? "thread.so" : "fork.so"));
        const std::filesystem::path marker = dir_ / (where == made_in::thread_that_ends ? "thread" : "fork");

        const auto child = log_in_child(capture_, 30, [&] {
            ::setenv("OSTRANA_TEST_TRIAL_MARKER", marker.c_str(), 1);
            std::optional<plugin_trials> ahead;
            if (where == made_in::thread_that_ends)
                std::thread([&] {
                    ahead.emplace(std::vector<std::string> {path});
                    // Until the trial has begun: the thread ends while it goes on.
                    for (int waited = 0; !std::filesystem::exists(marker) && waited < 20'000; waited += 5)
                        ::usleep(5'000);
                }).join();
            else
            {
                ahead.emplace(std::vector<std::string> {path});
                const pid_t copy = ::fork();
                if (copy == 0)
                {
                    ahead.reset();
                    std::_Exit(0);
                }
                if (copy < 0 || ::waitpid(copy, nullptr, 0) != copy)
                    return 64;
            }
            plugin_manager manager;
            plugin_handle handle;
            return manager.load(&handle, path) ? 0 : 1;
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        EXPECT_EQ(child.ended.exit_code, 0) << testing::PrintToString(child.messages);
        EXPECT_EQ(text_of_file(marker), "trial\n");
    }
}

// A trial whose process cannot start the thread that watches its host (a limit of processes,
// which counts threads, reached: ulimit -u 2 for a user whose host and trial are its two
// processes) once aborted, and every plug-in was refused as if its initialiser had aborted. The
// trial then watches its host otherwise, and a sound plug-in loads. Needs root, to run the host as
// a user of its own, whom no other process counts against the limit. That user keeps only the
// right to search folders (CAP_DAC_READ_SEARCH), so that it reaches the probe beside the library
// wherever the build lies (a clone in a private temporary folder): the limit holds for it all the
// same, and the trial, started from it, has no right at all.
TEST_F(PluginProcess, TrialUnderALimitOfProcessesLoadsSoundPlugins)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to load as a user of its own under a limit of two processes";
    using std::filesystem::perms;
    const auto readable = [](const std::filesystem::path& path, perms added) {
        std::filesystem::permissions(path, added, std::filesystem::perm_options::add);
    };
    readable(dir_.path(), perms::others_read | perms::others_exec);
    const std::string path = copy_of(complete_plugin, dir_ / "complete.so");
    readable(path, perms::others_read);
    const auto user = static_cast<uid_t>(60000 + ::getpid() % 5000);

    const auto child = log_in_child(capture_, 30, [&] {
        const rlimit limit {2, 2};
        if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 ||
            ::setuid(user) != 0 || !keep_only_folder_search() || ::setrlimit(RLIMIT_NPROC, &limit) != 0)
            return 64;
        if (::access(path.c_str(), R_OK) != 0)
            return 65;
        plugin_manager manager;
        plugin_handle handle;
        return manager.load(&handle, path) ? 0 : 1;
    });

    ASSERT_TRUE(child.ended.exited) << child.ended.describe();
    if (child.ended.exit_code == 65)
        GTEST_SKIP() << "the test's folder cannot be read by another user";
    EXPECT_EQ(child.ended.exit_code, 0) << testing::PrintToString(child.messages);
}

// A host that called unshare(CLONE_NEWPID) starts its trials in that namespace, where the trial
// sees no parent (getppid() answers 0): the trial took that for its host's end and left, and every
// plug-in was refused as if its initialisation had failed. Where the namespace has its first
// process, the trial runs and the plug-in loads; where it has none yet, the trial would become it
// (and once it ended no process could be started there any more): the load is refused, saying
// why, and the host can still start the namespace's first process. Skipped where no namespace can
// be made.
TEST_F(PluginProcess, TrialInANewPidNamespace)
{
    for (const bool populated : {true, false})
    {
        SCOPED_TRACE(populated ? "namespace with its first process" : "namespace without a process");
        const auto child = log_in_child(capture_, 30, [&] {
            if (::unshare(CLONE_NEWPID) != 0)
                return 64;
            int held[2];
            if (::pipe2(held, O_CLOEXEC) != 0)
                return 64;
            pid_t first = -1;
            if (populated)
            {
                // The namespace's first process lives until the pipe closes.
                first = ::fork();
                if (first == 0)
                {
                    ::close(held[1]);
                    char byte = 0;
                    (void)!::read(held[0], &byte, 1);
                    std::_Exit(0);
                }
            }
            plugin_manager manager;
            plugin_handle handle;
            int failures = manager.load(&handle, complete_plugin) == populated ? 0 : 1;
            ::close(held[1]);
            if (!populated)
            {
                first = ::fork();
                if (first == 0)
                    std::_Exit(0);
                failures |= first > 0 ? 0 : 2;
            }
            if (first > 0)
                ::waitpid(first, nullptr, 0);
            return failures;
        });

        ASSERT_TRUE(child.ended.exited) << child.ended.describe();
        if (child.ended.exit_code == 64)
            GTEST_SKIP() << "no new PID namespace can be made here";
        EXPECT_EQ(child.ended.exit_code, 0) << "1: the load's result, 2: no process can be started any more\n"
                                            << testing::PrintToString(child.messages);
        if (!populated)
        {
            EXPECT_THAT(child.messages,
                        Contains("error: " + complete_plugin +
                                 ": the library cannot be tried in a separate process before it is loaded: this "
                                 "process starts its children in a new PID namespace that holds no process yet "
                                 "(unshare with CLONE_NEWPID): the process of the trial would become its first one, "
                                 "after whose end no process could be started there any more; start the namespace's "
                                 "first process before loading plug-ins; the file is not loaded"));
        }
    }
}
