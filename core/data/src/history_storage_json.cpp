// The JSON history: operations dumped to compact texts, appended to a one-dimensional string
// set of the store on flush and parsed back incrementally.
#include <ostrana/history_storage_json.h>

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include "handle_access.h"
#include "history_set_io.h"
#include "history_set_layout.h"
#include "record_copy.h"
#include "store_binding.h"
#include "store_log.h"

#include <nlohmann/json.hpp>


#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace ostrana {

namespace {

const char* const group_name = "/History";
const char* const set_name = "/History/OperationsJson";

// JSON holds only UTF-8: a byte that is not part of a valid sequence is written as U+FFFD
// instead of making the JSON library throw. A set of ASCII texts gets every other character
// escaped (\uXXXX), which JSON reads back as the same character.
std::string operation_text(const nlohmann::json& operation, bool ascii)
{
    return operation.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace);
}

const char* const replacement_character = "\xEF\xBF\xBD";

// The number of bytes of the well-formed UTF-8 sequence at `at`, or 0 with `bad` set to the
// length of its longest valid beginning (at least 1), which is replaced as one character.
std::size_t sequence_length(std::string_view text, std::size_t at, std::size_t& bad)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    }
    bad = 1;
    if (length == 0)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        if (at + i >= text.size() || byte(at + i) < (i == 1 ? low : 0x80) || byte(at + i) > (i == 1 ? high : 0xBF))
            return 0;
        bad = i + 1;
    }
    return length;
}

// The text with each ill-formed UTF-8 sequence replaced by U+FFFD; false when it had none.
bool replace_invalid_utf8(std::string& text)
{
    // Texts are nearly always valid: nothing is copied before the first fault.
    std::size_t at = 0;
    std::size_t bad = 0;
    for (std::size_t length = 0; at < text.size(); at += length)
        if ((length = sequence_length(text, at, bad)) == 0)
            break;
    if (at == text.size())
        return false;
    std::string repaired = text.substr(0, at);
    while (at < text.size())
    {
        if (const std::size_t length = sequence_length(text, at, bad); length != 0)
        {
            repaired.append(text, at, length);
            at += length;
        }
        else
        {
            repaired += replacement_character;
            at += bad;
        }
    }
    text = std::move(repaired);
    return true;
}

} // namespace

struct history_storage_json::pimpl
{
    data_set set;
    // Whose file a flush writes out; none when the set-up failed.
    std::optional<data_store> store;
    // Of the set's texts, which are written and read in it.
    H5T_cset_t cset = H5T_CSET_UTF8;
    std::vector<std::string> pending;
    std::vector<history_operation> retrieved;
    // Elements before it were read back; the set's current end tells how many are new.
    std::uint64_t read_offset = 0;
    bool muted = false;

    bool ascii() const { return cset == H5T_CSET_ASCII; }
    hid_t set_id() const { return details::object_id_of(details::handle_access::pimpl(set)); }
};

namespace {

data_group history_group(data_group& root)
{
    return root.exists_group(group_name) ? root.retrieve_group(group_name) : root.create_group(group_name);
}

// The set to write into, with the character set of its texts; an invalid set when there is
// none to use, logged with the reason.
std::pair<data_set, H5T_cset_t> history_set(const data_store& store)
{
    data_store shared(store);
    data_group root = shared.root();
    data_group group = history_group(root);
    if (!group)
        return {};
    if (!group.exists_set(set_name))
        return {group.create_set(set_name, data_shape{0}, dt_string), H5T_CSET_UTF8};
    data_set set = group.retrieve_set(set_name);
    const auto layout =
        details::check_text_history_set(details::object_id_of(details::handle_access::pimpl(set)), set_name);
    if (!layout.problem.empty())
    {
        details::store_log()->error(layout.problem);
        return {};
    }
    return {std::move(set), layout.cset};
}

} // namespace

history_storage_json::history_storage_json(const data_store& store) : pimpl_(std::make_unique<pimpl>())
{
    // Storages made at once on other threads would otherwise both find no set and both make it.
    auto [set, cset] = [&] {
        const auto lock = details::lock_history_sets();
        return history_set(store);
    }();
    if (!set)
    {
        details::store_log()->error("Failed to initialize Json History storage.");
        return;
    }
    // The first retrieval reads the texts already there.
    pimpl_->set = std::move(set);
    pimpl_->cset = cset;
    pimpl_->store.emplace(store);
}

history_storage_json::history_storage_json(const history_storage_json& other)
    : history_storage(other), pimpl_(std::make_unique<pimpl>(*other.pimpl_))
{
}

history_storage_json::history_storage_json(history_storage_json&& other) noexcept = default;

