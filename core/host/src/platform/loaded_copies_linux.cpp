// The records of copies loaded, kept for the process's life; the loader's handles are keys only
// while it holds their library (a handle of a library unloaded may come back for another).
#include "platform/loaded_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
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
    const bool whole = got == 0 && ::fstat(descriptor, &status) == 0 && stamp_of(status).same_content(expected);
    ::close(descriptor);
    return whole ? std::optional<std::uint64_t>(digest) : std::nullopt;
}

bool holds_copy_bytes(const loaded_copy& copy, compared_file& file)
{
    if (copy.file.same_content(file.checked.stamp))
        return true;
    if (copy.file.size != file.checked.stamp.size)
        return false;
    // The linker's digest of what it wrote, read from the file's headers: equal for the same build.
    if (!copy.build_id.empty() || !file.checked.build_id.empty())
        return copy.build_id == file.checked.build_id;
    if (!copy.digest)
        return false;
    if (!file.digest)
        file.digest = content_digest(file.name, file.checked.stamp);
    return copy.digest == *file.digest;
}

void remember_copy(void* library, loaded_copy copy)
{
    const std::optional<library_mapping> mapping = mapping_of(library);
    if (!mapping)
        return;
    copy.mapping = *mapping;
    const std::lock_guard lock(records().mutex);
    auto& copies = records().copies;
    const auto found = copies.find(library);
    if (found != copies.end() && found->second.mapping == *mapping)
        return;
    copies.insert_or_assign(library, std::move(copy));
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

std::vector<std::pair<void*, loaded_copy>> copies_loaded_at(const std::string& name,
                                                            const std::vector<name_place>& places)
{
    const auto at_place = [&](const loaded_copy& copy) {
        return std::any_of(copy.places.begin(), copy.places.end(), [&](const name_place& place) {
            return std::find(places.begin(), places.end(), place) != places.end();
        });
    };
    std::vector<std::pair<void*, loaded_copy>> found;
    {
        const std::lock_guard lock(records().mutex);
        for (const auto& [library, copy] : records().copies)
            if (copy.name == name || at_place(copy))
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
