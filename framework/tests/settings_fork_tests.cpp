// Settings in forked children: a child forked while its parent syncs never holds the parent's lock,
// a fork never waits for a sync, and a child never writes its parent's pending values once the
// parent has written the file since the fork, however it ends, while it writes those the parent
// never wrote. Each case runs
// its processes under time limits, so that a sync kept waiting fails it.
#include "log_hook_sink.h"
#include "settings_fixture.h"
#include "system_call_supervisor.h"

#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>
#include <pembrix/settings.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using namespace pembrix;
using SettingsForks = settings_fixture;

namespace {

// Memory the processes of a case share with the test.
template <typename T>
class shared_record
{
public:
    shared_record()
        : memory_(::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
    {
        if (memory_ != MAP_FAILED)
            record_ = new (memory_) T{};
    }
    shared_record(const shared_record&) = delete;
    shared_record& operator=(const shared_record&) = delete;
    ~shared_record()
    {
        if (memory_ != MAP_FAILED)
            ::munmap(memory_, sizeof(T));
    }

    T* operator->() const { return record_; }
    bool mapped() const { return record_ != nullptr; }

private:
    void* memory_;
    T* record_ = nullptr;
};

enum class parent_then
{
    syncs_again,
    is_killed, // mid-sync, its forked child still running
};

struct forked_child
{
    pid_t pid = 0;
};

} // namespace

TEST_F(SettingsForks, AChildForkedWhileItsParentSyncsHoldsNoLock)
{
    struct fork_case
    {
        bool by_another_thread;
        parent_then then;
    };
    for (const auto& [by_another_thread, then] :
         {fork_case{true, parent_then::syncs_again}, fork_case{false, parent_then::syncs_again},
          fork_case{true, parent_then::is_killed}, fork_case{false, parent_then::is_killed}})
    {
        SCOPED_TRACE(by_another_thread ? "forked by another thread" : "forked by the syncing thread");
        SCOPED_TRACE(then == parent_then::syncs_again ? "the parent syncs again" : "the parent is killed mid-sync");
        // Something that is not a file at the settings path: every sync logs (that it cannot read
        // it) while it holds the lock.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(file);
        const shared_record<forked_child> forked;
        ASSERT_TRUE(forked.mapped());
        const auto parent = ostrana_testing::run_in_child(10, [&] {
            bool armed = false;
            const auto hook = std::make_shared<framework_testing::log_hook_sink>([&](const std::string&) {
                if (!armed)
                    return;
                armed = false;
                // A child that outlives the sync, as a worker would.
                const auto fork_a_worker = [&] {
                    const pid_t child = ::fork();
                    if (child == 0)
                    {
                        ::alarm(60);
                        for (;;)
                            ::pause();
                    }
                    forked->pid = child;
                };
                if (by_another_thread)
                    std::thread(fork_a_worker).join();
                else
                    fork_a_worker();
                if (then == parent_then::is_killed)
                    ::raise(SIGKILL);
            });
            const auto logger = std::make_shared<log_stream>("pembrix", hook);
            logger->set_level(log_level::trace);
            set_pembrix_logger(logger);
            settings s;
            s.set_value("parent", "1");
            armed = true;
            s.sync();
            // The parent's next sync does not wait for its child.
            s.sync();
            return forked->pid > 0 ? 0 : 1;
        });
        if (then == parent_then::syncs_again)
            EXPECT_TRUE(parent.exited && parent.exit_code == 0) << parent.describe();
        else
            EXPECT_EQ(parent.signal, SIGKILL) << parent.describe();
        // Nor does another process's.
        const auto other = ostrana_testing::run_in_child(10, [&] {
            settings s;
            s.set_value("other", "1");
            s.sync();
            return 0;
        });
        EXPECT_TRUE(other.exited && other.exit_code == 0) << other.describe();
        ASSERT_GT(forked->pid, 0);
        ::kill(forked->pid, SIGKILL);
    }
}

namespace {

enum class child_ends
{
    by_exit,                // exit(): its static settings object is destroyed
    by_destroying_its_copy, // the object is destroyed, then _exit()
    by_a_sync,              // it syncs, then _exit()
};

const char* name_of(child_ends how)
{
    switch (how)
    {
    case child_ends::by_exit: return "the child calls exit()";
    case child_ends::by_destroying_its_copy: return "the child destroys its copy";
    case child_ends::by_a_sync: return "the child syncs";
    }
    return "";
}

// The application's settings object, as a program keeps it: a static, destroyed by exit().
std::optional<settings>& application_settings()
{
    static std::optional<settings> kept;
    return kept;
}

// A parent keeps its settings object as a program does (a static), sets the key to the value and
// forks; the child waits while the parent does after_fork, then sets "child" to "own" and ends as
// told. The parent ends without running destructors, so that what it did not write stays unwritten;
// its outcome is the child's exit status, or one of 90 to 94 for a fault of the case itself.
ostrana_testing::child_outcome fork_over_a_pending_value(const std::string& key, const std::string& value,
                                                         child_ends how,
                                                         const std::function<bool(settings&)>& after_fork,
                                                         const std::function<bool()>& after_the_read = {})
{
    return ostrana_testing::run_in_child(20, [&] {
        int go[2] = {-1, -1};
        if (::pipe(go) != 0)
            return 90;
        auto& s = application_settings().emplace();
        if (after_the_read && !after_the_read())
            return 94;
        s.set_value(key, value);
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::alarm(10);
            ::close(go[1]);
            // Goes on once the parent has done what it does after the fork.
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                std::_Exit(91);
            s.set_value("child", "own");
            switch (how)
            {
            case child_ends::by_exit: std::exit(0);
            case child_ends::by_destroying_its_copy: application_settings().reset(); break;
            case child_ends::by_a_sync: s.sync(); break;
            }
            std::_Exit(0);
        }
        ::close(go[0]);
        if (!after_fork(s))
            return 94;
        if (::write(go[1], "x", 1) != 1)
            return 92;
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return 93;
        return WEXITSTATUS(status);
    });
}

} // namespace

