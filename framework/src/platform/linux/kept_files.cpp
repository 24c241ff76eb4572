// Second names by link(2), which never replaces what is at the new name.
#include "platform/linux/kept_files.h"

#include "platform/linux/held_locks.h"
#include "platform/linux/link_following.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>

namespace pembrix::platform {

namespace {

constexpr int most_names = 1000;

// The longest name the folder takes (NAME_MAX where the file system does not say).
std::size_t longest_name_in(const std::filesystem::path& folder)
{
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// The file's name with the ending added, the name cut short where the whole would be longer than
// the folder takes (never inside a UTF-8 sequence), so that a long name can be kept too.
std::filesystem::path name_with(const std::filesystem::path& file, const std::string& ending, std::size_t longest)
{
    std::string name = file.filename().string();
    if (name.size() + ending.size() > longest)
    {
        std::size_t cut = longest > ending.size() ? longest - ending.size() : 0;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U)
            --cut;
        name.resize(cut);
    }
    return file.parent_path() / (name + ending);
}

} // namespace

int keep_beside(const std::filesystem::path& path, const std::string& suffix, std::filesystem::path& kept)
{
    std::filesystem::path file;
    if (const int error = follow_links(path, file))
    {
        kept = path;
        kept += suffix;
        return error;
    }
    const std::size_t longest = longest_name_in(file.parent_path());
    for (int number = 1; number <= most_names; ++number)
    {
        kept = name_with(file, number == 1 ? suffix : suffix + "-" + std::to_string(number), longest);
        if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), 0) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
        // Already kept under that name (by a replacement killed before it could take its place).
        struct stat original = {};
        struct stat found = {};
        if (::stat(file.c_str(), &original) == 0 && ::lstat(kept.c_str(), &found) == 0 &&
            key_of(original) == key_of(found))
            return 0;
    }
    return EEXIST;
}

void forget_kept(const std::filesystem::path& kept)
{
    ::unlink(kept.c_str());
}

} // namespace pembrix::platform
