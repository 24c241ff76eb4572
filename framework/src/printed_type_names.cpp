// Printed types read back into the Itanium mangled names their type_info carries.
#include "printed_type_names.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace pembrix::details {

namespace {

struct printed_type;

// One part of a qualified name, with the arguments of a template's specialisation.
struct name_part
{
    std::string name;
    std::optional<std::vector<printed_type>> arguments;
};

// A fundamental type (its mangled code and its text as the demangler writes it), or a class or
// enumeration by its qualified name.
struct printed_type
{
    std::string code;
    std::string text;
    std::vector<name_part> path;
};

// Identifiers and the punctuation of qualified names and template arguments; anything else (a
// pointer, a literal, "{anonymous}", "f()::local") is not read.
std::optional<std::vector<std::string>> tokens_of(std::string_view text)
{
    std::vector<std::string> tokens;
    for (std::size_t at = 0; at < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == ' ')
        {
            ++at;
        }
        else if (std::isalpha(c) || c == '_')
        {
            const std::size_t start = at;
            while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
                ++at;
            tokens.emplace_back(text.substr(start, at - start));
        }
        else if (text.substr(at, 2) == "::")
        {
            tokens.emplace_back("::");
            at += 2;
        }
        else if (c == '<' || c == '>' || c == ',')
        {
            tokens.emplace_back(1, static_cast<char>(c));
            ++at;
        }
        else
        {
            return std::nullopt;
        }
    }
    return tokens;
}

bool is_fundamental_word(const std::string& word)
{
    for (const char* known : {"unsigned", "signed", "short", "long", "int", "char", "bool", "float", "double", "void",
                              "wchar_t", "char8_t", "char16_t", "char32_t", "__int128"})
        if (word == known)
            return true;
    return false;
}

// Words of a name part that make it something other than a class named by it.
bool is_other_keyword(const std::string& word)
{
    for (const char* known : {"const", "volatile", "struct", "class", "union", "enum", "typename", "decltype",
                              "operator", "template", "auto", "sizeof", "noexcept"})
        if (word == known)
            return true;
    return false;
}

// The fundamental type the words spell, in any order ("long unsigned int", "unsigned long").
std::optional<printed_type> fundamental(const std::vector<std::string>& words)
{
    int longs = 0;
    bool is_unsigned = false;
    bool is_signed = false;
    bool is_short = false;
    std::string base;
    for (const auto& word : words)
    {
        if (word == "long")
            ++longs;
        else if (word == "unsigned")
            is_unsigned = true;
        else if (word == "signed")
            is_signed = true;
        else if (word == "short")
            is_short = true;
        else if (base.empty())
            base = word;
        else
            return std::nullopt;
    }
    const bool modified = longs > 0 || is_unsigned || is_signed || is_short;
    const auto make = [](const char* code, const char* text) { return printed_type{code, text, {}}; };
    if (is_unsigned && is_signed)
        return std::nullopt;
    if (base == "void" || base == "bool" || base == "float" || base == "wchar_t" || base == "char8_t" ||
        base == "char16_t" || base == "char32_t")
    {
        if (modified)
            return std::nullopt;
        if (base == "void")
            return make("v", "void");
        if (base == "bool")
            return make("b", "bool");
        if (base == "float")
            return make("f", "float");
        if (base == "wchar_t")
            return make("w", "wchar_t");
        if (base == "char8_t")
            return make("Du", "char8_t");
        return base == "char16_t" ? make("Ds", "char16_t") : make("Di", "char32_t");
    }
    if (base == "double")
    {
        if (is_unsigned || is_signed || is_short || longs > 1)
            return std::nullopt;
        return longs == 1 ? make("e", "long double") : make("d", "double");
    }
    if (base == "char")
    {
        if (longs > 0 || is_short)
            return std::nullopt;
        return is_unsigned ? make("h", "unsigned char") : is_signed ? make("a", "signed char") : make("c", "char");
    }
    if (base == "__int128")
    {
        if (longs > 0 || is_short)
            return std::nullopt;
        return is_unsigned ? make("o", "unsigned __int128") : make("n", "__int128");
    }
    if (!base.empty() && base != "int")
        return std::nullopt;
    if (is_short && longs > 0)
        return std::nullopt;
    if (is_short)
        return is_unsigned ? make("t", "unsigned short") : make("s", "short");
    if (longs == 1)
        return is_unsigned ? make("m", "unsigned long") : make("l", "long");
    if (longs == 2)
        return is_unsigned ? make("y", "unsigned long long") : make("x", "long long");
    if (longs > 2)
        return std::nullopt;
    return is_unsigned ? make("j", "unsigned int") : make("i", "int");
}

