// The settings file: one compact JSON object with sorted keys, read at construction and merged
// into the file by sync, which replaces the file by a new one under a lock shared with the other
// processes that sync it.
#include "platform/linux/kept_files.h"
#include "platform/linux/link_following.h"
#include "platform/linux/process_generation.h"
#include "platform/linux/regular_files.h"
#include "platform/linux/sync_lock.h"
#include "settings_nesting.h"

#include <pembrix/file_replacement.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>
#include <pembrix/settings.h>
#include <pembrix/standard_paths.h>
#include <pembrix/string_utils.h>
#include <pembrix/utf8_sequence.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

namespace pembrix {

using json = nlohmann::json;

namespace {

// The name beside the settings file under which a file that could not be read is kept.
constexpr const char* unreadable_suffix = ".unreadable";

// What a read found at the settings path.
enum class found
{
    settings,        // an object, now in the target
    nothing,         // no file: no settings yet
    unreadable_file, // a regular file that could not be read as settings: never to be lost
    not_a_file,      // something else, which no write replaces
};

} // namespace

class settings::pimpl
{
public:
    // The file is placed once, for the application object of the time: whatever becomes of that
    // object, the settings are written where they were read.
    explicit pimpl(const std::string& file_name)
        : file(standard_paths::writable_location(standard_paths::location::local_app_data) / file_name)
    {
    }

    // Without a home folder there is no place for settings: a relative path would lead into the
    // working folder.
    bool placed() const
    {
        if (file.is_absolute())
            return true;
        log().error("Impossible to place the settings file: neither XDG_DATA_HOME nor HOME is an absolute path, and "
                    "the user has no entry in the account database.");
        return false;
    }

    // The lock file of the file the name leads to, its links followed as the write follows them and
    // its folder's own links resolved: every name of one settings file takes one lock.
    std::filesystem::path lock_path() const
    {
        std::filesystem::path destination;
        if (platform::follow_links(file, destination) != 0)
            destination = file;
        std::error_code error;
        const auto resolved = std::filesystem::canonical(destination.parent_path(), error);
        return (error ? destination : resolved / destination.filename()).concat(".lock");
    }

    // A missing file is no failure: there are no settings yet and target stays empty. What is not
    // a regular file (a FIFO that would wait for a writer, a device, a folder) is not read.
    found read(json& target) const
    {
        target.clear();
        std::string text;
        int error = 0;
        switch (platform::read_regular_file(file, text, error))
        {
        case platform::regular_read::read:
            return parse(text, target) ? found::settings : found::unreadable_file;
        case platform::regular_read::not_opened:
            if (!std::filesystem::exists(file))
                return found::nothing;
            log().error("Impossible to read in the settings file.");
            return platform::irregular_kind(file) ? found::not_a_file : found::unreadable_file;
        case platform::regular_read::failed:
            log().error("Impossible to read in the settings file.");
            return found::unreadable_file;
        case platform::regular_read::not_regular:
            break;
        }
        log().error("Impossible to read in the settings file.");
        return found::not_a_file;
    }

    static bool parse(const std::string& text, json& target)
    {
        try
        {
            // Copying and writing a value recurse once per level: a deeper file would overflow
            // the stack at the next sync.
            if (nested_deeper_than(text, settings_nesting_bound))
            {
                log().error("Impossible to read in the settings file: values are nested deeper than {} levels.",
                            settings_nesting_bound);
                return false;
            }
            // Stream input parses the first complete value and ignores what follows.
            std::istringstream in(text);
            in >> target;
            // Settings are the members of one object: anything else (an array, a number) would
            // make every later read and change of a key throw.
            if (target.is_object())
                return true;
            log().error("Impossible to read in the settings file: it does not hold a JSON object.");
            target = json::object();
            return false;
        }
        catch (const std::exception& e)
        {
            log().error("Exception thrown during settings reading: \"{}\".", e.what());
        }
        catch (...)
        {
            log().error("Unexpected error thrown during settings reading.");
        }
        // An object, even when the parser had begun an array.
        target = json::object();
        return false;
    }

    bool make_folder() const
    {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (!ec)
            return true;
        log().error("Impossible to create the directory used for the settings.\n");
        return false;
    }

