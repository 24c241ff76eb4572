// The note of a reference set, as JSON in the set's comment:
// {"targets": [[path, address(, identity)], ...], "runs": [[address, count], ...],
//  "empty": [[index, [counts...]], ...], "shape": [...], "identity": text}. A set of values that is
// the target of a reference keeps {"identity": text} there. A path that is not UTF-8, which a JSON
// text cannot hold, is kept as the list of its bytes.
#include "reference_note.h"

#include "group_backend.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "store_log.h"

#include <pembrix/utf8_sequence.h>
#include <pembrix/uuid.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace ostrana::details {

namespace {

// One object-header message holds at most 64 KiB; the comment shares it with its own header.
constexpr std::size_t largest_note = 65000;

// The object's comment, or nothing when it cannot be read; an object without one has the empty
// text.
std::optional<std::string> comment_of(hid_t object)
{
    const silenced_errors quiet;
    const ssize_t length = H5Oget_comment(object, nullptr, 0);
    if (length < 0)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0 && H5Oget_comment(object, text.data(), text.size() + 1) < 0)
        return std::nullopt;
    return text;
}

// The comment as JSON when this library wrote it: {"identity": text} on a set of values, or a
// note ("empty" always, the other members known, of their types), in the compact form the library
// writes, byte for byte. Anything else is another program's, to be kept as it is.
std::optional<nlohmann::json> own_comment(const std::string& text)
{
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || json.empty())
        return std::nullopt;
    const bool note = json.contains("empty");
    for (const auto& [key, value] : json.items())
    {
        const bool known = key == "identity" ? value.is_string()
                                             : note && (key == "empty" || key == "targets" || key == "runs" ||
                                                        key == "shape") &&
                                                   value.is_array();
        if (!known)
            return std::nullopt;
    }
    if (json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) != text)
        return std::nullopt;
    return json;
}

// The identity kept in a comment: a text member "identity" of a JSON object.
std::string identity_in(const nlohmann::json& json)
{
    const auto found = json.is_object() ? json.find("identity") : json.end();
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A path as the note keeps it: a JSON text, or the list of its bytes when it is not UTF-8.
nlohmann::json path_json(const std::string& path)
{
    if (pembrix::is_utf8(path))
        return path;
    nlohmann::json bytes = nlohmann::json::array();
    for (const char byte : path)
        bytes.push_back(static_cast<unsigned char>(byte));
    return bytes;
}

// The path a note keeps; none when the JSON is no path.
std::optional<std::string> path_in(const nlohmann::json& json)
{
    if (json.is_string())
        return json.get<std::string>();
    if (!json.is_array())
        return std::nullopt;
    std::string path;
    for (const auto& byte : json)
    {
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 0xFF)
            return std::nullopt;
        path.push_back(static_cast<char>(byte.get<std::uint64_t>()));
    }
    return path;
}

// The identity of the object found at the path now; empty when there is none (or no object).
std::string identity_at(hid_t location, const std::string& path)
{
    const silenced_errors quiet;
    const scoped_id object = scoped_object(H5Oopen(location, path.c_str(), H5P_DEFAULT));
    return object ? object_identity(object.get()) : std::string();
}

} // namespace

haddr_t address_at(hid_t location, const std::string& path)
{
    object_info info{};
    if (!path_exists(location, path) || get_object_info_by_name(location, path.c_str(), info, H5O_INFO_BASIC) < 0)
        return HADDR_UNDEF;
    return info.addr;
}

std::string object_identity(hid_t object)
{
    // Read from any comment, not only the library's own: earlier versions took the identity of
    // another program's JSON (such as {"identity": "abc"}), or added one to it, and noted it. A
    // note of this version records only identities of comments the library wrote.
    const std::optional<std::string> comment = comment_of(object);
    if (!comment || comment->empty())
        return {};
    return identity_in(nlohmann::json::parse(*comment, nullptr, false));
}