class type_reader
{
public:
    explicit type_reader(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

    // The whole text as one type, or none.
    std::optional<printed_type> whole()
    {
        auto type = read_type(0);
        if (!type || at_ != tokens_.size())
            return std::nullopt;
        return type;
    }

private:
    // Deep enough for any event type written by hand; a deeper one is not read.
    static constexpr int deepest = 32;

    bool next_is(std::string_view token) const { return at_ < tokens_.size() && tokens_[at_] == token; }

    bool is_identifier(std::size_t i) const
    {
        return i < tokens_.size() && (std::isalpha(static_cast<unsigned char>(tokens_[i][0])) || tokens_[i][0] == '_');
    }

    std::optional<printed_type> read_type(int depth)
    {
        if (depth > deepest)
            return std::nullopt;
        std::vector<std::string> words;
        while (is_identifier(at_) && is_fundamental_word(tokens_[at_]) && !(at_ + 1 < tokens_.size() && tokens_[at_ + 1] == "::"))
            words.push_back(tokens_[at_++]);
        if (!words.empty())
            return fundamental(words);
        if (next_is("::"))
            ++at_;
        printed_type type;
        for (;;)
        {
            if (!is_identifier(at_) || is_other_keyword(tokens_[at_]) || is_fundamental_word(tokens_[at_]))
                return std::nullopt;
            name_part part{tokens_[at_++], std::nullopt};
            if (next_is("<"))
            {
                ++at_;
                // An empty list is not read: only a parameter pack takes one, which is mangled
                // otherwise.
                std::vector<printed_type> arguments;
                for (;;)
                {
                    auto argument = read_type(depth + 1);
                    if (!argument)
                        return std::nullopt;
                    arguments.push_back(std::move(*argument));
                    if (!next_is(","))
                        break;
                    ++at_;
                }
                if (!next_is(">"))
                    return std::nullopt;
                ++at_;
                part.arguments = std::move(arguments);
            }
            type.path.push_back(std::move(part));
            if (!next_is("::"))
                break;
            ++at_;
        }
        if (type.path.size() == 2 && type.path[0].name == "std" && type.path[1].name == "nullptr_t" &&
            !type.path[0].arguments && !type.path[1].arguments)
            return printed_type{"Dn", "decltype(nullptr)", {}};
        return type;
    }

    std::vector<std::string> tokens_;
    std::size_t at_ = 0;
};

std::string text_of(const printed_type& type);

// The first parts of a qualified name, the last with its arguments or not, as the demangler
// writes them ("ns::box<int, std::pair<int, char> >").
std::string text_of(const std::vector<name_part>& path, std::size_t last, bool with_arguments)
{
    std::string text;
    for (std::size_t i = 0; i <= last; ++i)
    {
        if (i > 0)
            text += "::";
        text += path[i].name;
        if (!path[i].arguments || (i == last && !with_arguments))
            continue;
        text += '<';
        for (std::size_t k = 0; k < path[i].arguments->size(); ++k)
            text += (k > 0 ? ", " : "") + text_of((*path[i].arguments)[k]);
        text += text.back() == '>' ? " >" : ">";
    }
    return text;
}

std::string text_of(const printed_type& type)
{
    return type.path.empty() ? type.text : text_of(type.path, type.path.size() - 1, true);
}

// The Itanium ABI's mangling of the types read, with its substitutions: each prefix of a
// qualified name, each template and each class type gets a number when first written out, and is
// written as that number ("S_", "S0_", ...) where it comes again.
class itanium_mangler
{
public:
    std::string type(const printed_type& type)
    {
        if (type.path.empty())
            return type.code;
        const auto& path = type.path;
        const bool in_std = path.size() >= 2 && path[0].name == "std" && !path[0].arguments;
        const std::size_t first = in_std ? 1 : 0;
        if (const auto known = substitution(text_of(path, path.size() - 1, true)))
            return *known;
        std::string body = entity(path, path.size() - 1, true, first);
        return path.size() - first > 1 ? "N" + body + "E" : body;
    }

private:
    // The name's first parts up to last, with or without last's arguments.
    std::string entity(const std::vector<name_part>& path, std::size_t last, bool with_arguments, std::size_t first)
    {
        const std::string key = text_of(path, last, with_arguments);
        if (const auto known = substitution(key))
            return *known;
        std::string mangled;
        if (with_arguments && path[last].arguments)
        {
            mangled = entity(path, last, false, first) + "I";
            for (const auto& argument : *path[last].arguments)
                mangled += type(argument);
            mangled += "E";
        }
        else if (last == first && first == 1 && path[last].name == "allocator")
        {
            return "Sa"; // ::std::allocator, never numbered itself
        }
        else if (last == first && first == 1 && path[last].name == "basic_string")
        {
            return "Sb";
        }
        else
        {
            const std::string& name = path[last].name;
            const std::string parent = last == first ? (first == 1 ? "St" : "") : entity(path, last - 1, true, first);
            mangled = parent + std::to_string(name.size()) + name;
        }
        numbered_.push_back(key);
        return mangled;
    }

