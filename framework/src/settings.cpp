// The settings file: one compact JSON object with sorted keys, read at construction and merged
// into the file by sync, which replaces the file by a new one under a lock shared with the other
// processes that sync it.
#include "platform/linux/kept_files.h"
#include "platform/linux/link_following.h"
#include "platform/linux/process_generation.h"
#include "platform/linux/regular_files.h"
#include "platform/linux/shared_count.h"
#include "platform/linux/sync_lock.h"
#include "settings_nesting.h"

#include <pembrix/application_core.h>
#include <pembrix/file_replacement.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>
#include <pembrix/settings.h>
#include <pembrix/standard_paths.h>
#include <pembrix/string_utils.h>
#include <pembrix/utf8_sequence.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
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
    settings,   // an object (or nothing but white space), now in the target
    nothing,    // no file: no settings yet
    unparsable, // a regular file, read whole, that does not hold settings: never to be lost
    unread,     // a file that could not be opened or read (no permission, too many files open, an
                // I/O error, links that loop): what it holds was never seen, and it is not replaced
    not_a_file, // something else, which no write replaces
};

// The value of the key in the object, none when it has no such key.
std::optional<json> member(const json& object, const std::string& key)
{
    const auto at = object.find(key);
    if (at == object.end())
        return std::nullopt;
    return *at;
}

bool only_white_space(const std::string& text)
{
    return text.find_first_not_of(" \t\n\r") == std::string::npos;
}

// Whether both of the application's names are set: the organisation name, and an application name
// other than its default (that of argument 0). A settings object made before reads and writes the
// file the names of that time lead to, and keeps doing so whatever names are set afterwards.
bool application_names_set()
{
    const application_core* app = application_core::instance();
    if (!app || app->organization_name().empty())
        return false;
    const auto& arguments = app->arguments();
    const std::string default_name =
        arguments.empty() ? std::string() : std::filesystem::path(arguments[0]).stem().generic_string();
    return app->application_name() != default_name;
}

// What a replacement of the settings file came to.
struct replacement_outcome
{
    bool written = false;
    // The second name of the file that could not be read: the one it is kept under, or the one it
    // could not be given (keep_error then holds why).
    std::filesystem::path kept;
    int keep_error = 0;
    std::string failure;
};

} // namespace

class settings::pimpl
{
public:
    // The file is placed once, for the application object of the time: whatever becomes of that
    // object, the settings are written where they were read.
    explicit pimpl(const std::string& file_name)
        : file(place_of(file_name)), name(file_name), made_before_names(!application_names_set()),
          owner_generation(platform::process_generation()), owner_writes(platform::shared_count::make())
    {
    }

    // A copy made by the process that made the original counts its own writes; one made in a
    // child forked since shares the original's count, so that the writes of the original's maker
    // still stop the values the copy inherited.
    pimpl(const pimpl& other) = default;
    void count_own_writes_if_maker()
    {
        if (owner_generation != platform::process_generation())
            return;
        owner_writes = platform::shared_count::make();
        owner_writes_seen = 0;
    }

    static std::filesystem::path place_of(const std::string& file_name)
    {
        return standard_paths::writable_location(standard_paths::location::local_app_data) / file_name;
    }

