// Asking the loader whether it holds a library, without loading anything. Shared by the host and
// the plug-in probe program, which compiles it in.
#pragma once

#include <dlfcn.h>

namespace ostrana::platform {

// Whether the loader holds a library under name (the name it was loaded by, its soname, or the
// file that name leads to).
inline bool loader_holds(const char* name)
{
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
    {
        dlerror();
        return false;
    }
    dlclose(library);
    return true;
}

} // namespace ostrana::platform