std::string ensure_identity(hid_t object)
{
    const std::optional<std::string> comment = comment_of(object);
    if (!comment)
        return {};
    nlohmann::json json = nlohmann::json::object();
    if (!comment->empty())
    {
        // Only a comment of this library is added to: another program's stays as it is, and its
        // set goes without an identity.
        std::optional<nlohmann::json> own = own_comment(*comment);
        if (!own)
            return {};
        if (std::string identity = identity_in(*own); !identity.empty())
            return identity;
        json = std::move(*own);
    }
    const std::string identity = pembrix::to_string(pembrix::uuid());
    json["identity"] = identity;
    const std::string text = json.dump();
    const silenced_errors quiet;
    if (text.size() > largest_note || H5Oset_comment(object, text.c_str()) < 0)
        return {};
    return identity;
}

void note_run(reference_note& note, haddr_t address)
{
    const std::uint64_t end = note.run_ends.empty() ? 1 : note.run_ends.back() + 1;
    if (!note.runs.empty() && note.runs.back().first == address)
    {
        ++note.runs.back().second;
        note.run_ends.back() = end;
    }
    else
    {
        note.runs.emplace_back(address, 1);
        note.run_ends.push_back(end);
    }
}

std::optional<haddr_t> noted_address(const reference_note& note, std::uint64_t index)
{
    if (note.runs.empty())
    {
        // A note of one target tells every reference's.
        if (note.targets.size() == 1)
            return note.targets.begin()->first;
        return std::nullopt;
    }
    const auto run = std::upper_bound(note.run_ends.begin(), note.run_ends.end(), index);
    if (run == note.run_ends.end())
        return std::nullopt;
    return note.runs[static_cast<std::size_t>(run - note.run_ends.begin())].first;
}

target_state noted_target_state(hid_t location, const reference_note& note, haddr_t address)
{
    const auto recorded = note.targets.find(address);
    if (recorded == note.targets.end())
        return target_state::moved;
    const haddr_t now = address_at(location, recorded->second);
    if (now == HADDR_UNDEF)
        return target_state::gone;
    const auto identity = note.identities.find(address);
    if (identity == note.identities.end())
        return now == address ? target_state::current : target_state::moved;
    // Whatever carries another identity (or none) at the path is not the set noted there.
    if (identity_at(location, recorded->second) != identity->second)
        return target_state::gone;
    return now == address ? target_state::current : target_state::moved;
}

reference_note read_reference_note(hid_t set)
{
    reference_note note;
    const silenced_errors quiet;
    const ssize_t length = H5Oget_comment(set, nullptr, 0);
    if (length <= 0)
        return note;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (H5Oget_comment(set, text.data(), text.size() + 1) < 0)
        return note;
    // A note of this library only: another program's comment is no note, whatever it holds.
    const std::optional<nlohmann::json> own = own_comment(text);
    if (!own)
        return note;
    const nlohmann::json& json = *own;
    try
    {
        if (json.contains("targets"))
        {
            for (const auto& target : json.at("targets"))
            {
                const auto address = target.at(1).get<haddr_t>();
                std::optional<std::string> path = path_in(target.at(0));
                if (!path)
                    return reference_note{};
                note.targets.emplace(address, std::move(*path));
                if (target.size() > 2)
                    note.identities.emplace(address, target.at(2).get<std::string>());
            }
            note.present = true;
        }
        if (json.contains("runs"))
            for (const auto& run : json.at("runs"))
            {
                const auto count = run.at(1).get<std::uint64_t>();
                note.runs.emplace_back(run.at(0).get<haddr_t>(), count);
                note.run_ends.push_back((note.run_ends.empty() ? 0 : note.run_ends.back()) + count);
            }
        if (json.contains("empty"))
            for (const auto& block : json.at("empty"))
                note.empty_blocks.emplace(block.at(0).get<std::uint64_t>(), block.at(1).get<std::vector<hsize_t>>());
        if (json.contains("shape"))
            note.full_shape = json.at("shape").get<std::vector<std::int64_t>>();
    }
    catch (const nlohmann::json::exception&)
    {
        // Another program's comment: no note.
        return reference_note{};
    }
    return note;
}

