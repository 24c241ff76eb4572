// Linux: the descriptors behind the loader's names of plug-in files, released once the loader
// no longer holds their library.
#include "platform/loaded_library_names.h"
#include "platform/loader_holds.h"

#include <dlfcn.h>
#include <unistd.h>

namespace ostrana::platform {

std::string loaded_library_names::reserve(library_descriptor& file)
{
    const std::lock_guard lock(mutex_);
    auto [held, added] = files_.try_emplace(*file.id());
    if (added)
        held->second.fd = file.release();
    ++held->second.loads;
    return descriptor_name(held->second.fd);
}

void* loaded_library_names::open_held(const file_id& id)
{
    std::string name;
    {
        const std::lock_guard lock(mutex_);
        const auto held = files_.find(id);
        if (held == files_.end() || held->second.for_good)
            return nullptr;
        // Counted first, so that no release closes the name meanwhile.
        ++held->second.loads;
        name = descriptor_name(held->second.fd);
    }
    // Without loading anything: a library the loader released meanwhile is left to a load with
    // its trial.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
    {
        dlerror();
        release_one(id);
        return nullptr;
    }
    loaded(library, id);
    return library;
}

void loaded_library_names::loaded(void* library, const file_id& id)
{
    const std::lock_guard lock(mutex_);
    libraries_[library] = id;
}

void loaded_library_names::failed(const file_id& id)
{
    release_one(id);
}

void loaded_library_names::keep_for_good(const file_id& id)
{
    const std::lock_guard lock(mutex_);
    files_[id].for_good = true;
}

void loaded_library_names::closed(void* library)
{
    file_id id;
    {
        const std::lock_guard lock(mutex_);
        const auto held = libraries_.find(library);
        if (held == libraries_.end())
            return;
        id = held->second;
    }
    release_one(id);
}

void loaded_library_names::release_one(const file_id& id)
{
    int fd = -1;
    {
        const std::lock_guard lock(mutex_);
        const auto held = files_.find(id);
        if (held == files_.end() || --held->second.loads > 0 || held->second.for_good)
            return;
        fd = held->second.fd;
    }
    // The loader may keep the library (one it cannot unload, one another part of the process
    // loaded too): then its name must stay. Asked without the lock: the loader takes its own,
    // which a loading thread holds while it runs initialisers.
    const bool kept = loader_holds(descriptor_name(fd).c_str());
    const std::lock_guard lock(mutex_);
    // Meanwhile another load may have taken the file again, or another release may have closed
    // this descriptor and a new load held the file under another.
    const auto held = files_.find(id);
    if (kept || held == files_.end() || held->second.loads > 0 || held->second.fd != fd)
        return;
    ::close(held->second.fd);
    files_.erase(held);
    std::erase_if(libraries_, [&](const auto& library) { return library.second == id; });
}

loaded_library_names& loaded_names()
{
    static loaded_library_names* const names = new loaded_library_names;
    return *names;
}

} // namespace ostrana::platform
