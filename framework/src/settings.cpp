// The settings file: one compact JSON object with sorted keys, read at construction and merged
// into the file by sync, which replaces the file by a new one under a lock shared with the other
// processes that sync it.
#include "platform/linux/link_following.h"
#include "platform/linux/regular_files.h"
#include "platform/linux/sync_lock.h"
#include "settings_nesting.h"

#include <pembrix/file_replacement.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>
#include <pembrix/settings.h>
#include <pembrix/standard_paths.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>

namespace pembrix {

using json = nlohmann::json;

class settings::pimpl
{
public:
    explicit pimpl(std::string file_name) : file_name(std::move(file_name)) {}

    std::filesystem::path folder() const
    {
        return standard_paths::writable_location(standard_paths::location::local_app_data);
    }

    std::filesystem::path path() const { return folder() / file_name; }

    // The lock file of the file the name leads to, its links followed as the write follows them and
    // its folder's own links resolved: every name of one settings file takes one lock.
    std::filesystem::path lock_path() const
    {
        const auto file = path();
        std::filesystem::path destination;
        if (platform::follow_links(file, destination) != 0)
            destination = file;
        std::error_code error;
        const auto resolved = std::filesystem::canonical(destination.parent_path(), error);
        return (error ? destination : resolved / destination.filename()).concat(".lock");
    }

    // A missing file is no failure: there are no settings yet and target stays empty. What is not
    // a regular file (a FIFO that would wait for a writer, a device, a folder) is not read.
    bool read(json& target) const
    {
        const auto file = path();
        target.clear();
        std::string text;
        int error = 0;
        switch (platform::read_regular_file(file, text, error))
        {
        case platform::regular_read::read:
            return parse(text, target);
        case platform::regular_read::not_opened:
            if (!std::filesystem::exists(file))
                return true;
            break;
        case platform::regular_read::not_regular:
        case platform::regular_read::failed:
            break;
        }
        log().error("Impossible to read in the settings file.");
        return false;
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
        std::filesystem::create_directories(folder(), ec);
        if (!ec)
            return true;
        log().error("Impossible to create the directory used for the settings.\n");
        return false;
    }

    // The new file is written beside the old one and renamed over it once whole, so a write
    // that fails (a full disk) leaves the old file as it was and a reader never meets half a file.
    bool write(const json& value) const
    {
        const auto file = path();
        std::string reason;
        try
        {
            // Made in full first: a value that cannot be written (a text that is not UTF-8) fails
            // before anything is made.
            const std::string text = value.dump(-1, ' ', false, json::error_handler_t::strict);
            file_replacement replacement(file);
            if (replacement.create() && replacement.write(text.data(), static_cast<std::int64_t>(text.size())) &&
                replacement.commit())
                return true;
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

    static log_stream& log() { return *get_pembrix_logger(); }

    std::string file_name;
    json dictionary = json::object();
    // The keys set since the last successful write: a sync lays only these over the file, so
    // that values another process wrote since this one read them are not put back.
    std::set<std::string> changed;
};

settings::settings(const std::string& file_name) : pimpl_(std::make_unique<pimpl>(file_name))
{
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
    pimpl_->dictionary[key] = value;
    pimpl_->changed.insert(key);
}

void settings::sync()
{
    pimpl& self = *pimpl_;
    if (!self.make_folder())
        return;
    // Held from the read to the rename, so that no other process replaces the file in between.
    const auto lock_path = self.lock_path();
    const platform::sync_lock lock(lock_path);
    if (!lock.failure().empty())
        pimpl::log().warn("The settings file is synced without its lock \"{}\": {}.", lock_path.string(),
                          lock.failure());
    json merged;
    self.read(merged);
    json changes = json::object();
    for (const auto& key : self.changed)
        changes[key] = self.dictionary.at(key);
    // Whole values at the top level (what the file holds is an object, or it was read as none).
    merged.update(changes);
    self.dictionary = std::move(merged);
    if (self.write(self.dictionary))
        self.changed.clear();
}

} // namespace pembrix
