// Linux: names of library files for the loader and for the probe program.
#include "platform/library_names.h"
#include "platform/open_catching.h"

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

// The entry that name's last component names, in the folder before it (stat follows links).
std::optional<name_place> place_of_entry(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    std::string entry = slash == std::string::npos ? name : name.substr(slash + 1);
    struct stat status {};
    if (entry.empty() || entry == "." || entry == ".." || ::stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    return name_place {status.st_dev, status.st_ino, std::move(entry)};
}

} // namespace

std::vector<name_place> places_of(const std::string& name)
{
    std::vector<name_place> places;
    if (std::optional<name_place> place = place_of_entry(name))
        places.push_back(std::move(*place));
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
    if (resolved)
        if (std::optional<name_place> place = place_of_entry(resolved.get()))
            if (places.empty() || places.front() != *place)
                places.push_back(std::move(*place));
    return places;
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