history_storage_json& history_storage_json::operator=(const history_storage_json& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

history_storage_json& history_storage_json::operator=(history_storage_json&& other) noexcept = default;

history_storage_json::~history_storage_json() = default;

bool history_storage_json::emplace_operation(pembrix::uuid id, std::string name, std::uint64_t time,
                                             pembrix::uuid parent_id, std::uint64_t source, std::uint64_t destination,
                                             std::string options, std::string status, std::string environment)
{
    if (pimpl_->muted)
        return false;
    return emplace_operation(history_operation(id, std::move(name), time, parent_id, source, destination,
                                               std::move(options), std::move(status), std::move(environment)));
}

bool history_storage_json::emplace_operation(const history_operation& operation)
{
    if (pimpl_->muted)
        return false;
    pimpl_->pending.push_back(operation_text(nlohmann::json(operation), pimpl_->ascii()));
    return true;
}

bool history_storage_json::emplace_operation(history_operation&& operation)
{
    if (pimpl_->muted)
        return false;
    nlohmann::json j;
    to_json(j, std::move(operation));
    pimpl_->pending.push_back(operation_text(j, pimpl_->ascii()));
    return true;
}

bool history_storage_json::flush_history()
{
    auto& record = *pimpl_;
    if (record.muted)
        return false;
    if (record.pending.empty())
        return true;
    if (!details::may_write(details::handle_access::pimpl(record.set).get(), "Failed to write operations to set '{}'.",
                            set_name))
        return false;
    const hid_t set = record.set_id();
    std::uint64_t text_bytes = 0;
    for (const auto& text : record.pending)
        text_bytes += text.size() + 1;
    bool written = false;
    const auto write = [&](std::uint64_t offset) {
        written = details::write_history_texts(set, record.cset, offset, record.pending);
        return written && details::write_out_history(*record.store, set_name);
    };
    const auto appended = details::append_history_block(set, set_name, record.pending.size(), text_bytes, write);
    if (appended.offset < 0)
    {
        // The texts stay pending for the next flush.
        if (!written && !appended.no_room)
            details::store_log()->error("Failed to write operations to set '{}'.", set_name);
        return false;
    }
    record.pending.clear();
    return true;
}

namespace {

// The operation of an element, or nothing with a warning naming the element: another writer may
// have left anything there, and one bad element must not cost the others.
std::optional<history_operation> parse_operation(std::string& text, std::uint64_t index)
{
    auto log = details::store_log();
    // Only another writer leaves bytes that are not UTF-8, which the parser would refuse.
    if (replace_invalid_utf8(text))
        log->warn("Operation {} of set '{}' is not valid UTF-8: read with replacement characters.", index, set_name);
    try
    {
        history_operation operation;
        from_json(nlohmann::json::parse(text), operation);
        return operation;
    }
    catch (const std::exception& error)
    {
        log->warn("Operation {} of set '{}' is skipped: it is not the JSON form of an operation ({}).", index,
                  set_name, error.what());
        return std::nullopt;
    }
}

} // namespace

std::optional<std::vector<history_operation>> history_storage_json::retrieve_history()
{
    auto& record = *pimpl_;
    if (record.muted)
        return std::nullopt;
    const hid_t set = record.set_id();
    if (set < 0)
        return record.retrieved;
    // Not in the middle of another storage's append, whose elements would read back empty.
    const auto lock = details::lock_history_sets();
    const std::int64_t length = details::history_set_length(set);
    if (length < 0)
    {
        details::store_log()->error("Failed to read operations from set '{}'.", set_name);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(length) <= record.read_offset)
        return record.retrieved;
    // One block's texts at a time: the set's length may be far more than the file holds.
    const auto read_block = [&](std::uint64_t offset, std::uint64_t count, hid_t transfer) {
        details::block_read outcome;
        const auto take = [&](std::uint64_t index, const char* characters) {
            if (!characters)
            {
                ++outcome.unwritten;
                return;
            }
            std::string text(characters);
            if (auto operation = parse_operation(text, index))
                record.retrieved.push_back(std::move(*operation));
        };
        outcome.read = details::read_history_texts(set, record.cset, offset, count, transfer, take);
        return outcome;
    };
    const auto outcome = details::read_history_elements(set, record.read_offset, static_cast<std::uint64_t>(length),
                                                        read_block);
    if (outcome.failed)
    {
        details::store_log()->error("Failed to read operations from set '{}'.", set_name);
        return std::nullopt;
    }
    details::warn_left_out(outcome, set_name);
    // Skipped and unreadable elements are not read again either.
    record.read_offset = static_cast<std::uint64_t>(length);
    return record.retrieved;
}

void history_storage_json::mute()
{
    pimpl_->muted = true;
}

void history_storage_json::unmute()
{
    pimpl_->muted = false;
}

bool history_storage_json::muted() const
{
    return pimpl_->muted;
}

} // namespace ostrana
