// The records of copies loaded, kept for the process's life; the loader's handles are keys only
// while it holds their library (a handle of a library unloaded may come back for another).
#include "platform/loaded_copies.h"

#include <map>
#include <utility>
#include <vector>
#include <mutex>

namespace ostrana::platform {

namespace {

struct copy_records
{
    std::mutex mutex;
    std::map<void*, loaded_copy> copies;
};

// Never destroyed: loads and releases made by static objects at exit still find it.
copy_records& records()
{
    static copy_records* const kept = new copy_records;
    return *kept;
}

} // namespace

void remember_copy(void* library, const file_stamp& file, const std::string& name)
{
    const std::optional<library_mapping> mapping = mapping_of(library);
    if (!mapping)
        return;
    const std::lock_guard lock(records().mutex);
    auto& copies = records().copies;
    const auto found = copies.find(library);
    if (found != copies.end() && found->second.mapping == *mapping)
        return;
    copies.insert_or_assign(library, loaded_copy {file, name, *mapping});
}

std::optional<loaded_copy> copy_record(void* library)
{
    const std::optional<library_mapping> mapping = mapping_of(library);
    const std::lock_guard lock(records().mutex);
    const auto found = records().copies.find(library);
    if (!mapping || found == records().copies.end() || found->second.mapping != *mapping)
        return std::nullopt;
    return found->second;
}

std::vector<std::pair<void*, loaded_copy>> copies_loaded_for(const std::string& name)
{
    std::vector<std::pair<void*, loaded_copy>> found;
    {
        const std::lock_guard lock(records().mutex);
        for (const auto& [library, copy] : records().copies)
            if (copy.name == name)
                found.emplace_back(library, copy);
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
    const auto found = records().copies.find(library);
    if (found != records().copies.end() && found->second.mapping == mapping)
        records().copies.erase(found);
}

} // namespace ostrana::platform
