// Captures what a log stream writes, from any thread: a trace-level stream over a file sink that
// takes a lock for each line, in a temporary folder, whose lines are read back on demand (flushed
// first). Streams made elsewhere write into the same capture when given its sink (as the default
// sink, for instance).
#pragma once

#include <ostrana_testing/temp_dir.h>

#include <pembrix/log_sink.h>
#include <pembrix/log_stream.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ostrana_testing {

class log_capture
{
public:
    explicit log_capture(std::string name = "capture")
        : file_(dir_ / "capture.log"), sink_(std::make_shared<pembrix::log_sink_file_threaded>(file_, true)),
          stream_(std::make_shared<pembrix::log_stream>(std::move(name), sink_))
    {
        stream_->set_level(pembrix::log_level::trace);
    }

    const std::shared_ptr<pembrix::log_stream>& stream() const { return stream_; }
    const std::shared_ptr<pembrix::log_sink>& sink() const { return sink_; }

    // The whole text written so far.
    std::string text() const
    {
        stream_->flush();
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Lines without their "[time] [name] [level] " prefix, joined as "level: message".
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        std::istringstream in(text());
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // "[date time] [name] [level] message"; a message may itself span lines.
            if (line.size() > 26 && line[0] == '[' && line[24] == ']')
            {
                std::string rest = line.substr(26);
                std::string level;
                if (take_level(rest, level) || (skip_bracket(rest) && take_level(rest, level)))
                {
                    out.push_back(level + ": " + rest);
                    continue;
                }
            }
            if (!out.empty())
                out.back() += "\n" + line;
            else
                out.push_back(line);
        }
        return out;
    }

    // The messages that start with `prefix` (a level as "error: ", say), without it.
    std::vector<std::string> messages_starting_with(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : messages())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }

    bool contains(const std::string& fragment) const { return text().find(fragment) != std::string::npos; }

private:
    static bool skip_bracket(std::string& rest)
    {
        auto close = rest.find("] ");
        if (rest.empty() || rest[0] != '[' || close == std::string::npos)
            return false;
        rest = rest.substr(close + 2);
        return true;
    }

    static bool take_level(std::string& rest, std::string& level)
    {
        for (const char* name : {"trace", "debug", "info", "warning", "error", "critical"})
        {
            const std::string token = std::string("[") + name + "] ";
            if (rest.compare(0, token.size(), token) == 0)
            {
                level = name;
                rest = rest.substr(token.size());
                return true;
            }
        }
        return false;
    }

    temp_dir dir_;
    std::filesystem::path file_;
    std::shared_ptr<pembrix::log_sink> sink_;
    std::shared_ptr<pembrix::log_stream> stream_;
};

} // namespace ostrana_testing
