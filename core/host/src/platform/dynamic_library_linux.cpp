// Linux stand-in for the platform's dynamic loader, over dlopen, dlsym and dlclose. Each library
// file is opened once and tried in a separate process first (platform/library_probe.h), so that
// no initialiser runs here before it has run to its end once elsewhere; the file tried is the
// file loaded, through its /proc name, whatever its path leads to meanwhile.
#include "platform/dynamic_library.h"
#include "platform/library_candidate.h"
#include "platform/library_probe.h"
#include "platform/loaded_library_names.h"
#include "platform/open_catching.h"
#include "platform/trials_ahead.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ostrana::platform {

namespace {

// Libraries whose initialisation threw in this process, although their trial had passed (the
// initialisers behave otherwise here, or, where /proc is missing and a file is loaded by its
// path, the file changed in between). The loader keeps such a library half-initialised and
// hands it back, without running its initialisers again, to a later load of the same file; so
// the file, under any name, and the path are refused until the process ends.
class half_loaded_libraries
{
public:
    bool contains(const std::string& path, const std::optional<file_id>& id)
    {
        std::lock_guard lock(mutex_);
        return paths_.contains(path) || (id && files_.contains(*id));
    }
    void add(const std::string& path, const std::optional<file_id>& id)
    {
        std::lock_guard lock(mutex_);
        paths_.insert(path);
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

// The loader's text, with the name it was given replaced by the path the caller gave.
std::string last_loader_text(const std::string& name = {}, const std::string& path = {})
{
    const char* given = dlerror();
    std::string text = given ? given : "unknown loader error";
    if (name.empty() || name == path)
        return text;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
    {
        // "/proc/1/fd/7" is no part of "/proc/1/fd/70".
        const std::size_t end = at + name.size();
        if (end < text.size() && text[end] >= '0' && text[end] <= '9')
        {
            at = end;
            continue;
        }
        text.replace(at, name.size(), path);
        at += path.size();
    }
    return text;
}

// The libraries opened before a file so that the loader finds them there already, released
// once the file holds them itself.
class opened_first
{
public:
    opened_first() = default;
    opened_first(const opened_first&) = delete;
    opened_first& operator=(const opened_first&) = delete;
    ~opened_first()
    {
        for (auto library = libraries_.rbegin(); library != libraries_.rend(); ++library)
            dlclose(*library);
    }
    void add(void* library) { libraries_.push_back(library); }
    std::size_t count() const { return libraries_.size(); }

private:
    std::vector<void*> libraries_;
};

std::string threw_here(const std::string& path, const std::string& thrown)
{
    return fmt::format("{}: the library's initialisation threw an exception ({}) in this process, although it had not "
                       "in its trial in a separate process (the file changed in between, or its initialisers depend "
                       "on the process they run in); the loader keeps it half-initialised and its own lock held by "
                       "this thread, and this path and this file are refused until the process ends",
                       path, thrown);
}

} // namespace

void* open_library(const std::string& path, library_error& error, std::string& warning)
{
    warning.clear();
    const auto refuse = [&](std::string why) -> void* {
        error = {loader_failure_code, std::move(why)};
        return nullptr;
    };
    library_candidate candidate(path);
    if (!candidate.refusal().empty())
        return refuse(candidate.refusal());
    const std::optional<file_id> tried = candidate.file().id();
    if (half_loaded().contains(path, tried))
        return refuse(fmt::format("{}: a library loaded from this path, or from this file under another name, threw "
                                  "an exception in its initialisation earlier in this process; refused until the "
                                  "process ends",
                                  path));
    // A file this process holds already is handed back by the loader as it is: a trial would
    // meet what its living copy holds (a single-instance lock, say) and refuse it.
    if (candidate.by_name())
        if (void* held = loaded_names().open_held(*tried))
            return held;
    std::optional<trial_outcome> trial = take_trial_ahead(path, candidate);
    if (!trial)
        trial = try_library(candidate.subject());
    if (!trial->passed)
        return refuse(trial->refusal);
    warning = trial->clean_up_failure;

    // Where /proc is missing, the file is loaded by its path, as it was tried, and checked to be
    // the one tried afterwards.
    const bool by_name = candidate.by_name();
    const std::string name = by_name ? loaded_names().reserve(candidate.file()) : path;
    dlerror();
    std::optional<std::string> thrown;
    void* library = nullptr;
    // Taken at once: releasing the libraries opened first resets it.
    std::string loader_text;
    {
        opened_first first;
        for (const std::string& needed : candidate.load_first())
        {
            void* opened = open_catching(needed, thrown);
            if (thrown || !opened)
                break;
            first.add(opened);
        }
        if (!thrown && first.count() == candidate.load_first().size())
            library = open_catching(name, thrown);
        if (!thrown && !library)
            loader_text = last_loader_text(name, path);
    }
    if (thrown)
    {
        half_loaded().add(path, tried);
        if (by_name)
            loaded_names().keep_for_good(*tried);
        return refuse(threw_here(path, *thrown));
    }
    if (!library)
    {
        if (by_name)
            loaded_names().failed(*tried);
        return refuse(loader_text);
    }
    if (by_name)
    {
        loaded_names().loaded(library, *tried);
        return library;
    }
    if (!tried || identify(path) != tried)
    {
        dlclose(library);
        return refuse(fmt::format("{}: the file at this path changed while it was tried in a separate process and "
                                  "loaded; the file is not loaded",
                                  path));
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
    if (dlclose(library) != 0)
    {
        error = {loader_failure_code, last_loader_text()};
        return false;
    }
    loaded_names().closed(library);
    return true;
}

} // namespace ostrana::platform
