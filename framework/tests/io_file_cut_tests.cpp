// The memory-mapped file device when another process cuts its file (truncate does not heed the
// device's advisory lock): reads and writes past the file's new end fail with the device's state
// instead of the process dying of SIGBUS, close tells when written bytes were lost, and a SIGBUS
// that is not the device's own still reaches the handler that was there before. Each case runs
// in a child process, which SIGBUS would end.
#include <pembrix/io_file.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <setjmp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace pembrix;

namespace {

constexpr int64_t mebibyte = 1 << 20;
constexpr int eof_fail = io_device::eofbit | io_device::failbit;

std::string pattern(int64_t length)
{
    std::string data(static_cast<size_t>(length), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 23);
    return data;
}

void write_file(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cuts the file to length from a process of its own, as another program would.
void cut_from_another_process(const std::filesystem::path& path, int64_t length)
{
    const pid_t cutter = fork();
    if (cutter == 0)
        _exit(::truncate(path.c_str(), length) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(cutter, &status, 0), cutter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs body(capture) in a child process, with the framework's log going to capture.
template <typename Body>
void expect_in_child(Body body)
{
    const auto outcome = ostrana_testing::run_in_child(60, [&] {
        ostrana_testing::log_capture capture;
        set_pembrix_logger(capture.stream());
        body(capture);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
}

struct IoFileCut : ::testing::Test
{
    std::string cut_message(int64_t length, int64_t mapped) const
    {
        return "error: The file '" + path.string() + "' was cut to " + std::to_string(length) +
               " bytes by another process while " + std::to_string(mapped) +
               " bytes of it were mapped: reads and writes past its end fail";
    }

    ostrana_testing::temp_dir dir;
    std::filesystem::path path = dir / "data.bin";
};

struct read_case
{
    const char* title;
    int64_t length; // of the file at open
    int64_t cut;    // the length another process leaves
    int64_t offset;
    int64_t count;
    int64_t copied; // bytes read before the file's new end
};

} // namespace

TEST_F(IoFileCut, ReadsPastTheNewEndFail)
{
    // Pages are 4096 bytes: 499,000 lies inside the page from 495,616 to 499,712, whose bytes
    // past the cut read as zeros through the view.
    const read_case cases[] = {
        {"cut to nothing", mebibyte, 0, 500'000, 10, 0},
        {"cut before the read", mebibyte, 100'000, 500'000, 10, 0},
        {"read across the cut", mebibyte, 499'000, 498'500, 1000, 500},
        {"read in the cut page past the cut", mebibyte, 499'000, 499'500, 100, 0},
        {"read up to the cut", mebibyte, 499'000, 498'000, 1000, 1000},
        {"read before the cut", mebibyte, 499'000, 1000, 4096, 4096},
        {"read in the last page of the view", mebibyte + 100, mebibyte + 50, mebibyte + 40, 30, 10},
        {"read across the last page of the view", mebibyte + 100, mebibyte - 10, mebibyte - 20, 60, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const std::string content = pattern(c.length);
        write_file(path, content);
        expect_in_child([&](const ostrana_testing::log_capture& capture) {
            io_file file;
            file.open(path, io_device::in);
            ASSERT_TRUE(file.is_good());
            cut_from_another_process(path, c.cut);

            std::string out(static_cast<size_t>(c.count), '\0');
            file.seek(c.offset, 0);
            EXPECT_EQ(file.peek(out.data(), c.count), c.copied);
            file.read(out.data(), c.count);
            EXPECT_EQ(file.state(), c.copied < c.count ? eof_fail : io_device::goodbit);
            EXPECT_TRUE(out.substr(0, static_cast<size_t>(c.copied)) ==
                        content.substr(static_cast<size_t>(c.offset), static_cast<size_t>(c.copied)));
            EXPECT_EQ(file.size(), c.length); // the view keeps its length

            // Reads before the cut go on.
            file.clear();
            file.seek(0, 0);
            std::string start(100, '\0');
            file.read(start.data(), 100);
            EXPECT_EQ(file.state(), c.cut >= 100 ? io_device::goodbit : eof_fail);
            EXPECT_EQ(start.substr(0, static_cast<size_t>(std::min<int64_t>(c.cut, 100))),
                      content.substr(0, static_cast<size_t>(std::min<int64_t>(c.cut, 100))));
            file.clear();
            file.close();
            EXPECT_TRUE(file.is_good());

            const auto messages = capture.messages();
            if (c.copied < c.count)
                EXPECT_EQ(messages, std::vector<std::string>{cut_message(c.cut, c.length)});
            else
                EXPECT_TRUE(messages.empty());
        });
    }
}

TEST_F(IoFileCut, WritesPastTheNewEndFailAndCloseTellsOfTheBytesLost)
{
    const std::string content = pattern(mebibyte);
    write_file(path, content);
    expect_in_child([&](const ostrana_testing::log_capture& capture) {
        io_file file;
        file.open(path, io_device::in | io_device::out);
        ASSERT_TRUE(file.is_good());
        cut_from_another_process(path, 100'000);

        file.seek(500'000, 0);
        file.write("xyz", 3);
        EXPECT_EQ(file.state(), io_device::badbit);
        file.clear();
        file.seek(100'500, 0); // in the page the cut falls in, past the cut
        file.write("xyz", 3);
        EXPECT_EQ(file.state(), io_device::badbit);
        file.clear();
        file.seek(mebibyte, 0); // a growth would put zeros in place of the bytes cut off
        file.write("xyz", 3);
        EXPECT_EQ(file.state(), io_device::badbit);
        file.clear();
        file.seek(1000, 0); // inside the file
        file.write("xyz", 3);
        EXPECT_EQ(file.state(), io_device::goodbit);
        file.seek(99'990, 0);
        char out[20] = {};
        file.read(out, 20);
        EXPECT_EQ(file.state(), eof_fail);
        file.clear();

        // The file keeps the length it was cut to, not zeros in place of the bytes lost.
        file.close();
        EXPECT_EQ(file.state(), io_device::failbit);
        EXPECT_FALSE(file.is_open());
        const std::string kept = read_file(path);
        EXPECT_EQ(kept.size(), 100'000u);
        EXPECT_TRUE(kept == content.substr(0, 1000) + "xyz" + content.substr(1003, 100'000 - 1003));
        EXPECT_EQ(capture.messages(),
                  (std::vector<std::string>{cut_message(100'000, mebibyte),
                                            "error: The file '" + path.string() +
                                                "' is closed with 100000 bytes instead of the 1048576 written: "
                                                "the bytes past its cut are lost"}));
    });
}

// Past the cut but in the page it falls in, a write meets no fault: the next growth refuses to
// put zeros in place of the bytes cut off, and close finds the file shorter than the bytes
// written.
TEST_F(IoFileCut, WriteIntoThePageOfTheCutIsFoundByGrowthAndClose)
{
    for (const bool growing : {false, true})
    {
        SCOPED_TRACE(growing ? "then a growth" : "then close");
        expect_in_child([&](const ostrana_testing::log_capture& capture) {
            io_file file;
            file.open(path, io_device::out | io_device::trunc);
            file.write(pattern(65'000).data(), 65'000);
            ASSERT_TRUE(file.is_good());
            ASSERT_EQ(file.size(), 65'536);
            cut_from_another_process(path, 62'000);
            file.seek(62'100, 0);
            file.write("xyz", 3);
            EXPECT_TRUE(file.is_good());
            if (growing)
            {
                file.seek(0, 2);
                file.write("xyz", 3);
                EXPECT_EQ(file.state(), io_device::badbit);
                EXPECT_EQ(file.size(), 65'536);
                file.clear();
            }
            file.close();
            EXPECT_EQ(file.state(), io_device::failbit);
            const std::string kept = read_file(path);
            EXPECT_EQ(kept.size(), 62'000u);
            EXPECT_TRUE(kept == pattern(62'000));
            EXPECT_EQ(capture.messages().size(), 2u);
        });
    }
}

// A cut that leaves every byte written loses nothing: close cuts the file to them as usual.
TEST_F(IoFileCut, CutPastTheBytesWrittenLosesNothing)
{
    expect_in_child([&](const ostrana_testing::log_capture& capture) {
        io_file file;
        file.open(path, io_device::out | io_device::trunc);
        file.write("0123456789", 10);
        cut_from_another_process(path, 5000);
        file.write("abc", 3);
        EXPECT_TRUE(file.is_good());
        file.close();
        EXPECT_TRUE(file.is_good());
        EXPECT_EQ(read_file(path), "0123456789abc");
        EXPECT_TRUE(capture.messages().empty());
    });
}

// Threads read their own devices, whose files were cut, at once: each fault is caught on the
// thread that met it.
TEST_F(IoFileCut, ThreadsReadingCutFilesEachFail)
{
    constexpr int threads = 4;
    constexpr int rounds = 50;
    std::vector<std::filesystem::path> paths;
    for (int t = 0; t < threads; ++t)
    {
        paths.push_back(dir / ("data" + std::to_string(t) + ".bin"));
        write_file(paths.back(), pattern(mebibyte));
    }
    expect_in_child([&](const ostrana_testing::log_capture&) {
        std::vector<std::thread> readers;
        std::vector<int> failures(threads, 0);
        for (int t = 0; t < threads; ++t)
            readers.emplace_back([&, t] {
                for (int round = 0; round < rounds; ++round)
                {
                    write_file(paths[t], pattern(mebibyte));
                    io_file file;
                    file.open(paths[t], io_device::in);
                    if (::truncate(paths[t].c_str(), 4096 * (t + 1)) != 0)
                        continue;
                    char out[64];
                    file.seek(500'000 + 4096 * round, 0);
                    file.read(out, sizeof out);
                    failures[t] += file.state() == eof_fail ? 1 : 0;
                }
            });
        for (auto& reader : readers)
            reader.join();
        for (int t = 0; t < threads; ++t)
            EXPECT_EQ(failures[t], rounds) << "thread " << t;
    });
}

namespace {

sigjmp_buf* earlier_handler_resume = nullptr;
volatile sig_atomic_t earlier_handler_calls = 0;

void earlier_handler(int)
{
    earlier_handler_calls = earlier_handler_calls + 1;
    if (earlier_handler_resume == nullptr)
        _exit(4); // a fault of the device's own copy, which should not come here
    siglongjmp(*earlier_handler_resume, 1);
}

// The exit code of a child that finds the device's handler installed before its own.
constexpr int guard_installed_before = 77;

} // namespace

// Only the device's own copies are guarded: a SIGBUS elsewhere, such as a read through data()
// past the cut, goes to the handler installed before the device, or ends the process.
TEST_F(IoFileCut, OtherFaultsReachTheEarlierHandler)
{
    write_file(path, pattern(mebibyte));
    const auto chained = ostrana_testing::run_in_child(60, [&] {
        struct sigaction action {};
        action.sa_handler = &earlier_handler;
        action.sa_flags = SA_NODEFER;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGBUS, &action, nullptr) != 0)
            return 2;

        io_file file;
        file.open(path, io_device::in);
        // The device's handler is installed once per process, by its first view.
        struct sigaction current {};
        sigaction(SIGBUS, nullptr, &current);
        if (current.sa_handler == &earlier_handler)
            return guard_installed_before;
        cut_from_another_process(path, 0);
        char c = 0;
        file.seek(500'000, 0);
        file.read(&c, 1);
        EXPECT_EQ(file.state(), eof_fail);
        EXPECT_EQ(earlier_handler_calls, 0);

        sigjmp_buf resume;
        earlier_handler_resume = &resume;
        if (sigsetjmp(resume, 1) == 0)
            (void)*static_cast<const volatile char*>(file.data() + 500'000);
        EXPECT_EQ(earlier_handler_calls, 1);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    if (chained.exited && chained.exit_code == guard_installed_before)
        GTEST_SKIP() << "an earlier test of this process mapped a file first: run this test on its own";
    EXPECT_TRUE(chained.exited && chained.exit_code == 0) << chained.describe();

    // Without a handler of its own the process ends as it would without the device (the
    // sanitizers' handler reports the fault and exits with 1).
    write_file(path, pattern(mebibyte));
    const auto ended = ostrana_testing::run_in_child(60, [&] {
        io_file file;
        file.open(path, io_device::in);
        if (::truncate(path.c_str(), 0) != 0)
            return 2;
        (void)*static_cast<const volatile char*>(file.data() + 500'000);
        return 0;
    });
    EXPECT_TRUE(ended.signal == SIGBUS || (ended.exited && ended.exit_code == 1)) << ended.describe();
}
