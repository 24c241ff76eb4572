// The names by which a plug-in file is given to the loader and to the program that tries it in a
// separate process, and how messages made with them name it again as its caller did.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace ostrana::platform {

// The name of the file that path names now: a relative path is made absolute against the working
// folder current at the call, so that the loader never matches it to a library it holds by that
// relative name from another folder, and a library's initialiser that changes folder does not
// move it. Where the working folder is unknown (removed) or too deep for an absolute name, the
// path stays relative (as the loader would be given it).
std::string name_at_call(const std::string& path);

// An entry of a folder, the folder told by its device and inode: where a name leads, however it is
// spelled.
struct name_place
{
    dev_t device = 0;
    ino_t inode = 0;
    std::string entry;

    bool operator==(const name_place&) const = default;
};

// The places name leads to now: the entry its last component names in its folder (the folder
// found with links followed, so that "dir/x.so", "./dir/x.so", "dir//x.so", "<link to dir>/x.so",
// "/proc/self/fd/3" and "/dev/fd/3" lead to one place), and where that entry is a link (a name of
// a descriptor among them), the entry it leads to in the end. Empty where neither can be found.
std::vector<name_place> places_of(const std::string& name);

// name spelled anew, with times "./" before its last component: the same file, under a name that
// the loader matches to no library it holds by name (it compares names as text).
std::string spelled_anew(const std::string& name, std::size_t times);

// The name under which the program that tries the file, a child of this process, reaches the same
// file: this process's own entries of /proc (/proc/self, /proc/thread-self, /dev/fd and the
// standard streams of /dev) mean the child's own there, and are given by this process's number.
std::string name_for_child(const std::string& name);

// text with every occurrence of name replaced by path (as given by the caller).
std::string as_given(std::string text, const std::string& name, const std::string& path);

} // namespace ostrana::platform
