// A program started with its standard streams closed: the next file opened takes descriptor 0, 1 or
// 2, and what the program or a log sink then writes to standard output or error would go into it.
// The framework never holds a file of its own there, so a log line never lands in a settings file,
// a replaced file or a data file.
#include "file_replacement_support.h"
#include "settings_fixture.h"

#include "platform/linux/replacement_stages.h"

#include <pembrix/io_file.h>
#include <pembrix/log_sink.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>
#include <pembrix/settings.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace pembrix;
using StandardStreams = settings_fixture;

namespace {

void close_descriptors(const std::string& which)
{
    for (const char descriptor : which)
        ::close(descriptor - '0');
}

// The framework's logger writing to standard output, at every level.
void log_to_standard_output()
{
    const auto logger = std::make_shared<log_stream>("pembrix", std::make_shared<log_sink_stdout_threaded>());
    logger->set_level(log_level::trace);
    set_pembrix_logger(logger);
}

bool low_descriptor_open()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (::fcntl(descriptor, F_GETFD) != -1)
            return true;
    return false;
}

// Set by the hook run at the instant a replacement renames its new file into place, when a file is
// open at 0, 1 or 2 then.
std::atomic<bool> low_descriptor_at_commit{false};

void look_at_low_descriptors(const std::filesystem::path&)
{
    if (low_descriptor_open())
        low_descriptor_at_commit = true;
}

} // namespace

// A sync that keeps an unreadable file says so in the log: with standard output closed when the
// program started, that line went into the new settings file, which then held it instead of the
// settings and was found unreadable again at every run.
TEST_F(StandardStreams, ALogLineNeverGoesIntoTheSettingsFile)
{
    for (const std::string closed : {"01", "012", "1", "12"})
    {
        SCOPED_TRACE("closed: " + closed);
        std::filesystem::remove_all(folder);
        const std::string unreadable = R"({"keep":"yes",})";
        store(unreadable);
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            close_descriptors(closed);
            log_to_standard_output();
            settings s;
            s.set_value("mine", "x");
            s.sync();
            return 0;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(stored(), R"({"mine":"x"})");
        EXPECT_EQ(content_of(folder / "user.config.unreadable"), unreadable);
    }
}

namespace {

// Something of the framework that holds files open; true when done without failure.
struct holder_case
{
    const char* name;
    std::function<bool(const std::filesystem::path& folder)> hold;
};

std::vector<holder_case> holder_cases()
{
    return {
        {"a settings sync (its lock file, the new file)",
         [](const std::filesystem::path&) {
             settings s;
             s.set_value("a", "1");
             s.sync();
             return true;
         }},
        {"a replacement holding its target",
         [](const std::filesystem::path& folder) {
             std::ofstream(folder / "target") << "old";
             return replacement_testing::replace(folder / "target", "new", true);
         }},
        {"a file device open for writing",
         [](const std::filesystem::path& folder) {
             io_file file;
             file.open(folder / "device", io_device::out);
             return file.is_open() && !low_descriptor_open();
         }},
        {"a log file",
         [](const std::filesystem::path& folder) {
             const log_sink_file_threaded sink(folder / "log.txt", true);
             return !low_descriptor_open();
         }},
    };
}

} // namespace

TEST_F(StandardStreams, NoFileOfTheFrameworkIsHeldAtDescriptorsZeroToTwo)
{
    for (const auto& c : holder_cases())
    {
        SCOPED_TRACE(c.name);
        const ostrana_testing::temp_dir scratch;
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            close_descriptors("012");
            platform::set_before_move_hook(&look_at_low_descriptors);
            const bool done = c.hold(scratch.path());
            platform::set_before_move_hook(nullptr);
            if (!done)
                return 1;
            return low_descriptor_at_commit ? 2 : 0;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }
}

// The warning of a replacement that could not give the new file the old one's owner is logged once
// the new file took its place: with standard output closed when the program started, it went into
// that file.
TEST_F(StandardStreams, AReplacementWarningNeverGoesIntoTheNewFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another account";
    constexpr uid_t nobody = 65534;
    const ostrana_testing::temp_dir scratch;
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    const auto target = scratch / "trial.c3d";
    // Standard output alone closed puts the new file at 1 itself; with 0 closed too, the target
    // held for the lock takes 0 and the new file 1.
    for (const std::string closed : {"1", "01"})
    {
        SCOPED_TRACE("closed: " + closed);
        std::filesystem::remove(target);
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return 2;
            close_descriptors(closed);
            log_to_standard_output();
            return replacement_testing::replace(target, "new", true) ? 0 : 1;
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(replacement_testing::read_file(target), "new");
    }
}
