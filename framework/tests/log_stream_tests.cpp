// Log streams and sinks: level filtering, the exact line format, sink sharing and files.
#include <pembrix/log.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/temp_dir.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace pembrix;

namespace {

// Binary mode keeps the bytes as they are, so the tests can look for "\r\n". A file that cannot be
// opened reads as an empty string, with no error.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives a test a stream over a file sink in a temporary folder of its own, so that what was logged
// can be read back as text.
struct file_stream
{
    explicit file_stream(std::string name = "test", bool truncate = true)
        : sink(std::make_shared<log_sink_file>(dir / "log.txt", truncate)),
          stream(std::make_shared<log_stream>(std::move(name), sink))
    {
    }

    std::string text()
    {
        // Lines still buffered in the sink would be absent from the file, so the flush has to come
        // before the read.
        stream->flush();
        return read_file(dir / "log.txt");
    }

    // The order of these members matters: the folder must exist before the sink opens its file in
    // it, and the sink before the stream that takes it. Destruction runs the other way, so the
    // folder goes last.
    ostrana_testing::temp_dir dir;
    std::shared_ptr<log_sink_file> sink;
    std::shared_ptr<log_stream> stream;
};

} // namespace

TEST(LogStream, NewStreamIsSilentUntilLevelIsLowered)
{
    file_stream f;
    // The fixture sets no level, so this is the level a stream has from construction: even
    // critical records are held back until a test lowers it.
    EXPECT_EQ(f.stream->level(), log_level::off);
    EXPECT_FALSE(f.stream->should_log(log_level::critical));
    f.stream->critical("not written");
    EXPECT_EQ(f.text(), "");

    f.stream->set_level(log_level::trace);
    f.stream->critical("written");
    EXPECT_NE(f.text().find("written"), std::string::npos);
}

TEST(LogStream, LevelFiltersLowerRecords)
{
    file_stream f;
    f.stream->set_level(log_level::warning);
    f.stream->trace("t");
    f.stream->debug("d");
    f.stream->info("i");
    f.stream->warn("w");
    f.stream->error("e");
    f.stream->critical("c");
    const std::string text = f.text();
    // A bare "t" would also be found in the stream name "test" or in "critical". The closing
    // bracket before it and the line end after it tie the search to the message itself.
    EXPECT_EQ(text.find("] t\r\n"), std::string::npos);
    EXPECT_EQ(text.find("] d\r\n"), std::string::npos);
    EXPECT_EQ(text.find("] i\r\n"), std::string::npos);
    EXPECT_NE(text.find("[warning] w\r\n"), std::string::npos);
    EXPECT_NE(text.find("[error] e\r\n"), std::string::npos);
    EXPECT_NE(text.find("[critical] c\r\n"), std::string::npos);
}

TEST(LogStream, FileLineHasTheExactFormat)
{
    file_stream f("name");
    f.stream->set_level(log_level::trace);
    f.stream->log(log_level::warning, "value {} of {:03d}", "x", 7);
    const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[name\] \[warning\] value x of 007\r\n)");
    // regex_match must cover the whole text, so a second line or a stray byte fails as well. The
    // format {:03d} turns 7 into 007.
    EXPECT_TRUE(std::regex_match(f.text(), line)) << f.text();
}

TEST(LogStream, EmptyNameLeavesOutTheNamePart)
{
    file_stream f("");
    f.stream->set_level(log_level::trace);
    f.stream->info("text");
    // With an empty name the level follows the time directly; an empty pair of brackets between
    // them would not match.
    const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[info\] text\r\n)");
    EXPECT_TRUE(std::regex_match(f.text(), line)) << f.text();
}

TEST(LogStream, MessageWithoutArgumentsKeepsBracesLiteral)
{
    file_stream f;
    f.stream->set_level(log_level::trace);
    // With no arguments the text is not read as a format, in which {} and {:x} would lack their
    // values. The std::string overload below behaves alike.
    f.stream->log(log_level::error, "a {} b {:x}");
    f.stream->error(std::string("c {}"));
    const std::string text = f.text();
    EXPECT_NE(text.find("] a {} b {:x}\r\n"), std::string::npos);
    EXPECT_NE(text.find("] c {}\r\n"), std::string::npos);
}