TEST_F(SettingsForks, AForkedChildWritesOnlyTheValuesItSetItself)
{
    for (const auto how : {child_ends::by_exit, child_ends::by_destroying_its_copy, child_ends::by_a_sync})
    {
        SCOPED_TRACE(name_of(how));
        store(R"({"k":"old"})");
        // The parent goes on: it sets the key again and syncs before its child ends.
        const auto parent = fork_over_a_pending_value("k", "stale", how, [](settings& s) {
            s.set_value("k", "fresh");
            s.sync();
            return true;
        });
        ASSERT_TRUE(parent.exited && parent.exit_code == 0) << parent.describe();
        EXPECT_EQ(stored(), R"({"child":"own","k":"fresh"})");
    }
}

namespace {

enum class after_the_fork
{
    nobody_writes_the_key,      // the parent ends without writing it, as that of a daemon does
    the_parent_writes_it_again, // and ends
    the_parent_sets_it_back,    // to what the file held, and syncs
    another_process_writes_it,
    another_process_wrote_it_before, // after the parent read the file, before it set the value
};

const char* name_of(after_the_fork what)
{
    switch (what)
    {
    case after_the_fork::nobody_writes_the_key: return "nobody writes the key after the fork";
    case after_the_fork::the_parent_writes_it_again: return "the parent writes the key again after the fork";
    case after_the_fork::the_parent_sets_it_back: return "the parent sets the key back after the fork";
    case after_the_fork::another_process_writes_it: return "another process writes the key after the fork";
    case after_the_fork::another_process_wrote_it_before:
        return "another process wrote the key after the parent read the file";
    }
    return "";
}

} // namespace

