// Linux stand-in for the platform's dynamic loader, over dlopen, dlsym and dlclose. A library is
// loaded by its path, as any library is, so that it finds its own folder ($ORIGIN, dladdr) and
// the libraries it needs by the loader's own rules. It is tried in a separate process first
// (platform/library_probe.h), so that no initialiser runs here before it has run to its end once
// elsewhere; and what was tried is what is loaded: the file the trial loaded must be the file
// checked before it, still be the file at the path just before the load here, and be the file
// the loader maps here.
#include "platform/dynamic_library.h"
#include "platform/file_stamp.h"
#include "platform/library_file.h"
#include "platform/library_probe.h"
#include "platform/open_catching.h"
#include "platform/trials_ahead.h"

#include <dlfcn.h>
#include <link.h>

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace ostrana::platform {

namespace {

// Libraries whose initialisation threw in this process, although their trial had passed (the
// file changed in between, or its initialisers behave otherwise here). The loader keeps such a
// library half-initialised and hands it back, without running its initialisers again, to a later
// load of the same path (it matches loaded libraries by the path given) or of the same file under
// another name (by device and inode); so both are refused until the process ends.
class half_loaded_libraries
{
public:
    bool contains(const std::string& path, const file_stamp& file)
    {
        std::lock_guard lock(mutex_);
        return paths_.contains(path) || files_.contains({file.device, file.inode});
    }
    void add(const std::string& path, const file_stamp& file)
    {
        std::lock_guard lock(mutex_);
        paths_.insert(path);
        files_.insert({file.device, file.inode});
    }

private:
    std::mutex mutex_;
    std::set<std::string> paths_;
    std::set<std::pair<dev_t, ino_t>> files_;
};

half_loaded_libraries& half_loaded()
{
    static half_loaded_libraries libraries;
    return libraries;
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

// A file put at the path while it was tried (an update renamed over it, a link re-pointed) is
// tried in its turn, up to this many tries in all.
constexpr int tries = 3;

std::string changed_meanwhile(const std::string& path)
{
    return fmt::format("{}: the file at this path changed while it was tried in a separate process and loaded; the "
                       "file is not loaded",
                       path);
}

std::string threw_here(const std::string& path, const std::string& thrown)
{
    return fmt::format("{}: the library's initialisation threw an exception ({}) in this process, although it had not "
                       "in its trial in a separate process (the file changed in between, or its initialisers depend "
                       "on the process they run in); the loader keeps it half-initialised and its own lock held by "
                       "this thread, and this path and this file are refused until the process ends",
                       path, thrown);
}

// One more load of the library that this process holds already for path (loaded by that path, or
// the same file under another name); null when it holds none. The loader hands it back without
// running its initialisers: no trial is needed, and one would meet what the loaded copy holds (a
// single-instance lock).
void* open_held(const std::string& path)
{
    void* library = dlopen(loader_path(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
        dlerror();
    return library;
}

// The file the loader mapped for library, as its name (the path it was loaded by) leads to it.
std::optional<file_stamp> mapped_file(void* library)
{
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
    {
        dlerror();
        return std::nullopt;
    }
    return stamp_of(map->l_name);
}

} // namespace

void* open_library(const std::string& path, library_error& error, std::string& warning)
{
    warning.clear();
    const auto refuse = [&](std::string why) -> void* {
        error = {loader_failure_code, std::move(why)};
        return nullptr;
    };
    for (int attempt = 1;; ++attempt)
    {
        std::string why;
        const std::optional<file_stamp> checked = check_library(path, why);
        if (!checked)
            return refuse(why);
        if (half_loaded().contains(path, *checked))
            return refuse(fmt::format("{}: a library loaded from this path, or from this file under another name, "
                                      "threw an exception in its initialisation earlier in this process; refused "
                                      "until the process ends",
                                      path));
        if (void* held = open_held(path))
            return held;
        std::optional<trial_outcome> trial = take_trial_ahead(path, *checked);
        if (!trial)
            trial = try_library(path);
        if (!trial->passed)
            return refuse(trial->refusal);
        // The file the trial loaded (the file checked, where the loader refused it there) must be
        // the one at the path now. Between this look and the loader's own opening of the path, a
        // file put there is loaded untried; it is unloaded and refused below.
        const file_stamp expected = trial->tried.value_or(*checked);
        if (expected != *checked || stamp_of(path) != expected)
        {
            if (attempt < tries)
                continue;
            return refuse(changed_meanwhile(path));
        }

        dlerror();
        std::optional<std::string> thrown;
        void* library = open_catching(path, thrown);
        if (thrown)
        {
            half_loaded().add(path, expected);
            return refuse(threw_here(path, *thrown));
        }
        if (!library)
            return refuse(last_loader_text());
        if (mapped_file(library) != expected)
        {
            dlclose(library);
            return refuse(changed_meanwhile(path));
        }
        warning = trial->clean_up_failure;
        return library;
    }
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
