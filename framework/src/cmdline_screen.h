// Screens an argument vector before cxxopts parses it. The library matches each argument that
// may be an option with std::regex, whose recursion grows with the argument's length (about a
// kilobyte of stack per character under AddressSanitizer), and reads integer values the same
// way: an argument of some ten thousand characters overflows the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace pembrix::cmdline {

// The longest argument handed to the library's matchers: options and the values attached to
// them, and integer values. Its recursion then stays below a megabyte of stack in the
// sanitizer build and a third of that in a release build.
inline constexpr std::size_t longest_matched_argument = 1024;

// What the screen needs to know of a declared name (long or short) to follow the library.
enum class name_use : std::int8_t
{
    flag,    // a bool option: given alone it means true, and never takes the next argument
    number,  // an integer option: its value goes through the library's integer pattern
    value,   // any other option, the positional list included
};

using declared_names = std::unordered_map<std::string, name_use>;

// The argument vector handed to the library, with the strings it points into.
struct screened_arguments
{
    std::vector<const char*> argv;
    std::deque<std::string> made; // texts split off long arguments; a deque keeps them in place
};

// Follows the library's reading of the arguments (the first being the program name) and fills
// out. An option longer than the bound given as "--name=value" is handed over as "--name" and
// "value" when name was declared and takes a value (the library reads both forms alike). False,
// with the reason in refusal, for an empty vector, for another option longer than the bound (an
// undeclared name with a long value among them), and for an integer value longer than the bound. Values given in the next argument, positional arguments and everything after
// "--" are not matched by the library and have no bound.
bool screen_arguments(const std::vector<std::string>& arguments, const declared_names& names,
                      screened_arguments& out, std::string& refusal);

} // namespace pembrix::cmdline
