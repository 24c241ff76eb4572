// A log sink that hands the text of every record to a function of the test's, on the thread that
// logs it and before the log call returns: a test acts there at a moment the code under test
// chose to log (while it holds a lock, say).
#pragma once

#include "log_sink_pimpl.h"

#include <pembrix/log_sink.h>

#include <spdlog/sinks/sink.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace framework_testing {

class log_hook_sink final : public pembrix::log_sink
{
public:
    using action = std::function<void(const std::string& text)>;

    explicit log_hook_sink(action act)
        : log_sink(new pembrix::log_sink_pimpl(std::make_shared<hook>(std::move(act))))
    {
    }

private:
    class hook final : public spdlog::sinks::sink
    {
    public:
        explicit hook(action act) : act_(std::move(act)) {}

        void log(const spdlog::details::log_msg& record) override
        {
            act_(std::string(record.payload.data(), record.payload.size()));
        }
        void flush() override {}
        void set_pattern(const std::string&) override {}
        void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    private:
        action act_;
    };
};

} // namespace framework_testing
