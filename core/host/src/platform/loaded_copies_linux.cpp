// The records of copies loaded, kept for the process's life; the loader's handles are keys only
// while it holds their library (a handle of a library unloaded may come back for another). The
// records are found by the keys of their plug-in (name, place's path, place's folder and entry),
// so that a load looks up its own keys and never compares itself with every copy.
#include "platform/loaded_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrana::platform {

namespace {

// The keys by which the copies of a plug-in loaded by name, at place, are found: each tagged with
// what it is, so that no path reads as a name.
std::vector<std::string> plugin_keys(const std::string& name, const std::optional<plugin_place>& place)
{
    std::vector<std::string> keys;
    if (!names_a_descriptor(name))
        keys.push_back("name " + name);
    if (place)
    {
        if (!place->path.empty())
            keys.push_back("path " + place->path);
        keys.push_back("entry " + std::to_string(place->device) + " " + std::to_string(place->folder) + " " +
                       place->entry);
    }
    return keys;
}

class copy_records
{
public:
    std::mutex mutex;

    const loaded_copy* find(void* library) const
    {
        const auto found = copies_.find(library);
        return found == copies_.end() ? nullptr : &found->second;
    }

    void put(void* library, loaded_copy copy)
    {
        erase(library);
        for (const std::string& key : plugin_keys(copy.name, copy.place))
            by_key_[key].insert(library);
        copies_.emplace(library, std::move(copy));
    }

    void erase(void* library)
    {
        const auto found = copies_.find(library);
        if (found == copies_.end())
            return;
        for (const std::string& key : plugin_keys(found->second.name, found->second.place))
        {
            const auto entry = by_key_.find(key);
            if (entry == by_key_.end())
                continue;
            entry->second.erase(library);
            if (entry->second.empty())
                by_key_.erase(entry);
        }
        copies_.erase(found);
    }

    // The libraries recorded under any of keys.
    std::set<void*> under(const std::vector<std::string>& keys) const
    {
        std::set<void*> libraries;
        for (const std::string& key : keys)
            if (const auto entry = by_key_.find(key); entry != by_key_.end())
                libraries.insert(entry->second.begin(), entry->second.end());
        return libraries;
    }

private:
    std::map<void*, loaded_copy> copies_;
    std::unordered_map<std::string, std::set<void*>> by_key_;
};

// Never destroyed: loads and releases made by static objects at exit still find it.
copy_records& records()
{
    static copy_records* const kept = new copy_records;
    return *kept;
}

} // namespace

std::optional<std::uint64_t> content_digest(const std::string& path, const file_stamp& expected)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    std::uint64_t digest = 1469598103934665603u;
    std::vector<char> block(64 * 1024);
    ssize_t got = 0;
    while ((got = ::read(descriptor, block.data(), block.size())) > 0)
        digest = (digest ^ std::hash<std::string_view> {}(std::string_view(block.data(), static_cast<std::size_t>(got)))) *
                 1099511628211u;
    struct stat status {};
    // Any change of the file while it was read (its times put back too) moves its change time on.
    const bool whole = got == 0 && ::fstat(descriptor, &status) == 0 && stamp_of(status) == expected;
    ::close(descriptor);
    return whole ? std::optional<std::uint64_t>(digest) : std::nullopt;
}

bool holds_bytes_of(const loaded_copy& copy, compared_file& file)
{
    const file_stamp& stamp = file.checked.stamp;
    if (copy.file == stamp)
        return true;
    // The build identifier is part of the bytes: another one, or one where the other has none, is
    // another file's.
    if (copy.file.size != stamp.size || copy.build_id != file.checked.build_id ||
        copy.layout_digest != file.checked.layout_digest)
        return false;
    if (copy.digest)
    {
        if (!file.digest)
            file.digest = content_digest(file.name, stamp);
        if (copy.digest != *file.digest)
            return false;
    }
    else if (copy.may_stay_loaded || !copy.file.same_file(stamp))
    {
        return false;
    }
    return !copy.relocated || relocated_digest(copy.mapping) == copy.relocated;
}

void remember_copy(void* library, loaded_copy copy)
{
    const std::optional<library_mapping> mapping = mapping_of(library);
    if (!mapping)
        return;
    copy.mapping = *mapping;
    copy.relocated = relocated_digest(*mapping);
    const std::lock_guard lock(records().mutex);
    const loaded_copy* recorded = records().find(library);
    if (recorded && recorded->mapping == *mapping)
        return;
    records().put(library, std::move(copy));
}

std::optional<loaded_copy> copy_record(void* library)
{
    const std::optional<library_mapping> mapping = mapping_of(library);
    const std::lock_guard lock(records().mutex);
    const loaded_copy* recorded = records().find(library);
    if (!mapping || !recorded || recorded->mapping != *mapping)
        return std::nullopt;
    return *recorded;
}

std::vector<std::pair<void*, loaded_copy>> copies_of_plugin(const std::string& name,
                                                            const std::optional<plugin_place>& place)
{
    std::vector<std::pair<void*, loaded_copy>> found;
    {
        const std::lock_guard lock(records().mutex);
        for (void* library : records().under(plugin_keys(name, place)))
            found.emplace_back(library, *records().find(library));
    }
    // Asked of the loader outside the lock, which a load in another thread may hold meanwhile.
    std::erase_if(found, [](const auto& entry) { return !still_mapped(entry.second.mapping); });
    return found;
}

void copy_released(void* library, const library_mapping& mapping)
{
    if (still_mapped(mapping))
        return;
    const std::lock_guard lock(records().mutex);
    const loaded_copy* recorded = records().find(library);
    if (recorded && recorded->mapping == mapping)
        records().erase(library);
}

} // namespace ostrana::platform
