// Dumps that meet other dumps of this process, readers of the file they replace and files or links
// put at their path while they run. Each race is driven in a fixed order through the stages at
// which a dump lets a test stop it.
#include "data_test_support.h"
#include "dump_stages.h"

#include <ostrana/data_store.h>

#include <ostrana_testing/bounded_child.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace ostrana;
using data_testing::file_text;
using data_testing::store_test;
using names = std::vector<std::string>;

namespace {

class DumpRaces : public store_test
{
};

// How long a stopped dump waits for the others at most: a safety net for a failing test, not what
// orders the race (the waits do).
constexpr auto patience = std::chrono::seconds(60);

// An in-memory store of ten float64 sets of 20,000 values, all of the value.
data_store bulk_store(double value)
{
    data_store store;
    const std::vector<double> values(20000, value);
    for (int i = 0; i < 10; ++i)
        store.root()
            .create_set("bulk/set" + std::to_string(i), data_shape{20000}, dt_float64)
            .select(data_shape{20000}, false)
            .write(values.data());
    return store;
}

// The first value of the first set of a store file written from bulk_store, or NaN.
double bulk_value(const std::string& file)
{
    data_store disk(file, data_store::openmode::read_only);
    std::vector<double> values;
    if (!disk || !disk.root().exists_set("bulk/set0") ||
        !disk.root().retrieve_set("bulk/set0").select(data_shape{20000}, false).read_values(values) || values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    return values.front();
}

void make_store_file(const std::string& path, const std::string& group)
{
    data_store(path, data_store::openmode::create).root().create_group(group);
}

bool store_has_group(const std::string& path, const std::string& group)
{
    data_store disk(path, data_store::openmode::read_only);
    return disk && disk.root().exists_group(group);
}

// The function dumps call at their stages, for the life of the object.
class stage_hook
{
public:
    explicit stage_hook(details::dump_stage_hook hook) : previous_(details::set_dump_stage_hook(hook)) {}
    ~stage_hook() { details::set_dump_stage_hook(previous_); }
    stage_hook(const stage_hook&) = delete;
    stage_hook& operator=(const stage_hook&) = delete;

private:
    details::dump_stage_hook previous_;
};

// Three threads dumping onto one path: the first takes the file and stops in its look at it until
// each of the others has looked at the file too (had it done so) or ended.
struct three_dumps
{
    std::mutex mutex;
    std::condition_variable changed;
    bool first_looking = false;
    bool first_done = false;
    int others_settled = 0;
};

three_dumps* race = nullptr;
thread_local bool first_dump = false;
thread_local bool settled = false;

// Counts this thread, not the first, as settled (once).
void settle(std::unique_lock<std::mutex>&)
{
    if (first_dump || settled)
        return;
    settled = true;
    ++race->others_settled;
    race->changed.notify_all();
}

void stop_in_look(details::dump_stage stage, const std::string&)
{
    if (stage != details::dump_stage::looked_at_target)
        return;
    std::unique_lock<std::mutex> lock(race->mutex);
    if (first_dump)
    {
        race->first_looking = true;
        race->changed.notify_all();
        race->changed.wait_for(lock, patience, [] { return race->others_settled == 2; });
        return;
    }
    settle(lock);
    // A look of another dump stays open while the first counts what is open in the file.
    race->changed.wait_for(lock, patience, [] { return race->first_done; });
}

} // namespace

// A dump that finds the path held by another dump of this process says so, and its brief look at
// the file never counts, in the dump that holds it, as a store of this process having it open.
TEST_F(DumpRaces, ThreadsDumpingOntoOneFileLeaveItToTheFirstAndSaySo)
{
    const std::string file = path("shared.h5");
    make_store_file(file, "old");
    data_store stores[] = {bulk_store(1.0), bulk_store(2.0), bulk_store(3.0)};
    bool dumped[] = {false, true, true};
    three_dumps state;
    race = &state;
    const stage_hook hook(&stop_in_look);

    std::thread first([&] {
        first_dump = true;
        dumped[0] = stores[0].dump(file);
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.first_done = true;
        state.changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.changed.wait_for(lock, patience, [&] { return state.first_looking || state.first_done; });
    }
    std::vector<std::thread> others;
    for (int i = 1; i < 3; ++i)
    {
        others.emplace_back([&, i] {
            dumped[i] = stores[i].dump(file);
            std::unique_lock<std::mutex> lock(state.mutex);
            settle(lock);
        });
    }
    for (auto& other : others)
        other.join();
    first.join();
    race = nullptr;

    EXPECT_TRUE(dumped[0]);
    EXPECT_FALSE(dumped[1]);
    EXPECT_FALSE(dumped[2]);
    const std::string held = "Impossible to create or overwrite the path \"" + file + "\": another dump of this process is writing it.";
    EXPECT_EQ(errors(), (names{held, held}));
    EXPECT_EQ(bulk_value(file), 1.0);
}

namespace {

// What a test does to the path when the dump has written its new file, once.
std::function<void(const std::string&)> when_written;

void act_when_written(details::dump_stage stage, const std::string& path)
{
    if (stage != details::dump_stage::written_out || !when_written)
        return;
    const auto action = std::move(when_written);
    when_written = nullptr;
    action(path);
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Puts what is at from in the place of the path, as a program saving a file does.
void rename_over(const std::string& from, const std::string& path)
{
    std::filesystem::rename(from, path);
}

} // namespace

// Whatever is at the path when the dump puts its file there must pass the checks the start of the
// dump applies: a file or link put there meanwhile that does not is left as it is, and the dump
// fails saying why.
TEST_F(DumpRaces, WhatIsPutAtThePathDuringADumpIsReplacedOnlyIfADumpMayReplaceIt)
{
    data_store memory = bulk_store(4.0);
    data_store kept_open;
    struct put_case
    {
        const char* name;
        bool store_at_path;
        std::function<void(const std::string& path)> put;
        bool dumped;
        std::string message; // after the path's quotation
    };
    const std::string folder = dir.path().string();
    const put_case cases[] = {
        {"a text file renamed over the store", true,
         [&](const std::string& path) {
             write_text(folder + "/notes.tmp", "notes\n");
             rename_over(folder + "/notes.tmp", path);
         },
         false, " is currently used. Impossible to dump some content inside."},
        {"a text file made where there was none", false, [&](const std::string& path) { write_text(path, "notes\n"); },
         false, " is currently used. Impossible to dump some content inside."},
        {"a symbolic link renamed over the store", true,
         [&](const std::string& path) {
             make_store_file(folder + "/elsewhere.h5", "elsewhere");
             std::filesystem::create_symlink("elsewhere.h5", folder + "/link.tmp");
             rename_over(folder + "/link.tmp", path);
         },
         false, ": its symbolic links changed meanwhile."},
        {"a folder made where there was none", false,
         [&](const std::string& path) { std::filesystem::create_directory(path); }, false,
         ": a folder, not a regular file."},
        {"a store this process has open renamed over the store", true,
         [&](const std::string& path) {
             make_store_file(folder + "/open.h5", "open");
             kept_open = data_store(folder + "/open.h5", data_store::openmode::read_write);
             rename_over(folder + "/open.h5", path);
         },
         false, ": a store of this process has it open."},
        {"a closed store renamed over the store", true,
         [&](const std::string& path) {
             make_store_file(folder + "/closed.h5", "closed");
             rename_over(folder + "/closed.h5", path);
         },
         true, ""},
    };
    const stage_hook hook(&act_when_written);
    int case_number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = path("target" + std::to_string(++case_number) + ".h5");
        if (c.store_at_path)
            make_store_file(file, "old");
        when_written = c.put;
        const std::size_t errors_before = errors().size();
        EXPECT_EQ(memory.dump(file), c.dumped);
        EXPECT_FALSE(when_written) << "the dump never reached its commit";
        if (c.dumped)
        {
            EXPECT_EQ(bulk_value(file), 4.0);
            EXPECT_EQ(errors_since(errors_before), names{});
            continue;
        }
        const std::string quoted = "\"" + file + "\"";
        const std::string message = c.message.rfind(" is currently used", 0) == 0
                                        ? "The file " + quoted + c.message
                                        : "Impossible to create or overwrite the path " + quoted + c.message;
        EXPECT_EQ(errors_since(errors_before), names{message});
        // What was put there is as it was put.
        EXPECT_FALSE(std::isfinite(bulk_value(file)));
        kept_open = data_store();
    }
    // Compared as a whole: a store in their place would print thousands of bytes.
    EXPECT_TRUE(file_text(path("target1.h5")) == "notes\n");
    EXPECT_TRUE(file_text(path("target2.h5")) == "notes\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path("target3.h5")));
    EXPECT_TRUE(store_has_group(path("elsewhere.h5"), "elsewhere"));
    EXPECT_TRUE(std::filesystem::is_directory(path("target4.h5")));
    EXPECT_TRUE(store_has_group(path("target5.h5"), "open"));
}

namespace {

// A reader that opens the store file while the dump is at its commit: in this thread, or in a
// child forked before the dump that waits for the word on a pipe.
int go_pipe[2] = {-1, -1};
int done_pipe[2] = {-1, -1};
bool reader_in_this_process = false;
bool reader_opened = true;

void read_when_written(details::dump_stage stage, const std::string& path)
{
    if (stage != details::dump_stage::written_out)
        return;
    if (reader_in_this_process)
    {
        reader_opened = data_store(path, data_store::openmode::read_only).is_valid();
        return;
    }
    char word = 'g';
    [[maybe_unused]] const ssize_t told = ::write(go_pipe[1], &word, 1);
    reader_opened = ::read(done_pipe[0], &word, 1) == 1 && word == 'o';
}

} // namespace

// A store opened while a dump replaces its file is refused, saying who holds the file.
TEST_F(DumpRaces, AStoreOpenedDuringADumpOfItsFileSaysWhoHoldsIt)
{
    data_store memory = bulk_store(5.0);
    const stage_hook hook(&read_when_written);
    for (const bool here : {true, false})
    {
        SCOPED_TRACE(here ? "in this process" : "in another process");
        const std::string file = path(here ? "here.h5" : "there.h5");
        make_store_file(file, "old");
        reader_in_this_process = here;
        reader_opened = true;
        pid_t reader = -1;
        if (!here)
        {
            ASSERT_EQ(::pipe(go_pipe), 0);
            ASSERT_EQ(::pipe(done_pipe), 0);
            // Nothing buffered is written twice: the child writes into the same log file.
            capture.stream()->flush();
            reader = ::fork();
            ASSERT_GE(reader, 0);
            if (reader == 0)
            {
                ::alarm(60);
                char word = 0;
                if (::read(go_pipe[0], &word, 1) != 1)
                    std::_Exit(2);
                const bool opened = data_store(file, data_store::openmode::read_only).is_valid();
                capture.stream()->flush();
                word = opened ? 'o' : 'r';
                [[maybe_unused]] const ssize_t told = ::write(done_pipe[1], &word, 1);
                std::_Exit(0);
            }
        }
        const std::size_t errors_before = errors().size();
        EXPECT_TRUE(memory.dump(file));
        if (reader > 0)
        {
            int status = 0;
            ASSERT_EQ(::waitpid(reader, &status, 0), reader);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            for (const int fd : {go_pipe[0], go_pipe[1], done_pipe[0], done_pipe[1]})
                ::close(fd);
        }
        EXPECT_FALSE(reader_opened);
        const std::string why = here ? "a dump of this process is replacing it." : "another process holds it locked.";
        EXPECT_EQ(errors_since(errors_before), names{"Impossible to read the file \"" + file + "\": " + why});
        EXPECT_EQ(bulk_value(file), 5.0);
    }
}

// A store file of the user's own that the user may not read is refused as such, before it is opened.
TEST_F(DumpRaces, AStoreFileTheUserMayNotReadIsRefusedForThat)
{
    constexpr uid_t nobody = 65534;
    const std::string file = path("unreadable.h5");
    make_store_file(file, "old");
    const bool root = ::geteuid() == 0;
    if (root)
    {
        // The dump runs as another account, which owns the folder and the file.
        ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(file.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
    const std::string before = file_text(file);
    capture.stream()->flush();
    const auto outcome = ostrana_testing::run_in_child(60, [&] {
        if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            return 2;
        data_store memory;
        memory.root().create_group("new");
        const bool dumped = memory.dump(file);
        capture.stream()->flush();
        return dumped ? 1 : 0;
    });
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    EXPECT_EQ(errors(), names{"Impossible to create or overwrite the path \"" + file + "\": Permission denied."});
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(file_text(file), before);
}


namespace {

// Exchanges what two paths name, as a program swapping two files does.
bool exchange_files(const std::string& first, const std::string& second)
{
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

// The paths whose files a test exchanges when the dump starts checking the file at its path, and
// again once its new file is written.
std::string exchanged_first;
std::string exchanged_second;
int exchanges_made = 0;

void exchange_at_check_and_commit(details::dump_stage stage, const std::string&)
{
    const bool at_first_check = stage == details::dump_stage::checking_target && exchanges_made == 0;
    const bool at_commit = stage == details::dump_stage::written_out && exchanges_made == 1;
    if ((at_first_check || at_commit) && exchange_files(exchanged_first, exchanged_second))
        ++exchanges_made;
}

} // namespace

// The file a dump checks is the one it has locked, and the one it replaces: a path exchanged with
// another while the dump checks its file, and back before the commit, does not let a text file
// pass for the store it was exchanged with.
TEST_F(DumpRaces, AFileExchangedWithAStoreDuringTheCheckIsCheckedAsItself)
{
    const std::string notes = path("notes.h5");
    const std::string store_file = path("store.h5");
    write_text(notes, "notes\n");
    make_store_file(store_file, "kept");
    exchanged_first = notes;
    exchanged_second = store_file;
    exchanges_made = 0;
    data_store memory = bulk_store(6.0);
    {
        const stage_hook hook(&exchange_at_check_and_commit);
        EXPECT_FALSE(memory.dump(notes));
    }
    EXPECT_EQ(errors(), names{"The file \"" + notes + "\" is currently used. Impossible to dump some content inside."});
    // Wherever the exchanges left them, the text file and the store are as they were.
    const bool back = exchanges_made % 2 == 0;
    const std::string text_at = back ? notes : store_file;
    EXPECT_TRUE(file_text(text_at) == "notes\n");
    EXPECT_TRUE(store_has_group(back ? store_file : notes, "kept"));
}
