// Linux: names of library files for the loader and for the probe program.
#include "platform/library_names.h"
#include "platform/open_catching.h"
#include "platform/owned_descriptor.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace ostrana::platform {

namespace {

// The place at path (absolute, links followed), or none when its folder cannot be looked at.
std::optional<plugin_place> place_at(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return std::nullopt;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    return plugin_place {path, status.st_dev, status.st_ino, path.substr(slash + 1)};
}

// The place that the file of a descriptor had, where name is the name of one whose file is no
// longer at any path (a rebuild renamed over it): the kernel names it by its path with
// " (deleted)" after it. None when its folder is not there any more or is on another device (a
// memfd's name looks alike).
std::optional<plugin_place> place_of_unlinked(const std::string& name, const file_stamp& file)
{
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0 || !stamp_of(status).same_file(file) || status.st_nlink != 0)
        return std::nullopt;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), link, sizeof link);
    constexpr std::string_view deleted = " (deleted)";
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link)
        return std::nullopt;
    const std::string_view text(link, static_cast<std::size_t>(length));
    if (!text.starts_with('/') || !text.ends_with(deleted))
        return std::nullopt;
    std::optional<plugin_place> place = place_at(std::string(text.substr(0, text.size() - deleted.size())));
    if (!place || place->device != file.device)
        return std::nullopt;
    return place;
}

// The place of file as the kernel reaches it by name, where it is there: the folder the name's last
// component is in, opened by the kernel's own resolution (which follows the links of /proc to what
// they mean, as no path's text does: another mount namespace's root, a folder's descriptor mounted
// over since), and the entry in it that holds the file, links of the last component followed as the
// kernel follows them. It has no path: the text of its folder's path leads to another folder here.
// None where the entry does not hold the file by the time it is looked at.
std::optional<plugin_place> place_reached(const std::string& name, const file_stamp& file)
{
    const auto split = [](const std::string& text) {
        const std::size_t slash = text.rfind('/');
        if (slash == std::string::npos)
            return std::pair<std::string, std::string>(".", text);
        return std::pair<std::string, std::string>(slash == 0 ? "/" : text.substr(0, slash), text.substr(slash + 1));
    };
    auto [folder_name, entry] = split(name);
    owned_descriptor folder(::open(folder_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // As many links as the kernel follows in one name.
    for (int links = 0; folder.get() >= 0 && links < 40; ++links)
    {
        if (entry.empty() || entry == "." || entry == "..")
            return std::nullopt;
        struct stat status {};
        if (::fstatat(folder.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISLNK(status.st_mode))
        {
            struct stat at {};
            if (!S_ISREG(status.st_mode) || !stamp_of(status).same_file(file) || ::fstat(folder.get(), &at) != 0)
                return std::nullopt;
            return plugin_place {{}, at.st_dev, at.st_ino, entry};
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlinkat(folder.get(), entry.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link)
            return std::nullopt;
        auto [link_folder, link_entry] = split(std::string(link, static_cast<std::size_t>(length)));
        folder.reset(::openat(folder.get(), link_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        entry = link_entry;
    }
    return std::nullopt;
}

// Whether text is a number of decimal digits.
bool is_number(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

place_lookup place_of(const std::string& name, const file_stamp& file)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
    struct stat status {};
    if (resolved && ::stat(resolved.get(), &status) == 0 && stamp_of(status).same_file(file))
        return {place_at(resolved.get()), false};
    // The name reaches the file by a way that the text of its path does not take again here.
    if (std::optional<plugin_place> reached = place_reached(name, file))
        return {std::move(reached), false};
    // A descriptor's file stays what it is: its path, where it has one, is out of this process's
    // reach (another mount namespace, a detached mount) or no longer its file's.
    if (names_a_descriptor(name))
        return {place_of_unlinked(name, file), false};
    return {std::nullopt, resolved != nullptr};
}

bool names_a_descriptor(const std::string& name)
{
    std::string_view rest = name;
    for (const std::string_view stream : {"/dev/stdin", "/dev/stdout", "/dev/stderr"})
        if (rest == stream)
            return true;
    const auto take = [&](std::string_view prefix) {
        if (!rest.starts_with(prefix))
            return false;
        rest.remove_prefix(prefix.size());
        return true;
    };
    // A component and the slash after it, where it is a number.
    const auto take_number = [&] {
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !is_number(rest.substr(0, slash)))
            return false;
        rest.remove_prefix(slash + 1);
        return true;
    };
    if (take("/dev/fd/"))
        return is_number(rest);
    if (!take("/proc/"))
        return false;
    if (!take("self/") && !take("thread-self/") && !(take_number() && (!take("task/") || take_number())))
        return false;
    return take("fd/") && is_number(rest);
}

std::string name_at_call(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder || folder.get()[0] != '/')
        return loader_path(path);
    std::string name = folder.get();
    if (name.back() != '/')
        name += '/';
    name += path;
    return name.size() < PATH_MAX ? name : loader_path(path);
}

std::string spelled_anew(const std::string& name, std::size_t times)
{
    const std::size_t last = name.rfind('/') + 1;
    std::string spelled = name.substr(0, last);
    for (std::size_t i = 0; i < times; ++i)
        spelled += "./";
    return spelled + name.substr(last);
}

std::string name_for_child(const std::string& name)
{
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
    const std::pair<std::string_view, std::string> meanings[] = {
        {"/proc/self/", own},
        {"/proc/thread-self/", own + "task/" + std::to_string(::gettid()) + "/"},
        {"/dev/fd/", own + "fd/"},
    };
    for (const auto& [prefix, meaning] : meanings)
        if (name.starts_with(prefix))
            return meaning + name.substr(prefix.size());
    const std::pair<std::string_view, int> streams[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    for (const auto& [stream, fd] : streams)
        if (name == stream)
            return own + "fd/" + std::to_string(fd);
    return name;
}

std::string as_given(std::string text, const std::string& name, const std::string& path)
{
    if (name.empty() || name == path)
        return text;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + path.size()))
        text.replace(at, name.size(), path);
    return text;
}

} // namespace ostrana::platform
