// What the host tests share: the paths of the test plug-ins, access to plugin_handle::retrieve,
// and a probe telling whether a library is still loaded in the process.
#pragma once

#include <ostrana/plugin_handle.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace ostrana {

struct plugin_handle_access
{
    static void retrieve(const plugin_handle& handle, std::vector<void*>* records, plugin_api_id kind)
    {
        handle.retrieve(records, kind);
    }
};

} // namespace ostrana

namespace host_testing {

inline std::vector<void*> records_of(const ostrana::plugin_handle& handle, ostrana::plugin_api_id kind)
{
    std::vector<void*> records;
    ostrana::plugin_handle_access::retrieve(handle, &records, kind);
    return records;
}

// RTLD_NOLOAD finds a library only while it is loaded, without loading it.
inline bool is_loaded(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    dlclose(library);
    return true;
}

// The name of the loaded library that holds this address (a plug-in's is the /proc name of the
// file the host opened).
inline std::string library_holding(const void* address)
{
    Dl_info info {};
    return dladdr(address, &info) != 0 && info.dli_fname ? info.dli_fname : "";
}

// Whether the loaded library that holds this address is the file at path.
inline bool held_by_file(const void* address, const std::string& path)
{
    struct stat loaded {};
    struct stat file {};
    return ::stat(library_holding(address).c_str(), &loaded) == 0 && ::stat(path.c_str(), &file) == 0 &&
           loaded.st_dev == file.st_dev && loaded.st_ino == file.st_ino;
}

} // namespace host_testing
