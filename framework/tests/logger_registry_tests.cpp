// The process-wide logger registry. CTest runs every case in a process of its own.
#include <pembrix/log.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace pembrix;

TEST(LoggerRegistry, GetLoggerMakesEntersAndReturnsTheSameStream)
{
    set_default_log_level(log_level::info);
    auto a = get_logger("fresh", true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "fresh");
    EXPECT_EQ(a->level(), log_level::info);
    EXPECT_EQ(get_logger("fresh", true), a);
    EXPECT_EQ(get_logger("fresh", false), a);
}

TEST(LoggerRegistry, RegisterReplacesAndUnregisterRemoves)
{
    auto first = get_logger("taken", true);
    auto second = make_default_logger("taken");
    EXPECT_EQ(register_logger(second, true), second);
    EXPECT_EQ(get_logger("taken", true), second);

    unregister_logger("taken", true);
    EXPECT_NE(get_logger("taken", true), second);
    unregister_logger("never entered", true); // nothing happens
}

TEST(LoggerRegistry, DefaultsApplyOnlyToStreamsMadeAfterwards)
{
    auto before = make_default_logger("before");
    set_default_log_level(log_level::debug);
    auto after = make_default_logger("after");
    EXPECT_EQ(before->level(), log_level::off);
    EXPECT_EQ(after->level(), log_level::debug);
    // make_default_logger does not enter the stream
    EXPECT_NE(get_logger("after", true), after);
}

TEST(LoggerRegistry, EmptyDefaultSinkInstallsANullSink)
{
    install_default_log_sink(nullptr);
    set_default_log_level(log_level::trace);
    auto stream = make_default_logger("null sink");
    stream->critical("goes nowhere"); // a real sink is there: no crash
    SUCCEED();
}

TEST(LoggerRegistry, DefaultSinkReceivesNewStreams)
{
    ostrana_testing::temp_dir dir;
    install_default_log_sink(std::make_shared<log_sink_file>(dir / "default.log", true));
    set_default_log_level(log_level::trace);
    auto stream = get_logger("on default", true);
    stream->info("hello");
    stream->flush();
    std::ifstream in(dir / "default.log");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("[on default] [info] hello"), std::string::npos);
}

TEST(LoggerRegistry, InstallingAMapCopiesEntriesAndTheOldMapKeepsItsOwn)
{
    auto own = get_logger("own stream", true);
    auto framework = get_pembrix_logger();

    logger_map host;
    auto host_pembrix = make_default_logger("pembrix");
    host["pembrix"] = host_pembrix;
    host["host only"] = make_default_logger("host only");

    install_logger_registry(&host);
    EXPECT_EQ(host.at("own stream"), own);
    EXPECT_EQ(host.at("pembrix"), framework); // replaced by the framework's entry
    EXPECT_EQ(get_logger("host only", true), host.at("host only"));

    auto made_on_host = get_logger("made on host", true);
    EXPECT_EQ(host.at("made on host"), made_on_host);

    install_logger_registry(&host); // already current: nothing changes
    install_logger_registry(nullptr);
    // The own map now holds every entry of the host's map; the host keeps its entries too.
    EXPECT_EQ(get_logger("made on host", true), made_on_host);
    EXPECT_EQ(get_logger("host only", true), host.at("host only"));
    EXPECT_EQ(host.size(), 4u);

    install_logger_registry(nullptr); // own map already current: nothing changes
    EXPECT_EQ(get_logger("own stream", true), own);
}

TEST(LoggerRegistry, SetPembrixLoggerFirstStillEntersTheDefaultStream)
{
    auto mine = std::make_shared<log_stream>("mine", std::make_shared<log_sink_null>());
    set_pembrix_logger(mine);
    EXPECT_EQ(get_pembrix_logger(), mine);
    auto entered = get_logger("pembrix", true);
    EXPECT_NE(entered, mine);
    EXPECT_EQ(entered->name(), "pembrix");
}

TEST(LoggerRegistry, LoggingWhileTheProcessExitsNeverReachesAReleasedStream)
{
    // The probe program loads a library whose static object, made before the framework stream,
    // logs from its destructor; with "handler" an exit handler registered before the framework
    // was loaded logs after the framework's statics are gone (into a silent stream).
    struct exit_case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> expected_lines;
    };
    const exit_case cases[] = {
        {{}, {"framework stream made", "written by a static destructor"}},
        {{"handler"}, {"framework stream made", "written by a static destructor", "logged at exit"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.empty() ? "static object" : c.arguments.front());
        ostrana_testing::temp_dir dir;
        const auto output = dir / "output.txt";
        std::vector<std::string> words = {EXIT_LOGGING_PROBE_FILE, EXIT_LOGGING_LIBRARY_FILE};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        const auto outcome = ostrana_testing::run_in_child(60, [&] {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
                return 126;
            std::vector<char*> argv;
            for (auto& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            return 127;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();

        std::ifstream in(output);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(in, line))
        {
            // Log lines end with their text (and a carriage return); the probe's own line is bare.
            if (line.ends_with('\r'))
                line.pop_back();
            for (const auto& expected : c.expected_lines)
                if (line.ends_with(expected))
                    lines.push_back(expected);
        }
        EXPECT_EQ(lines, c.expected_lines);
    }
}
