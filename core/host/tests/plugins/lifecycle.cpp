// Test plug-ins whose initialisers and destructors do what the host's trial of a file must
// bear, each by one definition: take a single-instance lock file and start a helper process,
// given back by the destructor (TAKE_A_LOCK_AND_A_HELPER: the lock at $OSTRANA_TEST_LOCK_FILE,
// whose presence makes the initialiser throw, and the helper's process id appended to
// $OSTRANA_TEST_HELPERS); and, in the host's probe program only, take 300 ms after appending a
// line to the file $OSTRANA_TEST_TRIAL_MARKER (SLOW_ON_TRIAL), write a line on the error output
// (WRITE_ERRORS_ON_TRIAL), abort in the destructor (CLEAN_UP_ABORTS_ON_TRIAL) or never end it
// (CLEAN_UP_HANGS_ON_TRIAL); and, in any process, change the working folder to / (CHANGES_FOLDER).
// Their entry point answers a valid detail record.
#include <ostrana/plugin_api.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

extern char** environ;

namespace {

const char* plugin_name() { return "test.lifecycle"; }
const char* plugin_text() { return ""; }

ostrana::plugin_detail_api detail = {&plugin_name, &plugin_text, &plugin_text, &plugin_text, &plugin_text};

[[maybe_unused]] bool in_trial()
{
    return std::string_view(program_invocation_short_name) == "ostrana_plugin_probe";
}

[[maybe_unused]] void append(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

struct lifecycle
{
    lifecycle()
    {
#if defined(TAKE_A_LOCK_AND_A_HELPER)
        lock = std::getenv("OSTRANA_TEST_LOCK_FILE");
        if (!lock)
            return;
        const int fd = ::open(lock, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("the single-instance lock is held already");
        ::close(fd);
        char sleep_name[] = "sleep";
        char seconds[] = "30";
        char* arguments[] = {sleep_name, seconds, nullptr};
        if (::posix_spawn(&helper, "/bin/sleep", nullptr, nullptr, arguments, environ) != 0)
            helper = -1;
        else if (const char* helpers = std::getenv("OSTRANA_TEST_HELPERS"))
            append(helpers, std::to_string(helper) + "\n");
#elif defined(SLOW_ON_TRIAL)
        if (!in_trial())
            return;
        if (const char* marker = std::getenv("OSTRANA_TEST_TRIAL_MARKER"))
            append(marker, "trial\n");
        ::usleep(300'000);
#elif defined(WRITE_ERRORS_ON_TRIAL)
        if (in_trial())
            (void)!::write(STDERR_FILENO, "text of a plug-in on its error output\n", 38);
#elif defined(CHANGES_FOLDER)
        (void)!::chdir("/");
#endif
    }

    ~lifecycle()
    {
#if defined(TAKE_A_LOCK_AND_A_HELPER)
        if (helper > 0)
        {
            ::kill(helper, SIGKILL);
            ::waitpid(helper, nullptr, 0);
        }
        if (lock)
            ::unlink(lock);
#elif defined(CLEAN_UP_ABORTS_ON_TRIAL)
        if (in_trial())
            std::abort();
#elif defined(CLEAN_UP_HANGS_ON_TRIAL)
        while (in_trial())
            ::pause();
#endif
    }

    lifecycle(const lifecycle&) = delete;
    lifecycle& operator=(const lifecycle&) = delete;

    const char* lock = nullptr;
    pid_t helper = -1;
};

const lifecycle instance;

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    if (kind != ostrana::plugin_api_id::detail)
        return nullptr;
    *count = 1;
    return &detail;
}