// A value set before a fork and not yet written is the child's to write where the process that set
// it never wrote the file since (a program that becomes a daemon: the parent ends at once); where
// the parent has written the file since, even setting the key back to what it held, the child
// leaves what the parent wrote, however it ends. Another process's writes, before or after the
// fork, do not stop it: of two processes that set one key, the last to sync wins.
TEST_F(SettingsForks, AValueSetBeforeAForkIsWrittenByTheChildOnlyWhereItsParentDidNotWriteSince)
{
    const auto another_process_sets_the_port = [] {
        const auto other = ostrana_testing::run_in_child(10, [] {
            settings theirs;
            theirs.set_value("port", "7070");
            theirs.sync();
            return 0;
        });
        return other.exited && other.exit_code == 0;
    };
    for (const auto what : {after_the_fork::nobody_writes_the_key, after_the_fork::the_parent_writes_it_again,
                            after_the_fork::the_parent_sets_it_back, after_the_fork::another_process_writes_it,
                            after_the_fork::another_process_wrote_it_before})
    {
        for (const auto how : {child_ends::by_exit, child_ends::by_destroying_its_copy, child_ends::by_a_sync})
        {
            SCOPED_TRACE(name_of(what));
            SCOPED_TRACE(name_of(how));
            store(R"({"other":"kept","port":"80"})");
            std::function<bool()> after_the_read;
            if (what == after_the_fork::another_process_wrote_it_before)
                after_the_read = another_process_sets_the_port;
            const auto parent = fork_over_a_pending_value(
                "port", "8080", how,
                [&](settings& s) {
                    switch (what)
                    {
                    case after_the_fork::nobody_writes_the_key:
                    case after_the_fork::another_process_wrote_it_before: return true;
                    case after_the_fork::the_parent_writes_it_again:
                        s.set_value("port", "9090");
                        s.sync();
                        return true;
                    case after_the_fork::the_parent_sets_it_back:
                        s.set_value("port", "80");
                        s.sync();
                        return true;
                    case after_the_fork::another_process_writes_it: return another_process_sets_the_port();
                    }
                    return false;
                },
                after_the_read);
            ASSERT_TRUE(parent.exited && parent.exit_code == 0) << parent.describe();
            switch (what)
            {
            case after_the_fork::nobody_writes_the_key:
            case after_the_fork::another_process_writes_it:
            case after_the_fork::another_process_wrote_it_before:
                EXPECT_EQ(stored(), R"({"child":"own","other":"kept","port":"8080"})");
                break;
            case after_the_fork::the_parent_writes_it_again:
                EXPECT_EQ(stored(), R"({"child":"own","other":"kept","port":"9090"})");
                break;
            case after_the_fork::the_parent_sets_it_back:
                EXPECT_EQ(stored(), R"({"child":"own","other":"kept","port":"80"})");
                break;
            }
        }
    }
}

namespace {

bool names_the_lock_file(const std::string& path)
{
    return path.size() >= 17 && path.compare(path.size() - 17, 17, "/user.config.lock") == 0;
}

enum class held_call
{
    open,
    close,
};

// What the processes of a case did, shared with the test.
struct fork_record
{
    std::atomic<bool> forked{false};
    std::atomic<pid_t> child{0};
};

} // namespace