    // An object made before both of the application's names were set (neither, or one of them)
    // writes the file of the names of that time, not that of the names set since, which a later
    // object reads: said once, at the first sync that finds them differ. A program that never sets
    // its names, or sets them before making the object, or whose application object is gone, is
    // told nothing.
    void tell_of_names_set_since()
    {
        if (!made_before_names || application_core::instance() == nullptr)
            return;
        const auto now = place_of(name);
        if (now == file || !now.is_absolute())
            return;
        made_before_names = false;
        log().warn("The settings object was made before the application's names were set: it reads and writes "
                   "\"{}\", not \"{}\".",
                   file.string(), now.string());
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
    // a regular file (a FIFO that would wait for a writer, a device, a folder) is not read. A file
    // that could not be opened or read whole is unread, with the errno in error; that is logged by
    // the caller, which alone knows what follows from it.
    found read(json& target, int& error) const
    {
        target.clear();
        std::string text;
        switch (platform::read_regular_file(file, text, error))
        {
        case platform::regular_read::read:
            return parse(text, target) ? found::settings : found::unparsable;
        case platform::regular_read::not_opened:
            if (error == ENOENT || error == ENOTDIR)
                return found::nothing;
            if (!platform::irregular_kind(file))
                return found::unread;
            break;
        case platform::regular_read::failed:
            return found::unread;
        case platform::regular_read::not_regular:
            break;
        }
        log().error("Impossible to read in the settings file.");
        return found::not_a_file;
    }

    // The constructor's read, which leaves empty settings whatever it finds.
    void read_at_construction()
    {
        int error = 0;
        if (read(dictionary, error) != found::unread)
            return;
        // Where not even the existence of the file can be told (its links loop, a folder on the
        // way may not be searched), the query throws, as the constructor says it does.
        if (std::filesystem::exists(file))
            log().error("Impossible to read in the settings file.");
    }

    static bool parse(const std::string& text, json& target)
    {
        // An empty file holds no settings yet, as a missing one: nothing of it can be lost.
        if (only_white_space(text))
        {
            target = json::object();
            return true;
        }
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
    // An old file that could not be parsed is first given a second name beside it, so that what it
    // holds stays on disk.
    bool write(const json& value, found old) const
    {
        replacement_outcome outcome;
        try
        {
            // Made in full first: a value that cannot be written fails before anything is made.
            const std::string text = value.dump(-1, ' ', false, json::error_handler_t::strict);
            outcome = replace(text, old == found::unparsable);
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
        // Told once the new file is closed.
        if (outcome.written)
        {
            if (!outcome.kept.empty())
                log().warn("The settings file could not be read: it is kept as \"{}\", and the new one holds only "
                           "the values this process set.",
                           outcome.kept.string());
            return true;
        }
        if (outcome.keep_error != 0)
        {
            log().error("Impossible to write in the settings file: it could not be read, and it cannot be kept as "
                        "\"{}\": {}.",
                        outcome.kept.string(), std::strerror(outcome.keep_error));
            return false;
        }
        // The reason tells a refusal the user can act on (another user's file in a sticky folder)
        // from a passing fault (a full disk).
        std::error_code ignored;
        const char* what = std::filesystem::exists(file, ignored) ? "write in" : "create";
        if (outcome.failure.empty())
            log().error("Impossible to {} the settings file.", what);
        else
            log().error("Impossible to {} the settings file: {}.", what, outcome.failure);
        return false;
    }

    // Replaces the file by a new one holding text; when keep_old, the old one is first given its
    // second name.
    replacement_outcome replace(const std::string& text, bool keep_old) const
    {
        replacement_outcome outcome;
        file_replacement replacement(file);
        if (replacement.create() && replacement.write(text.data(), static_cast<std::int64_t>(text.size())))
        {
            if (keep_old)
            {
                outcome.keep_error = platform::keep_beside(file, unreadable_suffix, outcome.kept);
                if (outcome.keep_error != 0)
                    return outcome;
            }
            if (replacement.commit())
            {
                outcome.written = true;
                return outcome;
            }
            // Still at its own name: the second one goes again.
            if (!outcome.kept.empty())
                platform::forget_kept(outcome.kept);
            outcome.kept.clear();
        }
        outcome.failure = replacement.failure();
        return outcome;
    }

    // A value set and not yet written: the process generation that set it, and what the file held
    // for its key (none: no such key) when that process last looked.
    struct pending_change
    {
        std::uint64_t generation = 0;
        std::optional<json> base;
    };

    // The values to lay over the file, which holds merged. A value set in this process is written
    // whatever the file holds (of two processes that set one key, the last to sync wins). One set
    // before this process was forked is written only while it may still be unwritten: see
    // inherited_still_to_write.
    json changes_over(const json& merged)
    {
        const auto here = platform::process_generation();
        json changes = json::object();
        for (auto change = changed.begin(); change != changed.end();)
        {
            auto in_file = member(merged, change->first);
            if (change->second.generation != here && !inherited_still_to_write(change->second, in_file))
            {
                log().debug("The settings value of \"{}\" set before this process was forked is not written: the "
                            "process that made the settings object has written the file since.",
                            escaped_text(change->first));
                change = changed.erase(change);
                continue;
            }
            if (change->second.generation == here)
                change->second.base = std::move(in_file);
            changes[change->first] = dictionary.at(change->first);
            ++change;
        }
        return changes;
    }

    // A value the maker of the object set before the fork is written by the child only while the
    // maker has not written the file since (it ended without writing, as the parent of a daemon
    // does): once it has, the value is written or superseded, and writing the copy again would put
    // back an old value, even one set back to since. Writes by other processes do not count: of
    // two processes that set one key, the last to sync wins. A value set in a child forked since
    // the object was made is one its maker never had: written. Without a shared count, the child
    // writes the value only where the file still holds what it held when the setter last looked.
    bool inherited_still_to_write(const pending_change& change, const std::optional<json>& in_file) const
    {
        if (!owner_writes)
            return in_file == change.base;
        if (change.generation != owner_generation)
            return true;
        return owner_writes->value() == owner_writes_seen;
    }

    // After a write, under the file's lock: the maker's writes are counted for its children.
    void count_write()
    {
        if (owner_writes && owner_generation == platform::process_generation())
            owner_writes_seen = owner_writes->advance();
    }

    static log_stream& log() { return *get_pembrix_logger(); }

    std::filesystem::path file;
    std::string name;
    // The destructor's sync, after which nothing is written.
    bool last_sync = false;
    // Until told (see tell_of_names_set_since).
    bool made_before_names = false;
    // The process generation of the object's maker, the count of the maker's writes to the file
    // (shared with every child forked since; null where no shared memory could be had), and that
    // count as of the maker's last write, which a child inherits as the count at its fork.
    std::uint64_t owner_generation = 0;
    std::shared_ptr<platform::shared_count> owner_writes;
    std::uint64_t owner_writes_seen = 0;
    json dictionary = json::object();
    // The keys set since the last successful write: a sync lays only these over the file, so that
    // values another process wrote since this one read them are not put back.
    std::map<std::string, pending_change> changed;
};

settings::settings(const std::string& file_name) : pimpl_(std::make_unique<pimpl>(file_name))
{
    if (pimpl_->placed())
        pimpl_->read_at_construction();
}

settings::settings(const settings& other) : pimpl_(std::make_unique<pimpl>(*other.pimpl_))
{
    pimpl_->count_own_writes_if_maker();
}

settings& settings::operator=(const settings& other)
{
    if (this != &other)
    {
        pimpl_ = std::make_unique<pimpl>(*other.pimpl_);
        pimpl_->count_own_writes_if_maker();
    }
    return *this;
}

settings::~settings()
{
    if (pimpl_->changed.empty())
        return;
    pimpl_->last_sync = true;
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
    pimpl& self = *pimpl_;
    // Set again, a value keeps the file's value it was first set over.
    auto [change, first] = self.changed.try_emplace(key);
    if (first)
        change->second.base = member(self.dictionary, key);
    change->second.generation = platform::process_generation();
    self.dictionary[key] = value;
}

void settings::sync()
{
    pimpl& self = *pimpl_;
    if (!self.placed())
        return;
    self.tell_of_names_set_since();
    if (!self.make_folder())
        return;
    // Held from the read to the rename, so that no other process replaces the file in between.
    const auto lock_path = self.lock_path();
    const platform::sync_lock lock(lock_path);
    if (!lock.failure().empty())
        pimpl::log().warn("The settings file is synced without its lock \"{}\": {}.", lock_path.string(),
                          lock.failure());
    json merged;
    int error = 0;
    const found old = self.read(merged, error);
    // A file whose content was never seen is never replaced: it may hold every other setting.
    if (old == found::unread)
    {
        if (!self.changed.empty())
            pimpl::log().error("Impossible to write in the settings file \"{}\": it could not be read ({}); it is "
                               "left as it is and {}.",
                               self.file.string(), std::strerror(error),
                               self.last_sync ? "the changes are lost" : "the changes stay to be written");
        return;
    }
    json changes = self.changes_over(merged);
    // With nothing to write, a sync leaves a file it could not parse as it is.
    if (old == found::unparsable && changes.empty())
        return;
    // Whole values at the top level (what the file holds is an object, or it was read as none).
    merged.update(changes);
    self.dictionary = std::move(merged);
    if (!self.write(self.dictionary, old))
        return;
    self.changed.clear();
    self.count_write();
}

} // namespace pembrix