    std::optional<std::string> substitution(const std::string& key) const
    {
        for (std::size_t i = 0; i < numbered_.size(); ++i)
        {
            if (numbered_[i] != key)
                continue;
            if (i == 0)
                return "S_";
            std::string digits;
            for (std::size_t n = i - 1;; n /= 36)
            {
                digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
                if (n < 36)
                    break;
            }
            return "S" + digits + "_";
        }
        return std::nullopt;
    }

    std::vector<std::string> numbered_;
};

// The demangler's text of a mangled type name; empty when it cannot read it.
std::string demangled(const std::string& mangled)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string();
}

} // namespace

std::string_view printed_event_type(std::string_view signature)
{
    // GCC: "[with Event = T; std::uint32_t = unsigned int]"; Clang: "[Event = T]".
    std::size_t at = signature.find("[with Event = ");
    at = at == std::string_view::npos ? signature.find("[Event = ") : at;
    if (at == std::string_view::npos)
        return {};
    at = signature.find("Event = ", at) + 8;
    int depth = 0;
    for (std::size_t end = at; end < signature.size(); ++end)
    {
        const char c = signature[end];
        if (c == '<' || c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == '>' || c == ')' || c == '}') && depth > 0)
            --depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if ((c == ']' || c == ';') && depth == 0)
            return signature.substr(at, end - at);
    }
    return {};
}

std::optional<std::string> mangled_type_name(std::string_view printed)
{
    auto tokens = tokens_of(printed);
    if (!tokens)
        return std::nullopt;
    const auto type = type_reader(std::move(*tokens)).whole();
    if (!type)
        return std::nullopt;
    std::string mangled = itanium_mangler().type(*type);
    // Read back, the name must give the text read: a name this code mangled wrongly is not taken.
    // (A template's specialisation whose defaulted arguments the compiler left out of the text
    // gets a name that no type_info carries: it is numbered by itself.)
    if (demangled(mangled) != text_of(*type))
        return std::nullopt;
    return mangled;
}

} // namespace pembrix::details
