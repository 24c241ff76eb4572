// The screen walks the arguments as cxxopts' parser does (OptionParser::parse in cxxopts 3.1):
// an argument that may be an option is matched, a known option that takes a value and has none
// attached takes the next argument whatever it holds, and a lone "--" ends the options.
#include "cmdline_screen.h"

#include <cxxopts.hpp>

#include <climits>
#include <fmt/format.h>

namespace pembrix::cmdline {
namespace {

// The library's option pattern reads names and values with the "C" locale's classes.
bool is_alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A long option name as the library's pattern takes it: an alphanumeric character, then at
// least one of alphanumerics, '-', '_' and '.'.
bool is_long_name(const std::string& text, std::size_t begin, std::size_t end)
{
    if (end - begin < 2 || !is_alnum(text[begin]))
        return false;
    for (std::size_t i = begin + 1; i < end; ++i)
        if (!is_alnum(text[i]) && text[i] != '-' && text[i] != '_' && text[i] != '.')
            return false;
    return true;
}

// "--name=value" as the library would match it: a short enough long name, and a value free of
// line breaks (the pattern's "." stops at them, and the library would then read the whole
// argument as a positional one after matching most of it).
bool split_long_option(const std::string& argument, std::string& name, std::size_t& value_begin)
{
    if (argument.compare(0, 2, "--") != 0)
        return false;
    const std::size_t equals = argument.find('=', 2);
    if (equals == std::string::npos || equals > longest_matched_argument || !is_long_name(argument, 2, equals))
        return false;
    if (argument.find_first_of("\r\n", equals + 1) != std::string::npos)
        return false;
    name = argument.substr(2, equals - 2);
    value_begin = equals + 1;
    return true;
}

// The beginning of a refused argument, for the log.
std::string excerpt(const std::string& argument)
{
    constexpr std::size_t shown = 40;
    return argument.size() <= shown ? argument : argument.substr(0, shown) + "...";
}

enum class refused_as
{
    option,
    flag,
    integer,
};

std::string too_long(std::size_t index, const std::string& argument, refused_as what)
{
    const char* rule = "";
    switch (what)
    {
    case refused_as::option: rule = "options"; break;
    case refused_as::flag: rule = "bool options"; break;
    case refused_as::integer: rule = "integer values"; break;
    }
    return fmt::format("The command-line argument {} ('{}', {} characters) is refused: {} longer than {} characters "
                       "are not read{}.",
                       index, excerpt(argument), argument.size(), rule, longest_matched_argument,
                       what == refused_as::option ? "; give a long value as the argument after its option" : "");
}

const name_use* find(const declared_names& names, const std::string& name)
{
    const auto found = names.find(name);
    return found == names.end() ? nullptr : &found->second;
}

// The option of an argument the library matches as an option that takes the next argument as
// its value; null when it takes none.
const name_use* option_taking_next(const std::string& argument, const declared_names& names)
{
    bool matched = false;
    const auto description = cxxopts::values::parser_tool::ParseArgument(argument.c_str(), matched);
    if (!matched)
        return nullptr;
    if (!description.grouping)
    {
        const name_use* use = find(names, description.arg_name);
        return use && *use != name_use::flag && !description.set_value ? use : nullptr;
    }
    // A group of short options: flags and unknown letters go on; the first option with a value
    // takes the rest of the group, or the next argument when it is the last letter.
    const std::string& letters = description.arg_name;
    for (std::size_t i = 0; i < letters.size(); ++i)
    {
        const name_use* use = find(names, std::string(1, letters[i]));
        if (!use || *use == name_use::flag)
            continue;
        return i + 1 == letters.size() ? use : nullptr;
    }
    return nullptr;
}

} // namespace

bool screen_arguments(const std::vector<std::string>& arguments, const declared_names& names,
                      screened_arguments& out, std::string& refusal)
{
    if (arguments.empty())
    {
        refusal = "Cannot parse an empty command line: its first argument must be the program name.";
        return false;
    }
    if (arguments.size() > static_cast<std::size_t>(INT_MAX))
    {
        refusal = fmt::format("Cannot parse {} command-line arguments: at most {} are read.", arguments.size(),
                              INT_MAX);
        return false;
    }
    out.argv.reserve(arguments.size());
    out.argv.push_back(arguments[0].c_str());

    // An integer value goes through the library's integer pattern.
    auto integer_fits = [&](std::size_t index, name_use option, std::size_t value_size) {
        if (option != name_use::number || value_size <= longest_matched_argument)
            return true;
        refusal = too_long(index, arguments[index], refused_as::integer);
        return false;
    };

    std::size_t i = 1;
    while (i < arguments.size())
    {
        const std::string& argument = arguments[i];
        if (argument == "--")
        {
            for (; i < arguments.size(); ++i)
                out.argv.push_back(arguments[i].c_str());
            break;
        }
        if (argument.empty() || argument[0] != '-')
        {
            // Not an option: the library's pattern fails on the first character.
            out.argv.push_back(argument.c_str());
            ++i;
            continue;
        }
        if (argument.size() <= longest_matched_argument)
        {
            out.argv.push_back(argument.c_str());
            const name_use* option = option_taking_next(argument, names);
            ++i;
            if (option != nullptr && i < arguments.size())
            {
                if (!integer_fits(i, *option, arguments[i].size()))
                    return false;
                out.argv.push_back(arguments[i].c_str());
                ++i;
            }
            continue;
        }

        std::string name;
        std::size_t value_begin = 0;
        if (!split_long_option(argument, name, value_begin))
        {
            refusal = too_long(i, argument, refused_as::option);
            return false;
        }
        // Only a declared option that takes a value may carry a long value: an undeclared one is
        // refused as any other long option.
        const name_use* option = find(names, name);
        if (option == nullptr)
        {
            refusal = too_long(i, argument, refused_as::option);
            return false;
        }
        if (*option == name_use::flag)
        {
            refusal = too_long(i, argument, refused_as::flag);
            return false;
        }
        out.made.push_back("--" + name);
        out.argv.push_back(out.made.back().c_str());
        if (!integer_fits(i, *option, argument.size() - value_begin))
            return false;
        out.made.push_back(argument.substr(value_begin));
        out.argv.push_back(out.made.back().c_str());
        ++i;
    }
    return true;
}

} // namespace pembrix::cmdline
