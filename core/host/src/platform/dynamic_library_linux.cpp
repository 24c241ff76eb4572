// Linux stand-in for the platform's dynamic loader, over dlopen, dlsym and dlclose.
#include "platform/dynamic_library.h"
#include "platform/library_file.h"

#include <dlfcn.h>

namespace ostrana::platform {

namespace {

// dlopen and dlclose report failures as text only (and leave errno alone), so there is no
// platform code to log; the host logs this number where one is expected, and the loader's
// text on the next line.
constexpr std::uint32_t loader_failure_code = 1;

std::string last_loader_text()
{
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

} // namespace

void* open_library(const std::string& path, library_error& error)
{
    std::string why;
    if (!check_library_file(path, why) || !check_needed_libraries(path, why))
    {
        error = {loader_failure_code, std::move(why)};
        return nullptr;
    }
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        error = {loader_failure_code, last_loader_text()};
    return library;
}

void* find_symbol(void* library, const char* name)
{
    dlerror();
    return dlsym(library, name);
}

bool close_library(void* library, library_error& error)
{
    dlerror();
    if (dlclose(library) == 0)
        return true;
    error = {loader_failure_code, last_loader_text()};
    return false;
}

} // namespace ostrana::platform