// A sync stuck opening or closing its lock file (a network or FUSE folder whose server does not
// answer) keeps no other thread of the program from forking meanwhile.
TEST_F(SettingsForks, AForkNeverWaitsForTheOpenOrTheCloseOfALockFile)
{
    for (const auto call : {held_call::open, held_call::close})
    {
        SCOPED_TRACE(call == held_call::open ? "the lock file's open is held" : "the lock file's close is held");
        std::filesystem::remove_all(folder);
        const shared_record<fork_record> record;
        ASSERT_TRUE(record.mapped());
        const auto outcome = ostrana_testing::run_in_child(10, [&] {
            // The call is held until another thread of the program has forked.
            framework_testing::system_call_supervisor supervisor(
                [&](const framework_testing::supervised_call& made) {
                    using framework_testing::system_call_supervisor;
                    const bool held = call == held_call::open
                                          ? framework_testing::is_open_call(made.number) &&
                                                names_the_lock_file(system_call_supervisor::opened_path(made))
                                          : made.number == SYS_close &&
                                                names_the_lock_file(system_call_supervisor::file_of(made.arguments[0]));
                    if (held && !record->forked)
                    {
                        const pid_t child = ::fork();
                        if (child == 0)
                            std::_Exit(0);
                        ::waitpid(child, nullptr, 0);
                        record->forked = true;
                    }
                    return framework_testing::call_answer::go_on();
                });
            int status = 0;
            std::thread syncing([&] {
                auto calls = framework_testing::open_calls();
                calls.push_back(SYS_close);
                if (!supervisor.supervise_this_thread(calls))
                {
                    status = 90;
                    return;
                }
                settings s;
                s.set_value("a", "1");
                s.sync();
            });
            syncing.join();
            return status != 0 ? status : record->forked ? 0 : 91;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(stored(), R"({"a":"1"})");
    }
}

// A child forked between the open of the lock file and the moment the sync lists it for forked
// children to close holds a copy that would share the lock the sync then takes: the sync opens the
// lock file anew, so that the child holds no lock even when the parent is killed mid-sync.
TEST_F(SettingsForks, AChildForkedJustAfterTheLockFileIsOpenedHoldsNoLock)
{
    // Something that is not a file at the settings path: the sync logs (that it cannot read it)
    // while it holds the lock, and is killed there.
    std::filesystem::create_directories(file);
    const shared_record<fork_record> record;
    ASSERT_TRUE(record.mapped());
    const auto parent = ostrana_testing::run_in_child(10, [&] {
        // The lock file's first open is made here, a child is forked, and the sync is given the
        // descriptor opened before the fork as its own.
        framework_testing::system_call_supervisor supervisor([&](const framework_testing::supervised_call& made) {
            using framework_testing::system_call_supervisor;
            if (record->forked || !framework_testing::is_open_call(made.number) ||
                !names_the_lock_file(system_call_supervisor::opened_path(made)))
                return framework_testing::call_answer::go_on();
            const int opened = ::open(system_call_supervisor::opened_path(made).c_str(),
                                      system_call_supervisor::open_flags(made), 0666);
            if (opened < 0)
                return framework_testing::call_answer::fail(errno);
            const pid_t child = ::fork();
            if (child == 0)
            {
                // A worker that outlives its parent.
                ::alarm(60);
                for (;;)
                    ::pause();
            }
            record->child = child;
            record->forked = true;
            return framework_testing::call_answer::result(opened);
        });
        bool armed = false;
        const auto hook = std::make_shared<framework_testing::log_hook_sink>([&](const std::string&) {
            if (armed)
                ::raise(SIGKILL);
        });
        const auto logger = std::make_shared<log_stream>("pembrix", hook);
        logger->set_level(log_level::trace);
        int status = 0;
        std::thread syncing([&] {
            if (!supervisor.supervise_this_thread(framework_testing::open_calls()))
            {
                status = 90;
                return;
            }
            set_pembrix_logger(logger);
            settings s;
            s.set_value("parent", "1");
            armed = true;
            s.sync();
            status = 91; // not killed
        });
        syncing.join();
        return status;
    });
    EXPECT_EQ(parent.signal, SIGKILL) << parent.describe();
    ASSERT_TRUE(record->forked);
    // Another process's sync does not wait for the child.
    std::filesystem::remove(file);
    const auto other = ostrana_testing::run_in_child(10, [&] {
        settings s;
        s.set_value("other", "1");
        s.sync();
        return 0;
    });
    EXPECT_TRUE(other.exited && other.exit_code == 0) << other.describe();
    EXPECT_EQ(stored(), R"({"other":"1"})");
    if (record->child > 0)
        ::kill(record->child, SIGKILL);
}
