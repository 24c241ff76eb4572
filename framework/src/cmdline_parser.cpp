// The command-line parser over cxxopts: declarations remember their kind, so that parse can
// read each option back as text.
#include <pembrix/cmdline_parser.h>

#include "cmdline_screen.h"

#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <cxxopts.hpp>

#include <cstdio>
#include <unordered_map>

namespace pembrix {
namespace {

enum class value_kind : std::int32_t
{
    boolean = 1,
    integer = 2,
    floating_point = 3,
    text = 4,
};

struct declared_option
{
    value_kind kind;
    std::string long_name;
};

struct parsed_value
{
    std::string text;
    std::uint64_t count = 0;
};

// printf "%f": six decimals.
std::string printf_f(double value)
{
    const int size = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

// "%f" with the trailing zero decimals cut and the point kept: 2 reads "2.".
std::string floating_point_text(double value)
{
    std::string text = printf_f(value);
    if (text.find('.') != std::string::npos)
        while (text.back() == '0')
            text.pop_back();
    return text;
}

std::string option_text(const cxxopts::OptionValue& option, value_kind kind)
{
    switch (kind)
    {
    case value_kind::boolean: return option.as<bool>() ? "true" : "false";
    case value_kind::integer: return std::to_string(option.as<int>());
    case value_kind::floating_point: return floating_point_text(option.as<double>());
    case value_kind::text: return option.as<std::string>();
    }
    return {};
}

} // namespace

struct cmdline_parser::pimpl
{
    pimpl(std::string program, std::string description) : options(std::move(program), std::move(description))
    {
        options.allow_unrecognised_options();
    }

    // Adds a typed option; the library's refusal of a declaration is logged, never thrown.
    void declare(value_kind kind, std::string_view short_name, std::string_view long_name,
                 std::string_view description, std::shared_ptr<cxxopts::Value> value, const std::string& default_text)
    {
        const std::string short_text(short_name);
        const bool short_is_new = !short_text.empty() && names.count(short_text) == 0;
        try
        {
            options.add_option("", short_text, std::string(long_name), std::string(description),
                               value->default_value(default_text), "");
            declared.push_back({kind, std::string(long_name)});
            name_declared(short_text, kind);
            name_declared(std::string(long_name), kind);
        }
        catch (const std::exception& e)
        {
            // The library enters the short name before it finds the long one taken.
            if (short_is_new && dynamic_cast<const cxxopts::exceptions::option_already_exists*>(&e) != nullptr)
                name_declared(short_text, kind);
            get_pembrix_logger()->error("Cannot declare the command-line option '{}': {}", long_name, e.what());
        }
    }

    // The names the library knows, for the screen of the arguments.
    void name_declared(const std::string& name, value_kind kind)
    {
        if (name.empty())
            return;
        names[name] = kind == value_kind::boolean ? cmdline::name_use::flag
                      : kind == value_kind::integer ? cmdline::name_use::number
                                                    : cmdline::name_use::value;
    }

    cxxopts::Options options;
    std::string positional_name;
    std::vector<declared_option> declared;
    std::unordered_map<std::string, parsed_value> results;
    cmdline::declared_names names;
};

cmdline_parser::cmdline_parser(std::string program, std::string description)
    : pimpl_(std::make_unique<pimpl>(std::move(program), std::move(description)))
{
}

cmdline_parser::~cmdline_parser() = default;

cmdline_parser& cmdline_parser::add_option(std::string_view short_name, std::string_view long_name,
                                           std::string_view description, std::string_view default_value)
{
    pimpl_->declare(value_kind::text, short_name, long_name, description, cxxopts::value<std::string>(),
                    std::string(default_value));
    return *this;
}

cmdline_parser& cmdline_parser::add_option(std::string_view short_name, std::string_view long_name,
                                           std::string_view description, const char* default_value)
{
    return add_option(short_name, long_name, description, std::string_view(default_value));
}

cmdline_parser& cmdline_parser::add_option(std::string_view short_name, std::string_view long_name,
                                           std::string_view description, int default_value)
{
    pimpl_->declare(value_kind::integer, short_name, long_name, description, cxxopts::value<int>(),
                    std::to_string(default_value));
    return *this;
}

cmdline_parser& cmdline_parser::add_option(std::string_view short_name, std::string_view long_name,
                                           std::string_view description, double default_value)
{
    pimpl_->declare(value_kind::floating_point, short_name, long_name, description, cxxopts::value<double>(),
                    printf_f(default_value));
    return *this;
}

cmdline_parser& cmdline_parser::add_option(std::string_view short_name, std::string_view long_name,
                                           std::string_view description, bool default_value)
{
    pimpl_->declare(value_kind::boolean, short_name, long_name, description,
                    cxxopts::value<bool>()->implicit_value("true"), default_value ? "true" : "false");
    return *this;
}

cmdline_parser& cmdline_parser::add_option(std::string_view positional_name)
{
    try
    {
        const std::string name(positional_name);
        pimpl_->options.add_option("", "", name, "", cxxopts::value<std::vector<std::string>>(), "");
        pimpl_->options.positional_help(name);
        pimpl_->name_declared(name, value_kind::text);
        pimpl_->options.parse_positional(name);
        pimpl_->positional_name = name;
    }
    catch (const std::exception& e)
    {
        get_pembrix_logger()->error("Cannot declare the positional option '{}': {}", positional_name, e.what());
    }
    return *this;
}

bool cmdline_parser::parse(const std::vector<std::string>& arguments)
{
    auto& results = pimpl_->results;
    results.clear();
    try
    {
        // Arguments the library cannot read safely (an empty vector, options too long for its
        // pattern matching) are refused before it sees them.
        cmdline::screened_arguments screened;
        std::string refusal;
        if (!cmdline::screen_arguments(arguments, pimpl_->names, screened, refusal))
        {
            get_pembrix_logger()->error("{}", refusal);
            return false;
        }
        const auto& argv = screened.argv;
        const auto parsed = pimpl_->options.parse(static_cast<int>(argv.size()), argv.data());

        for (const auto& option : pimpl_->declared)
            results[option.long_name] = {option_text(parsed[option.long_name], option.kind),
                                         parsed.count(option.long_name)};

        const auto& positional = pimpl_->positional_name;
        if (!positional.empty() && parsed.count(positional) > 0)
        {
            std::string joined;
            const auto& given = parsed[positional].as<std::vector<std::string>>();
            for (std::size_t i = 0; i < given.size(); ++i)
                joined += (i == 0 ? "" : ",") + given[i];
            results[positional] = {std::move(joined), parsed.count(positional)};
        }
        return true;
    }
    catch (const std::exception& e)
    {
        get_pembrix_logger()->error("{}", e.what());
    }
    catch (...)
    {
        get_pembrix_logger()->error("Unknown exception when parsing command line arguments.");
    }
    return false;
}

std::string cmdline_parser::value(std::string_view name) const
{
    const auto found = pimpl_->results.find(std::string(name));
    return found == pimpl_->results.end() ? std::string() : found->second.text;
}

std::uint64_t cmdline_parser::count(std::string_view name) const
{
    const auto found = pimpl_->results.find(std::string(name));
    return found == pimpl_->results.end() ? 0 : found->second.count;
}

std::string cmdline_parser::help() const
{
    try
    {
        return pimpl_->options.help();
    }
    catch (const std::exception& e)
    {
        get_pembrix_logger()->error("{}", e.what());
        return {};
    }
}

} // namespace pembrix
