// Linux stand-in for the platform's dynamic loader, over dlopen, dlsym and dlclose.
#include "platform/dynamic_library.h"
#include "platform/library_file.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <exception>
#include <mutex>
#include <set>
#include <utility>

namespace ostrana::platform {

namespace {

using file_id = std::pair<dev_t, ino_t>;

// Libraries whose initialisation threw, by device and inode (the same file under any name). The
// loader keeps such a library half-initialised and loses its handle: a later load would hand that
// half back without running its initialisers again, so the file is refused until the process ends.
class refused_files
{
public:
    bool contains(const file_id& id)
    {
        std::lock_guard lock(mutex_);
        return files_.contains(id);
    }
    void add(const file_id& id)
    {
        std::lock_guard lock(mutex_);
        files_.insert(id);
    }

private:
    std::mutex mutex_;
    std::set<file_id> files_;
};

refused_files& threw_at_load()
{
    static refused_files files;
    return files;
}

// The file's identity, links followed; false when there is no file to ask.
bool identify(const std::string& path, file_id& id)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    id = {status.st_dev, status.st_ino};
    return true;
}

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
    file_id id {};
    const bool identified = identify(path, id);
    if (identified && threw_at_load().contains(id))
    {
        error = {loader_failure_code,
                 fmt::format("{}: the library's initialisation threw an exception earlier in this process; the file "
                             "is refused until the process ends",
                             path)};
        return nullptr;
    }
    dlerror();
    void* library = nullptr;
    // A library's static initialisers run inside dlopen, and one of them may throw although no
    // exception should leave a library. The C library declares dlopen noexcept, so a direct call
    // leaves no way for the exception to be caught here (it ends in std::terminate); called
    // through a pointer of a type that may throw, whose value the compiler cannot see through,
    // the exception reaches the handler below.
    try
    {
        using open_function = void* (*)(const char*, int);
        open_function volatile open = &dlopen;
        library = open(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    catch (...)
    {
        if (identified)
            threw_at_load().add(id);
        error = {loader_failure_code,
                 fmt::format("{}: the library's initialisation threw an exception ({}); the file is refused until "
                             "the process ends",
                             path, thrown_text())};
        return nullptr;
    }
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