void write_reference_note(hid_t set, const std::string& name, reference_note note)
{
    const auto text_of = [](const reference_note& kept) {
        nlohmann::json json = nlohmann::json::object();
        if (kept.present)
        {
            nlohmann::json targets = nlohmann::json::array();
            for (const auto& [address, path] : kept.targets)
            {
                const auto identity = kept.identities.find(address);
                targets.push_back(identity == kept.identities.end()
                                      ? nlohmann::json::array({path_json(path), address})
                                      : nlohmann::json::array({path_json(path), address, identity->second}));
            }
            json["targets"] = std::move(targets);
            if (!kept.runs.empty())
            {
                nlohmann::json runs = nlohmann::json::array();
                for (const auto& [address, count] : kept.runs)
                    runs.push_back({address, count});
                json["runs"] = std::move(runs);
            }
        }
        nlohmann::json empty = nlohmann::json::array();
        for (const auto& [index, counts] : kept.empty_blocks)
            empty.push_back({index, counts});
        json["empty"] = std::move(empty);
        if (!kept.full_shape.empty())
            json["shape"] = kept.full_shape;
        return json.dump();
    };
    note.present = true;
    std::string text = text_of(note);
    if (text.size() > largest_note)
    {
        // Without the runs, a reference's target is told by the library's search of the file.
        note.runs.clear();
        note.run_ends.clear();
        text = text_of(note);
    }
    if (text.size() > largest_note)
    {
        // Without the identities, a set made later at the path and address of a deleted target
        // is taken for it, as with notes of earlier versions; its deletion alone is still told.
        note.identities.clear();
        text = text_of(note);
    }
    if (text.size() > largest_note)
    {
        store_log()->warn("The set of references '{}' refers to too many sets to keep their paths: a deletion of one "
                          "of them cannot be told",
                          name);
        note.present = false;
        text = text_of(note);
    }
    if (text.size() > largest_note)
    {
        note.empty_blocks.clear();
        text = text_of(note);
    }
    const silenced_errors quiet;
    if (text.size() > largest_note || H5Oset_comment(set, text.c_str()) < 0)
        store_log()->warn("The set of references '{}' keeps no note of its targets", name);
}

bool targets_in_place(hid_t set, const reference_note& note)
{
    for (const auto& [address, path] : note.targets)
        if (noted_target_state(set, note, address) != target_state::current)
            return false;
    return true;
}

bool is_current_target(hid_t holder, const reference_note& note, hid_t target)
{
    if (!note.present)
        return true;
    object_info info{};
    if (get_object_info(target, info, H5O_INFO_BASIC) < 0)
        return false;
    const auto same_identity = [&](haddr_t noted) {
        const auto identity = note.identities.find(noted);
        return identity == note.identities.end() || object_identity(target) == identity->second;
    };
    const auto recorded = note.targets.find(info.addr);
    if (recorded != note.targets.end())
        return address_at(holder, recorded->second) == info.addr && same_identity(info.addr);
    // A file rewritten by another program moves every object: the target may still be found at
    // one of the recorded paths.
    for (const auto& [address, path] : note.targets)
        if (address_at(holder, path) == info.addr)
            return same_identity(address);
    return false;
}

void log_lost_target(hid_t holder, const reference_note& note, std::optional<haddr_t> address)
{
    const auto recorded = address ? note.targets.find(*address) : note.targets.end();
    const std::string what = recorded != note.targets.end() ? "'" + recorded->second + "'" : "a set";
    store_log()->error("The set of references '{}' refers to {}, which is no longer the set it was made on",
                       object_name(holder), what);
}

bool target_is_current(hid_t holder, const reference_note& note, hid_t target)
{
    if (is_current_target(holder, note, target))
        return true;
    object_info info{};
    const bool known = get_object_info(target, info, H5O_INFO_BASIC) >= 0;
    log_lost_target(holder, note, known ? std::optional<haddr_t>(info.addr) : std::nullopt);
    return false;
}

} // namespace ostrana::details
