// What the host tests that load plug-ins share: a fixture capturing the core's log in a folder of
// its own, loads in a child process with its log lines and how it ended, and copies of plug-in
// files.
#pragma once

#include <ostrana/logger.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace host_testing {

// The core's log captured, and a temporary folder.
class plugin_test : public ::testing::Test
{
protected:
    void SetUp() override { set_ostrana_logger(capture_.stream()); }

    ostrana_testing::log_capture capture_;
    ostrana_testing::temp_dir dir_;
};

// What a child wrote into its end of a pipe, read until the child closes it.
inline std::string read_to_end_and_close(int line)
{
    std::string report;
    char chunk[4096];
    for (ssize_t n; (n = ::read(line, chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(n));
    ::close(line);
    return report;
}

// How a child process ended, and the log lines it wrote.
struct logged_child
{
    ostrana_testing::child_outcome ended;
    std::vector<std::string> messages;

    bool blocked() const { return ended.signal == SIGALRM; } // the time limit ended it
};

// Runs body in a child process ended after seconds, so that a load that blocks fails the test
// instead of hanging it; body returns the child's exit code. The child sends the lines logged
// meanwhile back through a pipe: a few lines, far less than a pipe holds, so its write never waits
// for the parent, which reads them once the child has ended.
inline logged_child log_in_child(const ostrana_testing::log_capture& capture, unsigned seconds,
                                 const std::function<int()>& body)
{
    int lines[2];
    if (::pipe(lines) != 0)
        return {};
    logged_child outcome;
    outcome.ended = ostrana_testing::run_in_child(seconds, [&] {
        ::close(lines[0]);
        const std::size_t logged = capture.messages().size();
        const int code = body();
        std::string report;
        const auto all = capture.messages();
        for (std::size_t i = logged; i < all.size(); ++i)
            report += all[i] + '\0';
        for (std::size_t sent = 0; sent < report.size();)
        {
            const ssize_t n = ::write(lines[1], report.data() + sent, report.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        return code;
    });
    ::close(lines[1]);
    const std::string report = read_to_end_and_close(lines[0]);
    for (std::size_t start = 0, end; (end = report.find('\0', start)) != std::string::npos; start = end + 1)
        outcome.messages.push_back(report.substr(start, end - start));
    return outcome;
}

inline std::string text_of_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of source's first bytes (all of them by default) at destination; its path.
inline std::string copy_of(const std::string& source, const std::filesystem::path& destination,
                           std::size_t bytes = std::string::npos)
{
    std::string content = text_of_file(source);
    content.resize(std::min(bytes, content.size()));
    std::filesystem::create_directories(destination.parent_path());
    std::ofstream(destination, std::ios::binary) << content;
    return destination.string();
}

} // namespace host_testing
