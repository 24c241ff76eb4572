// Linux stand-in for the platform's dynamic loader, over dlopen, dlsym and dlclose. A library is
// loaded by its path, as any library is, so that it finds its own folder ($ORIGIN, dladdr) and
// the libraries it needs by the loader's own rules. It is tried in a separate process first
// (platform/library_probe.h), so that no initialiser runs here before it has run to its end once
// elsewhere; and what was tried is what is loaded: the file the trial loaded must be the file
// checked before it, still be the file at the path just before the load here, and be the file
// the loader maps here.
//
// The loader matches a library it holds by the name it was given, then by the file's device and
// inode, and hands it back without opening the file at that name. A library it could not unload
// (one defining symbols it keeps one of per process, or holding thread_local objects with
// destructors) thus answered a later load of the same path with the earlier file's code. Each
// copy this process loads is recorded with the file it was and where its name led
// (platform/loaded_copies.h), and a copy held for the path is handed back only when it holds the
// bytes of the file there: the same file with the same stamp, nothing read; where the stamp
// changed, the digest taken at the copy's load decides, which is taken only of files the loader
// may keep (the others have none to compare, and cost a load no read). The copies of a plug-in are
// those loaded for where its name finally leads (the file's folder entry, links followed), or for
// that very name, not for how the name is spelled: "./dir/x.so", "dir//x.so", a link to the folder
// or to the file, "/dev/fd/3" after "/proc/self/fd/3" all reach the copies loaded by "dir/x.so", so
// that a rebuilt file is refused or loaded beside them by any name; another plug-in reached through
// a folder of links made anew, or through a descriptor number used again, is not taken for them.
#include "platform/dynamic_library.h"
#include "platform/file_stamp.h"
#include "platform/library_file.h"
#include "platform/library_mapping.h"
#include "platform/library_names.h"
#include "platform/library_probe.h"
#include "platform/loaded_copies.h"
#include "platform/open_catching.h"
#include "platform/trials_ahead.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace ostrana::platform {

