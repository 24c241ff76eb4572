// The command-line parser: typed options with defaults, the positional list, counts, floating
// point texts, and failures logged on "pembrix".
#include <pembrix/cmdline_parser.h>
#include <pembrix/log.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/log_capture.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

using pembrix::cmdline_parser;

namespace {

void declare(cmdline_parser& parser)
{
    parser.add_option("l", "level", "Processing level", 1)
        .add_option("c", "cutoff", "Cut-off frequency", 6.0)
        .add_option("v", "verbose", "Talk more", false)
        .add_option("", "quiet", "Talk less", true)
        .add_option("o", "output", "Output file", "out.h5")
        .add_option("", "label", "Label", std::string_view("none"))
        .add_option("files");
}

} // namespace

TEST(CmdlineParser, ValuesAndCounts)
{
    struct expected
    {
        const char* name;
        const char* value;
        std::uint64_t count;
    };
    struct parse_case
    {
        std::vector<std::string> arguments;
        std::vector<expected> results;
    };
    const parse_case cases[] = {
        // Nothing given: every declared option reads its default text, counted 0.
        {{"tool"},
         {{"level", "1", 0}, {"cutoff", "6.", 0}, {"verbose", "false", 0}, {"quiet", "true", 0},
          {"output", "out.h5", 0}, {"label", "none", 0}, {"files", "", 0}}},
        {{"tool", "--level=3"}, {{"level", "3", 1}}},
        {{"tool", "--level", "-4"}, {{"level", "-4", 1}}},
        {{"tool", "-l", "7", "--level=8"}, {{"level", "8", 2}}}, // given twice: the last value, counted twice
        {{"tool", "--cutoff=0.25"}, {{"cutoff", "0.25", 1}}},
        {{"tool", "--cutoff", "3"}, {{"cutoff", "3.", 1}}},
        {{"tool", "-c", "2.5"}, {{"cutoff", "2.5", 1}}},
        {{"tool", "--cutoff=-0.125"}, {{"cutoff", "-0.125", 1}}},
        {{"tool", "--cutoff=1e-7"}, {{"cutoff", "0.", 1}}}, // "%f" keeps six decimals
        {{"tool", "--verbose"}, {{"verbose", "true", 1}}},
        {{"tool", "-v"}, {{"verbose", "true", 1}}},
        {{"tool", "--quiet=false"}, {{"quiet", "false", 1}}},
        {{"tool", "-o", "result.h5", "--label=trial 1"}, {{"output", "result.h5", 1}, {"label", "trial 1", 1}}},
        {{"tool", "a.txt", "b.txt"}, {{"files", "a.txt,b.txt", 2}}},
        {{"tool", "a.txt", "--level=2", "b.txt"}, {{"files", "a.txt,b.txt", 2}, {"level", "2", 1}}},
        // Undeclared options are skipped.
        {{"tool", "--unknown=5", "--level=2"}, {{"level", "2", 1}, {"unknown", "", 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "no arguments");
        cmdline_parser parser("tool", "Processes acquisitions.");
        declare(parser);
        ASSERT_TRUE(parser.parse(c.arguments));
        for (const auto& e : c.results)
        {
            EXPECT_EQ(parser.value(e.name), e.value) << e.name;
            EXPECT_EQ(parser.count(e.name), e.count) << e.name;
        }
    }
}

TEST(CmdlineParser, EachParseStartsFromEmptyResults)
{
    cmdline_parser parser("tool", "Processes acquisitions.");
    declare(parser);
    ASSERT_TRUE(parser.parse({"tool", "--level=5", "a.txt"}));
    ASSERT_TRUE(parser.parse({"tool"}));
    EXPECT_EQ(parser.value("level"), "1");
    EXPECT_EQ(parser.count("level"), 0u);
    EXPECT_EQ(parser.value("files"), "");
    EXPECT_EQ(parser.count("files"), 0u);
}

TEST(CmdlineParser, RefusedArgumentsAreLoggedAndReportedFalse)
{
    ostrana_testing::log_capture capture;
    set_pembrix_logger(capture.stream());
    for (std::vector<std::string> arguments : {std::vector<std::string>{"tool", "--level=abc"},
                                               {"tool", "--cutoff", "fast"},
                                               {"tool", "--level"}})
    {
        SCOPED_TRACE(arguments[1]);
        cmdline_parser parser("tool", "Processes acquisitions.");
        declare(parser);
        EXPECT_FALSE(parser.parse(arguments));
        EXPECT_EQ(parser.value("level"), ""); // nothing entered before the failure
    }
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& m : messages)
        EXPECT_EQ(m.rfind("error: ", 0), 0u) << m;
    EXPECT_NE(messages[0].find("abc"), std::string::npos);
}

TEST(CmdlineParser, RefusedDeclarationsAreLoggedNotThrown)
{
    ostrana_testing::log_capture capture;
    set_pembrix_logger(capture.stream());
    cmdline_parser parser("tool", "");
    parser.add_option("l", "level", "", 1).add_option("", "level", "taken twice", 2.0).add_option("files");
    parser.add_option("files");
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("error: Cannot declare the command-line option 'level': ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1].rfind("error: Cannot declare the positional option 'files': ", 0), 0u) << messages[1];
    ASSERT_TRUE(parser.parse({"tool", "--level=4", "a", "b"}));
    EXPECT_EQ(parser.value("level"), "4"); // the first declaration stands
    EXPECT_EQ(parser.value("files"), "a,b");
}

// A declaration refused for its long name leaves its short name with the option library, which
// then takes the argument after it as its value, however long and whatever it starts with: the
// screen of long arguments follows the library there too.
TEST(CmdlineParser, TheShortNameOfADeclarationRefusedForItsLongNameTakesTheNextArgument)
{
    ostrana_testing::log_capture capture;
    set_pembrix_logger(capture.stream());
    cmdline_parser parser("tool", "");
    parser.add_option("o", "output", "", "out.h5").add_option("x", "output", "taken twice", "other");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_TRUE(parser.parse({"tool", "-x", "-" + std::string(2000, 'v')}));
    EXPECT_EQ(parser.value("output"), "out.h5");
    EXPECT_EQ(capture.messages().size(), 1u);
}

TEST(CmdlineParser, HelpShowsUsageDefaultsAndPositionalName)
{
    cmdline_parser parser("tool", "Processes acquisitions.");
    declare(parser);
    const auto help = parser.help();
    EXPECT_NE(help.find("Processes acquisitions."), std::string::npos);
    EXPECT_NE(help.find("Usage:"), std::string::npos);
    EXPECT_NE(help.find("tool [OPTION...] files"), std::string::npos);
    EXPECT_NE(help.find("--cutoff"), std::string::npos);
    EXPECT_NE(help.find("6.000000"), std::string::npos); // the default text in "%f" form
    EXPECT_NE(help.find("out.h5"), std::string::npos);
}

TEST(CmdlineParser, LaterPositionalNameReplacesTheFirst)
{
    cmdline_parser parser("tool", "");
    parser.add_option("inputs").add_option("files");
    ASSERT_TRUE(parser.parse({"tool", "a.c3d"}));
    EXPECT_EQ(parser.value("files"), "a.c3d");
    EXPECT_EQ(parser.count("files"), 1u);
    EXPECT_EQ(parser.value("inputs"), "");
}

TEST(CmdlineParser, UnknownNamesReadEmpty)
{
    cmdline_parser parser("tool", "Processes acquisitions.");
    declare(parser);
    EXPECT_EQ(parser.value("level"), ""); // before any parse
    ASSERT_TRUE(parser.parse({"tool"}));
    EXPECT_EQ(parser.value("never declared"), "");
    EXPECT_EQ(parser.count("never declared"), 0u);
}

namespace {

// The longest option the parser hands to the option library's pattern matching.
constexpr std::size_t bound = 1024;

std::string digits(std::size_t count)
{
    return std::string(count - 1, '0') + "7"; // reads as 7 however long
}

// Runs body on a thread of its own with a stack of the given size, so that recursion that
// grows with an argument's length shows well before the default stack would give way.
bool run_with_stack(std::size_t stack_size, const std::function<void()>& body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, [](void* b) -> void* {
        (*static_cast<const std::function<void()>*>(b))();
        return nullptr;
    }, const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    return started && pthread_join(thread, nullptr) == 0;
}

struct long_argument_case
{
    const char* title;
    std::vector<std::string> arguments;
    bool parsed;
    // On success, the values read back; on refusal, a fragment of the error logged.
    std::vector<std::pair<const char*, std::string>> values;
    const char* logged = "";
};

// Parses in a child process (the option library's pattern matching could overflow the stack),
// on a 4 MiB stack: the sanitizer build needs about a kilobyte per character matched.
void expect_long_arguments(const std::vector<long_argument_case>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        ostrana_testing::log_capture capture;
        set_pembrix_logger(capture.stream());
        const auto outcome = ostrana_testing::run_in_child(60, [&] {
            EXPECT_TRUE(run_with_stack(4 << 20, [&] {
                SCOPED_TRACE(c.title);
                cmdline_parser parser("tool", "Processes acquisitions.");
                declare(parser);
                EXPECT_EQ(parser.parse(c.arguments), c.parsed);
                if (c.parsed)
                    for (const auto& [name, value] : c.values)
                    {
                        EXPECT_EQ(parser.value(name).size(), value.size()) << name;
                        EXPECT_TRUE(parser.value(name) == value) << name;
                    }
                else
                {
                    const auto errors = capture.messages_starting_with("error: ");
                    ASSERT_EQ(errors.size(), 1u);
                    EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
                }
            }));
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }
}

} // namespace

TEST(CmdlineParser, EmptyArgumentVectorIsRefusedWithALogLine)
{
    ostrana_testing::log_capture capture;
    set_pembrix_logger(capture.stream());
    const auto outcome = ostrana_testing::run_in_child(20, [&] {
        cmdline_parser parser("tool", "Processes acquisitions.");
        declare(parser);
        EXPECT_FALSE(parser.parse({}));
        EXPECT_EQ(parser.value("level"), "");
        EXPECT_EQ(capture.messages(), std::vector<std::string>{
            "error: Cannot parse an empty command line: its first argument must be the program name."});
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
}

TEST(CmdlineParser, OptionsTooLongToMatchAreRefusedWithALogLine)
{
    const std::string name(40'000, 'a');
    const std::string over(bound + 1 - 2, 'a'); // "--" or "-o" and these make one more than the bound
    expect_long_arguments({
        {"a long option name", {"tool", "--" + name}, false, {}, "The command-line argument 1 ('--aaaa"},
        {"a long short-option group", {"tool", "-" + name}, false, {}, "40001 characters) is refused"},
        {"one more than the bound", {"tool", "--" + over}, false, {}, "options longer than 1024 characters"},
        {"a value attached to a short option", {"tool", "-o" + over}, false, {}, "argument after its option"},
        {"a long name with a value", {"tool", "--" + name + "=x"}, false, {}, "options longer than"},
        // Only a declared option that takes a value may carry a long value.
        {"an undeclared option with a long value", {"tool", "--unknown=" + name, "-l", "4"}, false, {},
         "The command-line argument 1 ('--unknown=aaaa"},
        {"a bool option", {"tool", "--verbose=" + name}, false, {}, "bool options longer than 1024"},
        {"an integer value attached", {"tool", "--level=" + digits(bound + 1)}, false, {}, "integer values longer"},
        {"an integer value after its option", {"tool", "-l", digits(bound + 1)}, false, {}, "argument 2 ('0000"},
        // The library's pattern would read it as a positional argument after matching up to
        // the line break.
        {"a value with a line break", {"tool", "--label=" + name + "\n"}, false, {}, "options longer than"},
        // "--" taken as a value does not end the options.
        {"after a value --", {"tool", "--label", "--", "-" + name}, false, {}, "argument 3 ('-aaaa"},
        {"after an option given twice", {"tool", "-l", "1", "-l", "2", "--" + name}, false, {}, "argument 5 "},
    });
}

TEST(CmdlineParser, LongValuesAreRead)
{
    const std::string megabyte(1 << 20, 'v');
    const std::string dashed = "-" + megabyte;
    expect_long_arguments({
        {"after its option", {"tool", "--label", megabyte}, true, {{"label", megabyte}}},
        {"after its short option", {"tool", "-o", dashed}, true, {{"output", dashed}}},
        {"after a group of short options", {"tool", "-vo", megabyte}, true, {{"output", megabyte}, {"verbose", "true"}}},
        {"attached with =", {"tool", "--label=" + megabyte, "--level=3"}, true, {{"label", megabyte}, {"level", "3"}}},
        {"attached with = and starting with -", {"tool", "--output=" + dashed}, true, {{"output", dashed}}},
        {"attached to the positional list's name", {"tool", "--files=" + megabyte}, true, {{"files", megabyte}}},
        {"positional", {"tool", megabyte, "b"}, true, {{"files", megabyte + ",b"}}},
        {"positional after --", {"tool", "--level=2", "--", dashed}, true, {{"files", dashed}, {"level", "2"}}},
        {"a floating-point value", {"tool", "--cutoff", "0." + std::string(bound * 4, '0') + "5"}, true,
         {{"cutoff", "0."}}},
    });
}

// Everything up to the bound goes to the library's pattern matching, which needs then about a
// megabyte of stack in the sanitizer build: the cases run on a 2 MiB stack.
TEST(CmdlineParser, OptionsAsLongAsTheBoundAreMatched)
{
    const std::string fill(bound - 2, 'w'); // after "--" or "-o"
    const std::string label(bound - 8, 'w');
    const auto outcome = ostrana_testing::run_in_child(60, [&] {
        EXPECT_TRUE(run_with_stack(2 << 20, [&] {
            const std::vector<long_argument_case> cases = {
                {"a value attached to a short option", {"tool", "-o" + fill}, true, {{"output", fill}}},
                {"a value attached with =", {"tool", "--label=" + label}, true, {{"label", label}}},
                {"an undeclared option", {"tool", "--" + fill, "-l", "5"}, true, {{"level", "5"}}},
                {"an integer value", {"tool", "-l", digits(bound)}, true, {{"level", "7"}}},
                {"an integer value attached", {"tool", "--level=" + digits(bound - 8)}, true, {{"level", "7"}}},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.title);
                cmdline_parser parser("tool", "");
                declare(parser);
                EXPECT_TRUE(parser.parse(c.arguments));
                for (const auto& [name, value] : c.values)
                    EXPECT_TRUE(parser.value(name) == value) << name;
            }
        }));
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
}
