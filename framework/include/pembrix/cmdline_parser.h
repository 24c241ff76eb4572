// pembrix::cmdline_parser: declares typed options and one positional list, parses an argument
// vector once, and reads every option back as text by its long name, with how often it was given.
#pragma once

#include <pembrix/export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pembrix {

class PEMBRIX_API cmdline_parser
{
public:
    cmdline_parser(std::string program, std::string description);
    cmdline_parser(const cmdline_parser&) = delete;
    cmdline_parser& operator=(const cmdline_parser&) = delete;
    ~cmdline_parser();

    // Typed options, each with its default; the short name may be empty. A declaration the
    // parser refuses (a name taken twice, a malformed short name) is logged and left out.
    cmdline_parser& add_option(std::string_view short_name, std::string_view long_name,
                               std::string_view description, std::string_view default_value);
    cmdline_parser& add_option(std::string_view short_name, std::string_view long_name,
                               std::string_view description, const char* default_value);
    cmdline_parser& add_option(std::string_view short_name, std::string_view long_name,
                               std::string_view description, int default_value);
    cmdline_parser& add_option(std::string_view short_name, std::string_view long_name,
                               std::string_view description, double default_value);
    // Given without a value, a bool option means true.
    cmdline_parser& add_option(std::string_view short_name, std::string_view long_name,
                               std::string_view description, bool default_value);
    // The positional list: arguments that are not options. A later call replaces it.
    cmdline_parser& add_option(std::string_view positional_name);

    // Fills the results from the arguments (the first is the program name); options never
    // declared are skipped. False, with the reason logged on "pembrix", when the arguments
    // cannot be read: an empty vector, a value that does not convert, and an option of more
    // than 1024 characters (name and attached value) other than "--name=value" for a declared
    // option that takes a value, as well as an integer value of more than 1024 characters.
    // Values given as the argument after their option, and positional arguments, have no bound.
    bool parse(const std::vector<std::string>& arguments);

    // The text of an option after the last parse: the value given or the default; a bool reads
    // "true"/"false", a floating-point value "%f" without trailing zeros ("2.5", "3."); the
    // positional list reads its arguments joined with ",". Empty for an unknown name.
    std::string value(std::string_view name) const;
    // How many times the option was given (the number of positional arguments for the list).
    std::uint64_t count(std::string_view name) const;
    // The usage line and one line per option with its default.
    std::string help() const;

private:
    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace pembrix
