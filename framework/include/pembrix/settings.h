// pembrix::settings: an application's user settings, one JSON object kept in memory and merged
// into a file in the local application-data folder of the organisation and application.
//
// A sync replaces the file by a new one written beside it, so that a sync that fails (a full
// disk) leaves the file as it was and a reader never meets half a file. Processes syncing one
// file take turns through an advisory lock on a lock file beside the file the name leads to (its
// name with ".lock" added, made by the first sync and left there), so that each merges into the
// file the last one wrote.
#pragma once

#include <pembrix/export.h>

#include <memory>
#include <string>

namespace pembrix {

class PEMBRIX_API settings
{
public:
    // Reads the file (a missing file gives empty settings; other failures are logged on the
    // framework logger and give empty settings too: what is not a regular file, such as a FIFO,
    // is neither opened nor waited for, and a file that does not hold a JSON object, or whose
    // values nest deeper than 256 levels, is refused). Throws std::filesystem::filesystem_error only when the file cannot be opened and
    // its existence cannot be told either.
    explicit settings(const std::string& file_name = "user.config");
    // Copies are independent: each keeps and syncs its own dictionary.
    settings(const settings& other);
    settings& operator=(const settings& other);
    // Syncs when there are changes not yet written; never throws.
    ~settings();

    // The string stored under key, or default_value when there is none. A value that is not a
    // string throws the JSON library's type error (a std::exception).
    std::string value(const std::string& key, const char* default_value) const;
    // Stores value under key, to be written by the next sync.
    void set_value(const std::string& key, const std::string& value);

    // Under the file's lock (waiting while another process syncs it), reads the file again, lays
    // the values set since the last successful sync over its members (whole values, top level
    // only; the others take the file's values) and writes the result back. A key this object set
    // takes its value even when another process set and synced it since: of two processes that
    // set one key, the one that syncs last wins. The lock is that of the file the name leads to
    // (its links followed), so that every name of one file takes the same lock. A failure is
    // logged, the file stays as it was and the changes stay to be written.
    void sync();

private:
    class pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace pembrix
