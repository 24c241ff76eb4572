// The names by which a plug-in file is given to the loader and to the program that tries it in a
// separate process, and how messages made with them name it again as its caller did.
#pragma once

#include "platform/file_stamp.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ostrana::platform {

// The name of the file that path names now: a relative path is made absolute against the working
// folder current at the call, so that the loader never matches it to a library it holds by that
// relative name from another folder, and a library's initialiser that changes folder does not
// move it. Where the working folder is unknown (removed) or too deep for an absolute name, the
// path stays relative (as the loader would be given it).
std::string name_at_call(const std::string& path);

// Where a plug-in's name finally leads: the folder entry of its file once links are followed (for
// the name of a descriptor, the entry its file was opened by), told by its path and by its folder's
// device and inode with the entry's name. While the loader maps the file, the kernel holds that
// entry's folder, whose inode number therefore goes to no other folder; the folders of a name as it
// was given (a folder of links) are held by nothing.
struct plugin_place
{
    std::string path; // absolute, links followed; empty where its text leads elsewhere here
    dev_t device = 0;
    ino_t folder = 0;
    std::string entry;

    bool operator==(const plugin_place&) const = default;
};

// The place of file (as stamped), which name leads to now: none where it cannot be told (a name
// the path of whose file cannot be found); moved, and none, when the place holds another file by
// the time it is looked at (the name, or a link on its way, changed meanwhile). The name of a
// descriptor of a file no longer at any path gives the path its file had, where its folder is still
// there.
struct place_lookup
{
    std::optional<plugin_place> place;
    bool moved = false;
};
place_lookup place_of(const std::string& name, const file_stamp& file);

// Whether name is that of one of this process's descriptors (/proc/self/fd/N, /dev/fd/N, ...), whose
// number is used again for other files: such a name says nothing of which plug-in it names.
bool names_a_descriptor(const std::string& name);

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
