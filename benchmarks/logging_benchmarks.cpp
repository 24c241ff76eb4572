// Cost of a log call that the level filters out, of one that is written to a null sink, and of one
// written to a log file (as the module's trace.log is).
#include <pembrix/log.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

void filtered_record(benchmark::State& state)
{
    pembrix::log_stream stream("bench", std::make_shared<pembrix::log_sink_null>());
    stream.set_level(pembrix::log_level::error);
    for (auto _ : state)
        stream.debug("value {} at {}", 42, 3.5);
}
BENCHMARK(filtered_record);

void written_record(benchmark::State& state)
{
    pembrix::log_stream stream("bench", std::make_shared<pembrix::log_sink_null>());
    stream.set_level(pembrix::log_level::trace);
    for (auto _ : state)
        stream.debug("value {} at {}", 42, 3.5);
}
BENCHMARK(written_record);

void file_record(benchmark::State& state)
{
    const auto path = std::filesystem::temp_directory_path() / ("ostrana-bench-log-" + std::to_string(::getpid()));
    {
        pembrix::log_stream stream("bench", std::make_shared<pembrix::log_sink_file_threaded>(path, true));
        stream.set_level(pembrix::log_level::trace);
        for (auto _ : state)
            stream.debug("value {} at {}", 42, 3.5);
        stream.flush();
    }
    std::filesystem::remove(path);
}
BENCHMARK(file_record);

} // namespace