namespace {

// Libraries whose initialisation threw in this process, although their trial had passed (the
// file changed in between, or its initialisers behave otherwise here). The loader keeps such a
// library half-initialised and hands it back, without running its initialisers again, to a later
// load of the same name (it matches loaded libraries by the name given) or of the same file under
// another name (by device and inode); so both are refused until the process ends.
class half_loaded_libraries
{
public:
    bool contains(const std::string& name, const file_stamp& file)
    {
        std::lock_guard lock(mutex_);
        return names_.contains(name) || files_.contains({file.device, file.inode});
    }
    void add(const std::string& name, const file_stamp& file)
    {
        std::lock_guard lock(mutex_);
        names_.insert(name);
        files_.insert({file.device, file.inode});
    }

private:
    std::mutex mutex_;
    std::set<std::string> names_;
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

std::string rewritten_in_place(const std::string& path)
{
    return fmt::format("{}: an earlier copy of this file, loaded before the file was rewritten in place, is still in "
                       "this process (loaded, or kept by the loader, which could not unload it), and the loader hands "
                       "that copy back for this file under any name; the file is not loaded: put the new file at the "
                       "path by a rename (as install and linkers do), or restart the process",
                       path);
}

std::string too_many_copies(const std::string& path)
{
    return fmt::format("{}: so many earlier copies of this plug-in, loaded from this path, are still in this process "
                       "(loaded, or kept by the loader, which could not unload them) that no other name is left to "
                       "load the file by; the file is not loaded: restart the process",
                       path);
}

// A symbol's name as its source spells it, where it is a C++ one.
std::string readable(const std::string& symbol)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && text ? text.get() : symbol;
}

std::string shares_objects(const std::string& path, std::size_t count, const std::string& first)
{
    return fmt::format("{}: an earlier copy of this plug-in, loaded from this path before the file there was "
                       "replaced, is still in this process (loaded, or kept by the loader, which could not unload "
                       "it), and {} of the objects the new file defines once per process (static variables of inline "
                       "functions, static members of templates; the first: {}) are that copy's: the loader would give "
                       "the new code the earlier copy's; the file is not loaded: restart the process to load it, or "
                       "build the plug-in so that the loader can unload it (exporting its entry point only, or with "
                       "-fno-gnu-unique)",
                       path, count, readable(first));
}

std::string loaded_beside(const std::string& path, const std::string& spelled)
{
    return fmt::format("{}: an earlier copy of this plug-in, loaded from this path before the file there was "
                       "replaced, is still in this process (loaded, or kept by the loader, which could not unload "
                       "it); the new file is loaded beside it, known to the loader as {}",
                       path, spelled);
}

std::string untried_here(const std::string& path, const std::string& loader_text)
{
    return fmt::format("{}: the loader refused the file in the separate process it was tried in ({}), but loads it in "
                       "this process, with what this process holds already: its initialisers ran here without a "
                       "trial",
                       path, loader_text);
}

// One more load of the library that the loader holds for name (by that name, or the file there
// under any name); null when it holds none. The loader hands it back without running its
// initialisers.
void* open_held(const std::string& name)
{
    void* library = dlopen(loader_path(name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
        dlerror();
    return library;
}

// What the process holds for the file about to be loaded from a path.
struct holding
{
    // A copy of this very file, or of its bytes, with one more load of it: handed back as it is,
    // without a trial, which would meet what the loaded copy holds (a single-instance lock).
    void* copy = nullptr;
    // Why the loader can only hand back a copy that is not this file.
    std::string refusal;
    // Otherwise the name to load the file by: its own, or, where the loader holds a copy of an
    // earlier file for it, that name spelled anew.
    std::string name;
    bool beside_earlier = false;
};

// The copies of a plug-in, loaded for its name or its place, however spelled.
using plugin_copies = std::vector<std::pair<void*, loaded_copy>>;

// held, one more load that open_held made, as the holding of a file: a copy of its bytes (the
// file unchanged, its times alone changed, or the same build put back by a rename, as install and
// package updates do: the copy is that code still); a copy of it changed in place since (the
// loader maps the file's pages as they are in the file, so the copy would run the new bytes with
// what it wrote into the old ones: refused); or none (a copy of another file, released again).
std::optional<holding> held_as(void* held, const std::string& path, compared_file& file)
{
    const std::optional<loaded_copy> copy = copy_record(held);
    // Loaded by other code of the process, by that name: the loader's match stands.
    if (!copy || holds_bytes_of(*copy, file))
        return holding {held, {}, {}, false};
    dlclose(held);
    if (copy->file.same_file(file.checked.stamp))
        return holding {nullptr, rewritten_in_place(path), {}, false};
    return std::nullopt;
}

// One more load of a copy the loader still holds, or null: the loader matches the name it holds
// the copy by to that copy before anything else.
void* open_copy(void* library, const loaded_copy& copy)
{
    void* again = open_held(copy.mapping.name);
    if (again == library)
        return again;
    if (again)
        dlclose(again);
    return nullptr;
}

// One more load of a copy of the file's bytes among the plug-in's copies (one loaded under another
// spelling of the name, or from the same build put back since); null for none.
void* copy_of_same_bytes(const plugin_copies& copies, compared_file& file)
{
    for (const auto& [library, copy] : copies)
        if (holds_bytes_of(copy, file))
            if (void* again = open_copy(library, copy))
                return again;
    return nullptr;
}

holding find_holding(const std::string& path, const std::string& name, const plugin_copies& copies,
                     compared_file& file)
{
    void* held = open_held(name);
    if (held)
        if (std::optional<holding> found = held_as(held, path, file))
            return *found;
    if (void* copy = copy_of_same_bytes(copies, file))
        return {copy, {}, {}, false};
    if (!held)
        return {nullptr, {}, name, false};
    // The name leads the loader to a copy of another file: the file is loaded under a spelling of
    // the name that it matches to nothing it holds by name, and which opens the file there.
    for (std::size_t times = 1;; ++times)
    {
        const std::string spelled = spelled_anew(name, times);
        if (spelled.size() >= PATH_MAX)
            return {nullptr, too_many_copies(path), {}, false};
        void* other = open_held(spelled);
        if (!other)
            return {nullptr, {}, spelled, true};
        if (std::optional<holding> found = held_as(other, path, file))
            return *found;
    }
}

// The plug-in's copies of other files than this one, which the new file would be loaded beside,
// each with one more load of it, released with this object: another thread's release of a copy
// leaves it to be asked of meanwhile.
class earlier_copies
{
public:
    earlier_copies(const plugin_copies& copies, const file_stamp& file)
    {
        for (const auto& [library, copy] : copies)
            if (!copy.file.same_file(file))
                if (void* again = open_copy(library, copy))
                    libraries_.push_back(again);
    }
    ~earlier_copies()
    {
        for (void* library : libraries_)
            dlclose(library);
    }
    earlier_copies(const earlier_copies&) = delete;
    earlier_copies& operator=(const earlier_copies&) = delete;

    const std::vector<void*>& libraries() const { return libraries_; }

private:
    std::vector<void*> libraries_;
};

// Why the file must not be loaded beside the earlier copies of the plug-in, or nothing: the loader
// keeps one definition per process of each unique symbol, the first mapped, so the new file's code
// would use the earlier copies' objects of every unique symbol they define too. beside tells
// whether there are earlier copies.
std::optional<std::string> shared_with_earlier(const std::string& path, const plugin_copies& copies,
                                               const checked_file& file, bool& beside)
{
    const earlier_copies copies_of_other_files(copies, file.stamp);
    const std::vector<void*>& earlier = copies_of_other_files.libraries();
    beside = !earlier.empty();
    if (earlier.empty())
        return std::nullopt;
    std::size_t shared = 0;
    std::string first;
    for (const std::string& symbol : file.unique_symbols)
    {
        const bool theirs = std::any_of(earlier.begin(), earlier.end(), [&](void* library) {
            void* address = dlsym(library, symbol.c_str());
            Dl_info info {};
            void* owner = nullptr;
            return address && dladdr1(address, &info, &owner, RTLD_DL_LINKMAP) != 0 &&
                   std::find(earlier.begin(), earlier.end(), owner) != earlier.end();
        });
        if (!theirs)
            continue;
        if (shared++ == 0)
            first = symbol;
    }
    dlerror();
    if (shared == 0)
        return std::nullopt;
    return shares_objects(path, shared, first);
}

// Whether the file at the name the loader holds a new copy by is expected, and the file it mapped:
// a link on the way re-pointed to another file for the loader's opening and back again since would
// have it map the other file. That is told where the copy may outlive its release, whose record
// later loads trust; another copy's record lasts while it is loaded.
bool leads_to_mapped(const library_mapping& mapping, const file_stamp& expected, bool may_stay_loaded)
{
    if (!may_stay_loaded)
        return stamp_of(mapping.name) == expected;
    const int descriptor = ::open(mapping.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return stamp_of(mapping.name) == expected;
    struct stat status {};
    const bool same = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && stamp_of(status) == expected &&
                      mapped_from(mapping, descriptor) != false;
    ::close(descriptor);
    return same;
}

// Whether the loader mapped expected for library: a copy loaded before must be that file, its
// stamp unchanged, and a new copy's name (absolute, or relative to a working folder unchanged since
// the load) must lead to it.
bool maps(void* library, const file_stamp& expected, bool may_stay_loaded)
{
    if (const std::optional<loaded_copy> copy = copy_record(library))
        return copy->file == expected;
    const std::optional<library_mapping> mapping = mapping_of(library);
    return mapping && leads_to_mapped(*mapping, expected, may_stay_loaded);
}

} // namespace

void* open_library(const std::string& path, library_error& error, std::vector<std::string>& warnings)
{
    warnings.clear();
    const std::string name = name_at_call(path);
    // Messages name the file as the caller did, not as the loader and the trial were given it.
    std::string spelled;
    const auto shown = [&](std::string text) {
        if (!spelled.empty())
            text = as_given(std::move(text), spelled, path);
        return as_given(std::move(text), name, path);
    };
    const auto refuse = [&](const std::string& why) -> void* {
        error = {loader_failure_code, shown(why)};
        return nullptr;
    };
    for (int attempt = 1;; ++attempt)
    {
        std::string why;
        const std::optional<checked_file> checked = check_library(name, why);
        if (!checked)
            return refuse(why);
        if (half_loaded().contains(name, checked->stamp))
            return refuse(fmt::format("{}: a library loaded from this path, or from this file under another name, "
                                      "threw an exception in its initialisation earlier in this process; refused "
                                      "until the process ends",
                                      path));
        // The copies the loader holds of this plug-in, found by where the name finally leads, not
        // by how it is spelled. A place that holds another file than the one checked (a link on the
        // way re-pointed meanwhile) is looked at again, as a file changed at the path. At the last
        // try, a file that the loader may keep is refused as changed meanwhile: known by its name
        // alone, its copy would be reached by no other spelling, and a rebuild at its place would
        // run with that copy's objects; another file is loaded without a place.
        const place_lookup place = place_of(name, checked->stamp);
        if (place.moved && attempt < tries)
            continue;
        if (place.moved && checked->may_stay_loaded)
            return refuse(changed_meanwhile(path));
        const plugin_copies copies = copies_of_plugin(name, place.place);
        compared_file file {name, *checked};
        const holding held = find_holding(path, name, copies, file);
        if (held.copy)
            return held.copy;
        if (!held.refusal.empty())
            return refuse(held.refusal);
        bool beside_copies = false;
        if (std::optional<std::string> shared = shared_with_earlier(path, copies, *checked, beside_copies))
            return refuse(*shared);
        spelled = held.beside_earlier ? held.name : std::string();

        std::optional<trial_outcome> trial = take_trial_ahead(name, checked->stamp);
        if (!trial)
            trial = try_library({name, checked->stamp});
        // The name led the probe elsewhere: the file changed meanwhile (tried again below), or the
        // name means another file there.
        const bool changed = stamp_of(name) != checked->stamp;
        if (!trial->passed && !(trial->elsewhere && changed))
            return refuse(trial->refusal);
        // The file the trial loaded (the file checked, where the loader refused it there) must be
        // the one at the path now. Between this look and the loader's own opening of the path, a
        // file put there is loaded untried; it is unloaded and refused below.
        const file_stamp expected = trial->tried.value_or(checked->stamp);
        if (changed || expected != checked->stamp)
        {
            if (attempt < tries)
                continue;
            return refuse(changed_meanwhile(path));
        }

        dlerror();
        std::optional<std::string> thrown;
        void* library = open_catching(held.name, thrown);
        if (thrown)
        {
            half_loaded().add(name, expected);
            return refuse(threw_here(path, *thrown));
        }
        if (!library)
            return refuse(last_loader_text());
        if (!maps(library, expected, checked->may_stay_loaded))
        {
            dlclose(library);
            return refuse(changed_meanwhile(path));
        }
        // Only a file that the loader may keep after its release is read whole: a later load of its
        // path may find that copy beside a file whose stamp no longer tells whether it holds its
        // bytes.
        loaded_copy copy;
        copy.file = expected;
        copy.name = name;
        copy.place = place.place;
        copy.build_id = checked->build_id;
        copy.may_stay_loaded = checked->may_stay_loaded;
        copy.layout_digest = checked->layout_digest;
        if (copy.may_stay_loaded)
            copy.digest = file.digest ? *file.digest : content_digest(name, expected);
        remember_copy(library, std::move(copy));
        for (const std::string& warning :
             {trial->clean_up_failure,
              trial->loader_refusal.empty() ? std::string() : untried_here(path, trial->loader_refusal)})
            if (!warning.empty())
                warnings.push_back(shown(warning));
        // Names the loader's own name of the new copy, as it stands.
        if (beside_copies)
            warnings.push_back(loaded_beside(path, held.name));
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
    const std::optional<library_mapping> mapping = mapping_of(library);
    dlerror();
    if (dlclose(library) != 0)
    {
        error = {loader_failure_code, last_loader_text()};
        return false;
    }
    if (mapping)
        copy_released(library, *mapping);
    return true;
}

} // namespace ostrana::platform
