// Log sinks: where the lines of a log stream go (nowhere, standard output, a coloured console,
// a file, several sinks at once, or a collector in memory). Kinds ending in _threaded may be
// shared between threads.
#pragma once

#include <pembrix/export.h>
#include <pembrix/log_level.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pembrix {

class log_sink_pimpl;

class PEMBRIX_API log_sink
{
public:
    log_sink(const log_sink&) = delete;
    log_sink& operator=(const log_sink&) = delete;
    virtual ~log_sink();

    // Opaque address of the sink's private part, for code that needs the back end's sink.
    void* handle() const;

protected:
    // Takes ownership of the private part.
    explicit log_sink(log_sink_pimpl* pimpl);

private:
    std::unique_ptr<log_sink_pimpl> pimpl_;
};

// Discards every record.
class PEMBRIX_API log_sink_null : public log_sink
{
public:
    log_sink_null();
};

// Discards every record; takes no lock either.
class PEMBRIX_API log_sink_null_threaded : public log_sink
{
public:
    log_sink_null_threaded();
};

// Hands every record to each sink of its list, in list order; discards while the list is empty.
class PEMBRIX_API log_sink_distribution : public log_sink
{
public:
    log_sink_distribution();
    // Replaces the whole list (the sinks' back ends are shared, the wrappers not kept).
    void set_sinks(const std::vector<std::shared_ptr<log_sink>>& sinks);
};

class PEMBRIX_API log_sink_distribution_threaded : public log_sink
{
public:
    log_sink_distribution_threaded();
    void set_sinks(const std::vector<std::shared_ptr<log_sink>>& sinks);
};

class PEMBRIX_API log_sink_stdout : public log_sink
{
public:
    log_sink_stdout();
};

// Lines of every threaded console sink share one process-wide mutex and never interleave.
class PEMBRIX_API log_sink_stdout_threaded : public log_sink
{
public:
    log_sink_stdout_threaded();
};

// Colours the level text when standard output is a terminal.
class PEMBRIX_API log_sink_stdout_colour : public log_sink
{
public:
    log_sink_stdout_colour();
};

class PEMBRIX_API log_sink_stdout_colour_threaded : public log_sink
{
public:
    log_sink_stdout_colour_threaded();
};

// Appends lines to a file (made with its missing folders); truncate empties it first.
// Throws std::exception when the file cannot be opened, and, without opening or waiting, when the
// path leads (links followed) to anything but a regular file: a FIFO, a socket, a device, a folder.
class PEMBRIX_API log_sink_file : public log_sink
{
public:
    log_sink_file(const std::filesystem::path& path, bool truncate);
};

class PEMBRIX_API log_sink_file_threaded : public log_sink
{
public:
    log_sink_file_threaded(const std::filesystem::path& path, bool truncate);
};

// Keeps in memory, while it collects, the texts of the records of one level that are logged on
// the thread that started collecting, for a host that hands them on (the Python module turns the
// warnings met by a call into Python warnings); every other record is discarded. At most limit
// texts are kept, the records beyond only counted.
class PEMBRIX_API log_sink_collector_threaded : public log_sink
{
public:
    struct collected
    {
        std::vector<std::string> texts; // in the order logged
        std::size_t dropped = 0;        // records beyond the limit
    };

    log_sink_collector_threaded(log_level level, std::size_t limit);

    // Drops whatever was kept and collects from now on, on the calling thread only.
    void start();
    // Stops collecting and hands over what was kept since start.
    collected stop();
};

} // namespace pembrix
