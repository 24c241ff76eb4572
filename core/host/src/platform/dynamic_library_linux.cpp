// Linux stand-in for the platform's dynamic loader, over dlopen, dlsym and dlclose. Each library is
// tried in a separate process first (platform/library_probe.h), so that no initialiser runs here
// before it has run to its end once elsewhere.
#include "platform/dynamic_library.h"
#include "platform/library_file.h"
#include "platform/library_probe.h"
#include "platform/open_catching.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace ostrana::platform {

namespace {

using file_id = std::pair<dev_t, ino_t>;

// Libraries whose initialisation threw in this process, although their trial had passed (the
// file changed in between, or its initialisers behave otherwise here). The loader keeps such a
// library half-initialised and hands it back, without running its initialisers again, to a later
// load of the same path (it matches loaded libraries by the path given) or of the same file under
// another name (by device and inode); so both are refused until the process ends.
class half_loaded_libraries
{
public:
    bool contains(const std::string& path, const std::optional<file_id>& id)
    {
        std::lock_guard lock(mutex_);
        return paths_.contains(path) || (id && files_.contains(*id));
    }
    void add(const std::string& path, const std::optional<file_id>& tried, const std::optional<file_id>& found)
    {
        std::lock_guard lock(mutex_);
        paths_.insert(path);
        // Which of the two the loader mapped cannot be told.
        for (const auto& id : {tried, found})
            if (id)
                files_.insert(*id);
    }

private:
    std::mutex mutex_;
    std::set<std::string> paths_;
    std::set<file_id> files_;
};

half_loaded_libraries& half_loaded()
{
    static half_loaded_libraries libraries;
    return libraries;
}

// The file's identity, links followed; none when there is no file to ask.
std::optional<file_id> identify(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return file_id {status.st_dev, status.st_ino};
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
    const std::optional<file_id> tried = identify(path);
    if (half_loaded().contains(path, tried))
    {
        error = {loader_failure_code,
                 fmt::format("{}: a library loaded from this path, or from this file under another name, threw an "
                             "exception in its initialisation earlier in this process; refused until the process "
                             "ends",
                             path)};
        return nullptr;
    }
    if (!probe_library(path, why))
    {
        error = {loader_failure_code, std::move(why)};
        return nullptr;
    }

    dlerror();
    std::optional<std::string> thrown;
    void* library = open_catching(path, thrown);
    if (thrown)
    {
        half_loaded().add(path, tried, identify(path));
        error = {loader_failure_code,
                 fmt::format("{}: the library's initialisation threw an exception ({}) in this process, although it "
                             "had not in its trial in a separate process (the file changed in between, or its "
                             "initialisers depend on the process they run in); the loader keeps it half-initialised "
                             "and its own lock held by this thread, and this path and this file are refused until "
                             "the process ends",
                             path, *thrown)};
        return nullptr;
    }
    if (!library)
    {
        error = {loader_failure_code, last_loader_text()};
        return nullptr;
    }
    // What was tried is what is loaded, unless the path was given another file meanwhile.
    if (!tried || identify(path) != tried)
    {
        dlclose(library);
        error = {loader_failure_code,
                 fmt::format("{}: the file at this path changed while it was tried in a separate process and "
                             "loaded; the file is not loaded",
                             path)};
        return nullptr;
    }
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
