// The note of a reference set, as JSON in the set's comment:
// {"targets": [[path, address], ...], "empty": [[index, [counts...]], ...]}.
#include "reference_note.h"

#include "group_backend.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "store_log.h"

#include <nlohmann/json.hpp>

#include <cstddef>

namespace ostrana::details {

namespace {

// One object-header message holds at most 64 KiB; the comment shares it with its own header.
constexpr std::size_t largest_note = 65000;

// The address of the object found at the path now, or HADDR_UNDEF when none is.
haddr_t address_at(hid_t location, const std::string& path)
{
    object_info info{};
    if (!path_exists(location, path) || get_object_info_by_name(location, path.c_str(), info, H5O_INFO_BASIC) < 0)
        return HADDR_UNDEF;
    return info.addr;
}

} // namespace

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
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return note;
    try
    {
        if (json.contains("targets"))
        {
            for (const auto& target : json.at("targets"))
                note.targets.emplace(target.at(1).get<haddr_t>(), target.at(0).get<std::string>());
            note.present = true;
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
                targets.push_back({path, address});
            json["targets"] = std::move(targets);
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
        if (address_at(set, path) != address)
            return false;
    return true;
}

bool target_is_current(hid_t holder, const reference_note& note, hid_t target)
{
    if (!note.present)
        return true;
    object_info info{};
    const bool known = get_object_info(target, info, H5O_INFO_BASIC) >= 0;
    const auto recorded = known ? note.targets.find(info.addr) : note.targets.end();
    if (recorded != note.targets.end())
    {
        if (address_at(holder, recorded->second) == info.addr)
            return true;
    }
    else if (known)
    {
        // A file rewritten by another program moves every object: the target may still be found
        // at one of the recorded paths.
        for (const auto& [address, path] : note.targets)
            if (address_at(holder, path) == info.addr)
                return true;
    }
    const std::string what = recorded != note.targets.end() ? "'" + recorded->second + "'" : "a set";
    store_log()->error("The set of references '{}' refers to {}, which is no longer the set it was made on",
                       object_name(holder), what);
    return false;
}

} // namespace ostrana::details