TEST(LogSink, FileTruncatesOrAppends)
{
    ostrana_testing::temp_dir dir;
    const auto path = dir / "sub" / "folder" / "file.log"; // missing folders are made
    // Each pass drops its stream, and the sink with it, before the next opens the same path. The
    // file holds one line after the first pass, two after the appending one and one again after
    // the last, so a count of 1 shows that truncation took place.
    for (bool truncate : {true, false, true})
    {
        auto stream = std::make_shared<log_stream>("s", std::make_shared<log_sink_file>(path, truncate));
        stream->set_level(log_level::info);
        stream->info("line");
    }
    // The last stream truncated: only its line is left.
    const auto truncated = read_file(path);
    EXPECT_EQ(std::count(truncated.begin(), truncated.end(), '\n'), 1);
    {
        // Appending to the one line left above gives the count of 2 checked below.
        auto stream = std::make_shared<log_stream>("s", std::make_shared<log_sink_file>(path, false));
        stream->set_level(log_level::info);
        stream->info("line");
    }
    const auto text = read_file(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// A daemon closes every descriptor after start-up and opens files of its own, which may take the
// log's number: the log's lines once went into the program's file. They go into the log file,
// opened again by its path, and the program's file, at the number that was the log's, is left
// alone, also when the sink goes.
TEST(LogSink, AFileOfTheProgramAtTheLogsNumberGetsNoLine)
{
    ostrana_testing::temp_dir dir;
    const auto log_path = dir / "trace.log";
    const auto own_path = dir / "own.txt";
    {
        auto stream = std::make_shared<log_stream>("s", std::make_shared<log_sink_file_threaded>(log_path, true));
        stream->set_level(log_level::info);
        stream->info("before");
        stream->flush();
        struct stat log_status = {};
        ASSERT_EQ(::stat(log_path.c_str(), &log_status), 0);
        int number = -1;
        // Finds the sink's descriptor from outside: the one whose device and inode are those of
        // the log file. The search starts at 3 to pass over the standard streams, and fstat simply
        // fails for numbers that are not open.
        for (int descriptor = 3; descriptor < 1024 && number < 0; ++descriptor)
        {
            struct stat status = {};
            if (::fstat(descriptor, &status) == 0 && status.st_dev == log_status.st_dev &&
                status.st_ino == log_status.st_ino)
                number = descriptor;
        }
        ASSERT_GE(number, 0);
        ::close(number);
        // open returns the lowest free number, which should be the one just closed. The assertion
        // below stops the test if it is not, since the rest would then prove nothing.
        const int own = ::open(own_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_EQ(own, number);
        ASSERT_EQ(::write(own, "the program's own\n", 18), 18);
        stream->info("after");
        stream->flush();
        // This drops the last owner of the sink, so its destructor runs here. Had it closed the
        // number it once held, the write below would fail.
        stream.reset();
        // Still the program's, and open.
        EXPECT_EQ(::write(own, "more\n", 5), 5);
        ::close(own);
    }
    // The comparison is exact, so any log line that strayed into the program's file shows up here.
    EXPECT_EQ(read_file(own_path), "the program's own\nmore\n");
    const std::string log = read_file(log_path);
    EXPECT_NE(log.find("] before\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] after\r\n"), std::string::npos) << log;
}

TEST(LogSink, UnopenableFileThrows)
{
    ostrana_testing::temp_dir dir;
    // A regular file stands where the path needs a folder, so the log's folder can be neither
    // found nor made.
    std::ofstream(dir / "plain").put('x');
    EXPECT_THROW(log_sink_file(dir / "plain" / "below.log", true), std::exception);
}

// What is not a regular file is refused without being opened: opening a FIFO for writing would
// wait for a reader for ever. Each kind of file, reached directly or through a link, in a child
// that a hang cannot outlive; both file sink kinds.
TEST(LogSink, IrregularFilesAreRefusedWithoutWaiting)
{
    ostrana_testing::temp_dir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Binding is enough to create the socket's file; nothing needs to listen or connect.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket").string();
    // The strict comparison leaves room for the terminating zero, which copy does not write; it is
    // there because the address starts out zeroed.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
    std::filesystem::create_symlink("/dev/null", dir / "link-to-device");

    // Each file name is paired with words the exception's message must contain. The links expect
    // the kind of their target, not of the link.
    const std::pair<const char*, const char*> cases[] = {
        {"fifo", "a FIFO"},           {"link-to-fifo", "a FIFO"}, {"socket", "a socket"},
        {"link-to-device", "a character device"}, {"folder", "a folder"},
    };
    for (const auto& [name, kind] : cases)
    {
        const auto path = dir / name;
        // The exit code tells what went wrong: 0 means that both sink kinds refused the path, 2
        // that a constructor returned without throwing, and 3 that the message did not name the
        // kind.
        const auto outcome = ostrana_testing::run_in_child(10, [&] {
            for (bool threaded : {false, true})
            {
                try
                {
                    if (threaded)
                        log_sink_file_threaded(path, true);
                    else
                        log_sink_file(path, true);
                    return 2;
                }
                catch (const std::exception& error)
                {
                    if (std::string(error.what()).find(kind) == std::string::npos)
                        return 3;
                }
            }
            return 0;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << name << ": " << outcome.describe();
    }
    close(listener);
}

TEST(LogSink, DistributionFansOutAndReplacesItsList)
{
    ostrana_testing::temp_dir dir;
    auto first = std::make_shared<log_sink_file>(dir / "a.log", true);
    auto second = std::make_shared<log_sink_file_threaded>(dir / "b.log", true);
    auto dist = std::make_shared<log_sink_distribution_threaded>();
    auto stream = std::make_shared<log_stream>("d", dist);
    stream->set_level(log_level::trace);

    // No list has been set yet, so the distribution has nowhere to pass this record; it is not
    // kept for sinks that come later.
    stream->info("never set: discarded");
    dist->set_sinks({first, second});
    stream->info("both");
    // The new list replaces the old one rather than adding to it, so the first sink gets nothing
    // from here on.
    dist->set_sinks({second});
    stream->info("second only");
    dist->set_sinks({});
    stream->info("empty again: discarded");
    stream->flush();
    first.reset(); // the back end's sinks are shared: dropping the wrappers changes nothing
    second.reset();

    // The flush above ran while the list was empty. The files are read only once the stream and
    // the distribution are gone too, when nothing in the test holds the sinks any more.
    stream.reset();
    dist.reset();
    const auto a = read_file(dir / "a.log");
    const auto b = read_file(dir / "b.log");
    EXPECT_EQ(a.find("discarded"), std::string::npos);
    EXPECT_NE(a.find("both"), std::string::npos);
    EXPECT_EQ(a.find("second only"), std::string::npos);
    EXPECT_NE(b.find("both"), std::string::npos);
    EXPECT_NE(b.find("second only"), std::string::npos);
    EXPECT_EQ(b.find("discarded"), std::string::npos);
}

TEST(LogSink, StreamKeepsASharedSinkAlive)
{
    ostrana_testing::temp_dir dir;
    auto sink = std::make_shared<log_sink_file>(dir / "kept.log", true);
    auto stream = std::make_shared<log_stream>("k", sink);
    stream->set_level(log_level::info);
    // From here the stream's share is the only one left in the test, so the next line can reach
    // the file only if the stream owns the sink jointly.
    sink.reset();
    stream->info("still written");
    stream->flush();
    EXPECT_NE(read_file(dir / "kept.log").find("still written"), std::string::npos);
}

TEST(LogSink, StreamOverPlainPointerLeavesTheSinkToItsOwner)
{
    ostrana_testing::temp_dir dir;
    log_sink_file sink(dir / "owned.log", true);
    {
        // The sink is a local object and must outlive the stream. If the stream deleted it at the
        // end of this block, the second stream below would write through a dead pointer.
        log_stream stream("p", &sink);
        stream.set_level(log_level::info);
        stream.info("first");
        stream.flush();
    }
    log_stream again("p2", &sink);
    again.set_level(log_level::info);
    again.info("second");
    again.flush();
    const auto text = read_file(dir / "owned.log");
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
}

TEST(LogSink, ConsoleKindsConstructAndWrite)
{
    // Standard output is not a terminal under the test runner, so the colour kinds write plain lines.
    std::vector<std::shared_ptr<log_sink>> sinks{
        std::make_shared<log_sink_null>(), std::make_shared<log_sink_null_threaded>(),
        std::make_shared<log_sink_stdout>(), std::make_shared<log_sink_stdout_threaded>(),
        std::make_shared<log_sink_stdout_colour>(), std::make_shared<log_sink_stdout_colour_threaded>(),
        std::make_shared<log_sink_distribution>()};
    for (const auto& sink : sinks)
    {
        // Even the null sinks and a distribution without a list must have a back end for a stream
        // to log through.
        EXPECT_NE(sink->handle(), nullptr);
        log_stream stream("console", sink);
        stream.set_level(log_level::info);
        stream.info("console line");
    }
}

TEST(LogSink, CollectorKeepsOneLevelOfItsThreadWhileCollecting)
{
    // Keeps records of level warning, at most 2 of them for each collection.
    auto collector = std::make_shared<log_sink_collector_threaded>(log_level::warning, 2);
    auto dist = std::make_shared<log_sink_distribution_threaded>();
    dist->set_sinks({collector});
    log_stream stream("c", dist);
    stream.set_level(log_level::trace);

    stream.warn("before start: discarded");
    collector->start();
    stream.info("another level");
    // The level is matched exactly and is no threshold: an error is left out although it ranks
    // above a warning.
    stream.error("another level too");
    stream.warn("kept {}", 1);
    // The collector keeps to the thread that called start. Joining at once makes sure this record
    // has been logged before the next one.
    std::thread([&] { stream.warn("another thread"); }).join();
    stream.warn("kept 2");
    stream.warn("beyond the limit");
    stream.warn("beyond the limit again");
    auto first = collector->stop();
    EXPECT_EQ(first.texts, (std::vector<std::string>{"kept 1", "kept 2"}));
    // Counts just the two warnings beyond the limit; the records of other levels and of the other
    // thread are not counted as dropped.
    EXPECT_EQ(first.dropped, 2U);

    stream.warn("after stop: discarded");
    // A stop with no start since the last one returns nothing, and the warning logged in between
    // is not carried over.
    EXPECT_TRUE(collector->stop().texts.empty());
    collector->start();
    stream.warn("a new start begins empty");
    const auto second = collector->stop();
    EXPECT_EQ(second.texts, (std::vector<std::string>{"a new start begins empty"}));
    EXPECT_EQ(second.dropped, 0U);
}

// A text quoted into a record (a label from a file) cannot end the line, start a forged record or
// send commands to a terminal: the record stays one line, its controls escaped.
TEST(LogStream, RecordTextIsOneLineWithControlsEscaped)
{
    file_stream f("name");
    f.stream->set_level(log_level::trace);
    f.stream->warn("label '{}'", "K\x1B[2J\x07\r\n[2099-01-01 00:00:00.000] [name] [info] forged\xC2\x9B\xFF");
    f.stream->error(std::string("plain\nmessage"));
    f.stream->info("a final line break only ends the record\r\n");
    const std::string text = f.text();
    const std::regex lines(R"(\[[^\]]+\] \[name\] \[warning\] label 'K\\x1b\[2J\\x07\\r\\n\[2099-01-01 00:00:00\.000\] )"
                           R"(\[name\] \[info\] forged\\u009b\\xff'\r\n)"
                           R"(\[[^\]]+\] \[name\] \[error\] plain\\nmessage\r\n)"
                           R"(\[[^\]]+\] \[name\] \[info\] a final line break only ends the record\r\n)");
    // Matching the whole text proves that there are exactly three lines: the break inside
    // "plain\nmessage" is escaped, while the one ending the last message merges with the record's
    // own line end and leaves no blank line.
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}
