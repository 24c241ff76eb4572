// The /proc names under which this process's loader holds plug-in files (platform/
// library_descriptor.h). The loader matches a library it holds by the name it is given before it
// looks at any file, and keeps every name a library was loaded under while it keeps the library:
// such a name must never come to lead to another file. So the descriptor behind each name stays
// open while its library may be loaded (for good, for one the loader keeps half-initialised),
// and a file already held is loaded again under the name that holds it.
#pragma once

#include "platform/library_descriptor.h"

#include <map>
#include <mutex>
#include <string>

namespace ostrana::platform {

class loaded_library_names
{
public:
    // The name to load the file under, taking its descriptor over when the file is not held yet;
    // counts one load, which loaded or failed settles.
    std::string reserve(library_descriptor& file);
    // One more load of a file the loader holds already, under the name that holds it; null when
    // it does not hold it. The loader runs no initialiser for it, so it needs no trial.
    void* open_held(const file_id& id);
    void loaded(void* library, const file_id& id);
    void failed(const file_id& id);
    // The loader keeps the file half-initialised for good.
    void keep_for_good(const file_id& id);
    // After the loader released one load of library.
    void closed(void* library);

private:
    struct held_file
    {
        int fd = -1;
        std::size_t loads = 0;
        bool for_good = false;
    };

    void release_one(const file_id& id);

    std::mutex mutex_;
    std::map<file_id, held_file> files_;
    std::map<void*, file_id> libraries_;
};

// The process's one record, which lives until the process ends: managers that are static objects
// unload their plug-ins at exit.
loaded_library_names& loaded_names();

} // namespace ostrana::platform