    // The new file is written beside the old one and renamed over it once whole, so a write
    // that fails (a full disk) leaves the old file as it was and a reader never meets half a file.
    // An old file that could not be read is first given a second name beside it, so that what it
    // holds stays on disk.
    bool write(const json& value, found old) const
    {
        std::string reason;
        try
        {
            // Made in full first: a value that cannot be written fails before anything is made.
            const std::string text = value.dump(-1, ' ', false, json::error_handler_t::strict);
            file_replacement replacement(file);
            if (replacement.create() && replacement.write(text.data(), static_cast<std::int64_t>(text.size())))
            {
                std::filesystem::path kept;
                if (old == found::unreadable_file)
                {
                    if (const int error = platform::keep_beside(file, unreadable_suffix, kept))
                    {
                        log().error("Impossible to write in the settings file: it could not be read, and it cannot be "
                                    "kept as \"{}\": {}.",
                                    kept.string(), std::strerror(error));
                        return false;
                    }
                }
                if (replacement.commit())
                {
                    if (!kept.empty())
                        log().warn("The settings file could not be read: it is kept as \"{}\", and the new one holds "
                                   "only the values this process set.",
                                   kept.string());
                    return true;
                }
                // Still at its own name: the second one goes again.
                if (!kept.empty())
                    platform::forget_kept(kept);
            }
            reason = replacement.failure();
        }
        catch (const std::exception& e)
        {
            log().error("Exception thrown during settings writing: \"{}\".", e.what());
            return false;
        }
        catch (...)
        {
            log().error("Unexpected error thrown during settings writing.");
            return false;
        }
        // The reason tells a refusal the user can act on (another user's file in a sticky folder)
        // from a passing fault (a full disk).
        const char* what = std::filesystem::exists(file) ? "write in" : "create";
        if (reason.empty())
            log().error("Impossible to {} the settings file.", what);
        else
            log().error("Impossible to {} the settings file: {}.", what, reason);
        return false;
    }

    // Keys set in a process this one was forked from are that process's to write: a child writes
    // only what it set itself.
    void forget_changes_of_other_processes()
    {
        const auto here = platform::process_generation();
        std::erase_if(changed, [here](const auto& change) { return change.second != here; });
    }

    static log_stream& log() { return *get_pembrix_logger(); }

    std::filesystem::path file;
    json dictionary = json::object();
    // The keys set since the last successful write, each with the process generation that set it:
    // a sync lays only these over the file, so that values another process wrote since this one
    // read them are not put back.
    std::map<std::string, std::uint64_t> changed;
};

settings::settings(const std::string& file_name) : pimpl_(std::make_unique<pimpl>(file_name))
{
    if (pimpl_->placed())
        pimpl_->read(pimpl_->dictionary);
}

settings::settings(const settings& other) : pimpl_(std::make_unique<pimpl>(*other.pimpl_)) {}

settings& settings::operator=(const settings& other)
{
    if (this != &other)
        pimpl_ = std::make_unique<pimpl>(*other.pimpl_);
    return *this;
}

settings::~settings()
{
    pimpl_->forget_changes_of_other_processes();
    if (pimpl_->changed.empty())
        return;
    try
    {
        sync();
    }
    catch (const std::exception& e)
    {
        pimpl::log().error("Exception thrown during settings synchronisation: \"{}\".", e.what());
    }
    catch (...)
    {
        pimpl::log().error("Unexpected error thrown during settings synchronisation.");
    }
}

std::string settings::value(const std::string& key, const char* default_value) const
{
    return pimpl_->dictionary.value(key, std::string(default_value ? default_value : ""));
}

void settings::set_value(const std::string& key, const std::string& value)
{
    // The file holds UTF-8 alone: a text it cannot hold is refused here, where the caller can tell
    // which it is, rather than fail every later sync.
    if (!is_utf8(key))
        throw std::invalid_argument("The settings key \"" + escaped_text(key) +
                                    "\" is not UTF-8 text: the settings file holds only UTF-8.");
    if (!is_utf8(value))
        throw std::invalid_argument("The settings value of \"" + escaped_text(key) +
                                    "\" is not UTF-8 text: the settings file holds only UTF-8.");
    pimpl_->dictionary[key] = value;
    pimpl_->changed[key] = platform::process_generation();
}

void settings::sync()
{
    pimpl& self = *pimpl_;
    self.forget_changes_of_other_processes();
    if (!self.placed() || !self.make_folder())
        return;
    // Held from the read to the rename, so that no other process replaces the file in between.
    const auto lock_path = self.lock_path();
    const platform::sync_lock lock(lock_path);
    if (!lock.failure().empty())
        pimpl::log().warn("The settings file is synced without its lock \"{}\": {}.", lock_path.string(),
                          lock.failure());
    json merged;
    const found old = self.read(merged);
    // With nothing of its own to write, a sync leaves a file it could not read as it is.
    if (old == found::unreadable_file && self.changed.empty())
        return;
    json changes = json::object();
    for (const auto& change : self.changed)
        changes[change.first] = self.dictionary.at(change.first);
    // Whole values at the top level (what the file holds is an object, or it was read as none).
    merged.update(changes);
    self.dictionary = std::move(merged);
    if (self.write(self.dictionary, old))
        self.changed.clear();
}

} // namespace pembrix
