// Writer identities from /proc, and the names that carry them.
#include "platform/linux/writer_names.h"

#include <fmt/format.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace pembrix::platform {

namespace {

constexpr std::size_t boot_digits = 16;
const char* const suffix = ".tmp";

std::string read_whole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The start time of a process from its stat line (field 22, counted after the command name,
// which is in parentheses and may hold spaces and parentheses itself); none when unreadable.
std::optional<uint64_t> start_time_of(const std::string& process)
{
    const std::string line = read_whole("/proc/" + process + "/stat");
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::size_t position = name_end + 1;
    // Fields 3 to 21 come before the start time.
    for (int field = 3; field <= 22; ++field)
    {
        position = line.find_first_not_of(' ', position);
        if (position == std::string::npos)
            return std::nullopt;
        const std::size_t end = std::min(line.find(' ', position), line.size());
        if (field == 22)
        {
            uint64_t start = 0;
            const auto [last, error] = std::from_chars(line.data() + position, line.data() + end, start);
            if (error != std::errc() || last != line.data() + end)
                return std::nullopt;
            return start;
        }
        position = end;
    }
    return std::nullopt;
}

std::optional<uint64_t> namespace_of_this_process()
{
    std::error_code error;
    const std::string link = std::filesystem::read_symlink("/proc/self/ns/pid", error).native();
    // "pid:[4026531836]"
    const auto open = link.find('[');
    uint64_t inode = 0;
    if (error || open == std::string::npos || link.empty() || link.back() != ']')
        return std::nullopt;
    const auto [last, parse] = std::from_chars(link.data() + open + 1, link.data() + link.size() - 1, inode);
    if (parse != std::errc() || last != link.data() + link.size() - 1)
        return std::nullopt;
    return inode;
}

std::string boot_of_this_machine()
{
    std::string boot;
    for (const char c : read_whole("/proc/sys/kernel/random/boot_id"))
        if (std::isxdigit(static_cast<unsigned char>(c)) && boot.size() < boot_digits)
            boot += c;
    return boot.size() == boot_digits ? boot : std::string();
}

std::string writer_text(const writer_identity& writer)
{
    return fmt::format("{}-{:x}-{}-{}", writer.boot, writer.namespace_id, writer.process, writer.start);
}

// The start of every name made for the target: "." and its name, shortened so that a name of
// the given length fits.
std::string name_prefix(const std::filesystem::path& target, std::size_t rest)
{
    std::string name = target.filename().native();
    const std::size_t room = longest_file_name > rest + 2 ? longest_file_name - rest - 2 : 0;
    if (name.size() > room)
    {
        std::size_t cut = room;
        // Not inside a UTF-8 sequence: back to the byte that starts one.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U)
            --cut;
        name.resize(cut);
    }
    return "." + name + ".";
}

// The room a name takes after its prefix: the longest writer text, "-", the random part and
// the suffix, so that every name made for one target has the same prefix.
std::size_t rest_of_name()
{
    // 16 boot digits, a 64-bit namespace in hexadecimal, a process identifier and a start time
    // in decimal, with their separators; the random part in 8 hexadecimal digits.
    return boot_digits + 1 + 16 + 1 + 19 + 1 + 20 + 1 + 8 + 4;
}

template <typename Integer>
bool parse(std::string_view text, Integer& value, int base = 10)
{
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && last == text.data() + text.size();
}

} // namespace

std::optional<writer_identity> current_writer()
{
    writer_identity writer;
    writer.boot = boot_of_this_machine();
    const auto space = namespace_of_this_process();
    const auto start = start_time_of("self");
    if (writer.boot.empty() || !space || !start)
        return std::nullopt;
    writer.namespace_id = *space;
    writer.process = ::getpid();
    writer.start = *start;
    return writer;
}

std::string fresh_replacement_name(const std::filesystem::path& target, const std::optional<writer_identity>& writer,
                                   uint32_t random)
{
    const std::string identity = writer ? writer_text(*writer) + "-" : std::string();
    return name_prefix(target, rest_of_name()) + identity + fmt::format("{:08x}", random) + suffix;
}

std::optional<writer_identity> writer_of(const std::filesystem::path& target, const std::string& name)
{
    const std::string prefix = name_prefix(target, rest_of_name());
    const std::string_view end = suffix;
    if (name.size() < prefix.size() + end.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return std::nullopt;
    const std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - end.size());
    // boot-namespace-process-start-random
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t dash = middle.find('-'); dash != std::string_view::npos; dash = middle.find('-', from))
    {
        parts.push_back(middle.substr(from, dash - from));
        from = dash + 1;
    }
    parts.push_back(middle.substr(from));
    writer_identity writer;
    uint32_t random = 0;
    if (parts.size() != 5 || parts[0].size() != boot_digits || parts[4].size() != 8 ||
        !std::all_of(parts[0].begin(), parts[0].end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) ||
        !parse(parts[1], writer.namespace_id, 16) || !parse(parts[2], writer.process) ||
        !parse(parts[3], writer.start) || !parse(parts[4], random, 16) || writer.process <= 0)
        return std::nullopt;
    writer.boot = std::string(parts[0]);
    return writer;
}

bool writer_has_ended(const writer_identity& writer, const writer_identity& current)
{
    if (writer.boot != current.boot || writer.namespace_id != current.namespace_id)
        return false;
    if (writer.process == current.process)
        return writer.start != current.start;
    if (writer.process > INT32_MAX)
        return true;
    // Signal 0 tells whether a process of that identifier exists, also one of another user.
    if (::kill(static_cast<pid_t>(writer.process), 0) != 0 && errno == ESRCH)
        return true;
    const auto start = start_time_of(std::to_string(writer.process));
    // Not readable (a process hidden from this user): it may be the writer.
    return start && *start != writer.start;
}

void remove_leftovers(const std::filesystem::path& target)
{
    const auto current = current_writer();
    if (!current)
        return;
    std::error_code error;
    std::vector<std::filesystem::path> ended;
    for (std::filesystem::directory_iterator it(target.parent_path(), error), end; !error && it != end;
         it.increment(error))
    {
        const auto writer = writer_of(target, it->path().filename().native());
        if (writer && writer_has_ended(*writer, *current))
            ended.push_back(it->path());
    }
    for (const auto& leftover : ended)
        std::filesystem::remove(leftover, error);
}

} // namespace pembrix::platform
