// pembrix::settings: an application's user settings, one JSON object kept in memory and merged
// into a file in the local application-data folder of the organisation and application.
//
// A sync replaces the file by a new one written beside it, so that a sync that fails (a full
// disk) leaves the file as it was and a reader never meets half a file. Processes syncing one
// file take turns through an advisory lock on a lock file beside the file the name leads to (its
// name with ".lock" added, made by the first sync and left there), so that each merges into the
// file the last one wrote. The lock belongs to the process that took it: a child forked meanwhile
// never holds it.
//
// An object reads and writes one file, placed when it is made (in the folder of the organisation
// and application of the application object of that time), whatever becomes of the application
// object afterwards; one made before the application's names were set says so in the log at its
// first sync after they are (it still writes the file it read, not that of the new names). A
// settings file that holds something other than settings is never lost: the sync that replaces it
// first keeps it beside the new one, as "<name>.unreadable" (or "<name>.unreadable-2", ...: never
// over a file kept earlier), and says so in the log; where it cannot be kept so, the sync is
// refused and its changes stay to be written. A file that could not be opened or read at all (no
// permission, too many files open, an I/O error) is never replaced: the sync is refused, saying
// why, and its changes stay to be written.
#pragma once

#include <pembrix/export.h>

#include <memory>
#include <string>

namespace pembrix {

class PEMBRIX_API settings
{
public:
    // Reads the file (a missing file, or one holding nothing but white space, gives empty
    // settings; other failures are logged on the framework logger and give empty settings too:
    // what is not a regular file, such as a FIFO, is neither opened nor waited for, and a file that
    // does not hold a JSON object, or whose values nest deeper than 256 levels, is refused).
    // Without a folder for settings (neither XDG_DATA_HOME nor HOME absolute, and no home folder in
    // the account database) nothing is read, and every sync is refused, with an error line each.
    // Throws std::filesystem::filesystem_error only when the file cannot be opened and its
    // existence cannot be told either.
    explicit settings(const std::string& file_name = "user.config");
    // Copies are independent: each keeps and syncs its own dictionary.
    settings(const settings& other);
    settings& operator=(const settings& other);
    // Syncs when this process has changes not yet written; never throws.
    ~settings();

    // The string stored under key, or default_value when there is none. A value that is not a
    // string throws the JSON library's type error (a std::exception).
    std::string value(const std::string& key, const char* default_value) const;
    // Stores value under key, to be written by the next sync. The file holds UTF-8 alone: a key or
    // value that is not UTF-8 text throws std::invalid_argument naming the key, and nothing is
    // stored.
    void set_value(const std::string& key, const std::string& value);

    // Under the file's lock (waiting while another process syncs it), reads the file again, lays
    // the values set since the last successful sync over its members (whole values, top level
    // only; the others take the file's values) and writes the result back. A key this object set
    // takes its value even when another process set and synced it since: of two processes that
    // set one key, the one that syncs last wins. The lock is that of the file the name leads to
    // (its links followed), so that every name of one file takes the same lock. A value a child
    // made by fork() inherited from the process that made the object, still to be written, is
    // written only while that process has not written the file since the fork (it ended without
    // writing, as the parent of a daemon does); once it has, what it wrote stays, even a key set
    // back to its older value. A failure is logged, the file stays as it was and the changes stay to be
    // written; never throws for the file (links that loop are such a failure). A file that holds
    // something other than settings is kept beside the new one, and one that could not be read
    // refuses the sync (see above); with no change to write, a sync leaves either as it is.
    void sync();

private:
    class pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace pembrix
