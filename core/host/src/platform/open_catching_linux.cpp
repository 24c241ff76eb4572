// Linux: dlopen called so that an exception thrown by a library's initialiser can be caught.
#include "platform/open_catching.h"

#include <dlfcn.h>

#include <exception>

namespace ostrana::platform {

std::string thrown_text()
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "an exception that is no std::exception";
    }
}

std::string loader_path(const std::string& path)
{
    return path.find('/') == std::string::npos ? "./" + path : path;
}

void* open_catching(const std::string& path, std::optional<std::string>& thrown)
{
    thrown.reset();
    // A library's static initialisers run inside dlopen, and one of them may throw although no
    // exception should leave a library. The C library declares dlopen noexcept, so a direct call
    // leaves no way for the exception to be caught here (it ends in std::terminate); called
    // through a pointer of a type that may throw, whose value the compiler cannot see through,
    // the exception reaches the handler below.
    try
    {
        using open_function = void* (*)(const char*, int);
        open_function volatile open = &dlopen;
        return open(loader_path(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    catch (...)
    {
        thrown = thrown_text();
        return nullptr;
    }
}

} // namespace ostrana::platform
