// The HDF5 history: pending operations appended as compound records to "/History/Operations",
// read back incrementally. The set and its three datatypes are shared with copies of the
// storage through the library's reference counts.
#include <ostrana/history_storage_hdf5.h>

#include <ostrana/data_group.h>
#include <ostrana/data_store.h>

#include "handle_access.h"
#include "hdf5_object.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "history_hdf5_record.h"
#include "history_set_io.h"
#include "history_set_layout.h"
#include "record_copy.h"
#include "store_binding.h"
#include "store_log.h"


#include <optional>
#include <utility>

namespace ostrana {

namespace {

const char* const set_name = "/History/Operations";
const std::string string_type_key = "string type";
const std::string identifier_type_key = "identifier type";
const std::string record_type_key = "record type";
// Chunks of 11264 records (about 1 MB): the history grows by whole chunks.
constexpr hsize_t records_per_chunk = 11264;

// The set is the record's "object" identifier.
struct hdf5_history_state : details::hdf5_object
{
    std::vector<history_operation> pending;
    std::vector<history_operation> retrieved;
    // Records before it were read back; the set's current end tells how many are new.
    std::uint64_t read_offset = 0;
    // Of the set's texts, which are written and read in it.
    H5T_cset_t cset = H5T_CSET_UTF8;
    bool muted = false;
    // Whose file a flush writes out; none until the set-up got the history group.
    std::optional<data_store> store;

    hid_t set() const { return details::object_id(*this); }
    hid_t record_type() const { return details::id_of(*this, record_type_key); }
};

} // namespace

struct history_storage_hdf5::pimpl : hdf5_history_state
{
};

namespace {

using details::scoped_id;

// The set is made only for a store that may write.
hid_t open_or_create_set(const details::hdf5_object& record, hid_t group, hid_t record_type)
{
    auto log = details::store_log();
    hid_t set = H5I_INVALID_HID;
    {
        // A store without history has no set yet: that failure is expected, not reported.
        const details::silenced_errors quiet;
        set = H5Dopen2(group, set_name, H5P_DEFAULT);
    }
    if (set >= 0)
        return set;
    if (!details::may_write(&record, "Failed to create set '{}'.", set_name))
        return H5I_INVALID_HID;

    const hsize_t chunk = records_per_chunk;
    const hsize_t length = 0;
    const hsize_t unlimited = H5S_UNLIMITED;
    const scoped_id creation = details::scoped_plist(H5Pcreate(H5P_DATASET_CREATE));
    const scoped_id space = details::scoped_space(H5Screate_simple(1, &length, &unlimited));
    if (creation && space && H5Pset_chunk(creation.get(), 1, &chunk) >= 0)
        set = H5Dcreate2(group, set_name, record_type, space.get(), H5P_DEFAULT, creation.get(), H5P_DEFAULT);
    if (set < 0)
    {
        log->error("Failed to create set '{}'.", set_name);
        return H5I_INVALID_HID;
    }
    return set;
}

// The string and record types of the set's texts and numbers, where they are not those of the
// sets made here (UTF-8, signed).
bool use_layout(details::hdf5_object& record, const details::history_set_layout& layout)
{
    const auto& signs = layout.signs;
    if (layout.cset == H5T_CSET_UTF8 && !signs.unsigned_time && !signs.unsigned_source && !signs.unsigned_destination)
        return true;
    for (const auto& key : {record_type_key, string_type_key})
    {
        H5Tclose(record.ids[key]);
        record.ids[key] = H5I_INVALID_HID;
    }
    record.ids[string_type_key] = details::make_history_string_type(layout.cset);
    record.ids[record_type_key] =
        details::make_history_record_type(record.ids[string_type_key], record.ids[identifier_type_key], signs);
    return record.ids[record_type_key] >= 0;
}

// Each failure is logged and ends the set-up; the identifiers made so far stay in the record.
bool set_up(hdf5_history_state& record, const data_store& store)
{
    auto log = details::store_log();
    data_store shared(store);
    const data_group group = shared.root().create_group("/History");
    if (!group)
    {
        log->error("Failed to create or retrieve history group.");
        return false;
    }
    // The storage is a handle of the store: it keeps the store's share of its file and its mode.
    record.binding = details::handle_access::pimpl(group)->binding;
    record.store = std::move(shared);

    const hid_t string_type = details::make_history_string_type();
    record.ids[string_type_key] = string_type;
    if (string_type < 0)
    {
        log->error("Failed to initialize string type");
        return false;
    }
    const hid_t identifier_type = details::make_history_identifier_type();
    record.ids[identifier_type_key] = identifier_type;
    if (identifier_type < 0)
    {
        log->error("Failed to initialize uuid type");
        return false;
    }
    const hid_t record_type = details::make_history_record_type(string_type, identifier_type);
    record.ids[record_type_key] = record_type;
    if (record_type < 0)
    {
        log->error("Failed to initialize compound operation type");
        return false;
    }

    scoped_id set = details::scoped_dataset(open_or_create_set(record, static_cast<hid_t>(group.id()), record_type));
    if (!set || details::history_set_length(set.get()) < 0)
    {
        log->error("Failed to retrieve or create set '{}'.", set_name);
        return false;
    }
    // Another program may have made the set: HDF5 would write into any layout, hanging on more
    // dimensions and dropping or cutting members that differ.
    const auto layout = details::check_record_history_set(set.get(), set_name);
    if (!layout.problem.empty())
    {
        log->error(layout.problem);
        return false;
    }
    if (!use_layout(record, layout))
    {
        log->error("Failed to initialize compound operation type");
        return false;
    }
    record.cset = layout.cset;
    record.ids[details::object_key] = set.release();
    return true;
}

bool write_records(const hdf5_history_state& record, std::uint64_t offset)
{
    const scoped_id file_space = details::select_history_block(record.set(), set_name, offset, record.pending.size());
    if (!file_space)
        return false;
    std::vector<details::stored_operation> records;
    records.reserve(record.pending.size());
    for (const auto& operation : record.pending)
        records.push_back(details::to_stored_operation(operation));
    const hsize_t count = records.size();
    const scoped_id memory_space = details::scoped_space(H5Screate_simple(1, &count, nullptr));
    const scoped_id transfer = details::history_transfer(count);
    if (!memory_space || H5Dwrite(record.set(), record.record_type(), memory_space.get(), file_space.get(),
                                  transfer ? transfer.get() : H5P_DEFAULT, records.data()) < 0)
    {
        details::store_log()->error("Failed to write operations to set '{}'.", set_name);
        return false;
    }
    return true;
}

bool write_pending(const hdf5_history_state& record)
{
    auto log = details::store_log();
    const hid_t set = record.set();
    if (set < 0)
    {
        log->error("Set '{}' is not initialized.", set_name);
        return false;
    }
    if (record.pending.empty())
        return true;
    if (!details::may_write(&record, "Failed to resize set '{}'.", set_name))
        return false;
    std::uint64_t text_bytes = 0;
    for (const auto& operation : record.pending)
        text_bytes += operation.name().size() + operation.options().size() + operation.status().size() +
                      operation.environment().size() + 4;
    const auto write = [&](std::uint64_t offset) {
        return write_records(record, offset) && details::write_out_history(*record.store, set_name);
    };
    const auto appended = details::append_history_block(set, set_name, record.pending.size(), text_bytes, write);
    if (appended.offset >= 0)
        return true;
    if (!appended.grown && !appended.no_room)
        log->error("Failed to resize set '{}'.", set_name);
    return false;
}

// The records of [offset, offset + count) that hold an operation, appended to retrieved.
details::block_read read_block(hdf5_history_state& record, std::vector<details::stored_operation>& records,
                               std::uint64_t offset, std::uint64_t count, hid_t transfer)
{
    details::block_read outcome;
    const details::history_block block(record.set(), offset, count);
    if (!block.valid())
        return outcome;
    records.resize(count);
    outcome.read = H5Dread(record.set(), record.record_type(), block.memory.get(), block.file.get(), transfer,
                           records.data()) >= 0;
    if (outcome.read)
        for (const auto& stored : records)
        {
            if (details::never_written(stored))
                ++outcome.unwritten;
            else
                record.retrieved.push_back(details::from_stored_operation(stored));
        }
    return outcome;
}

// Appends the records written since the last read, by whichever storage, to retrieved: every one
// that can be read, the others named in a warning and not read again.
bool read_records(hdf5_history_state& record)
{
    // Not in the middle of another storage's append, whose records would read back blank.
    const auto lock = details::lock_history_sets();
    auto log = details::store_log();
    const hid_t set = record.set();
    if (set < 0)
    {
        log->error("Set '{}' is not initialized.", set_name);
        return false;
    }
    const std::int64_t length = details::history_set_length(set);
    if (length < 0)
    {
        log->error("Failed to read operations from set '{}'.", set_name);
        return false;
    }
    if (static_cast<std::uint64_t>(length) <= record.read_offset)
        return true;
    // One block's records at a time: the set's length may be far more than the file holds.
    std::vector<details::stored_operation> records;
    const auto outcome = details::read_history_elements(
        set, record.read_offset, static_cast<std::uint64_t>(length),
        [&](std::uint64_t offset, std::uint64_t count, hid_t transfer) {
            return read_block(record, records, offset, count, transfer);
        });
    if (outcome.failed)
    {
        log->error("Failed to read operations from set '{}'.", set_name);
        return false;
    }
    details::warn_left_out(outcome, set_name);
    record.read_offset = static_cast<std::uint64_t>(length);
    return true;
}

// A text the set cannot keep whole is refused when taken, so that no flush ever fails on it and
// nothing is cut or lost unsaid.
bool take(hdf5_history_state& record, history_operation&& operation)
{
    const auto refused = details::find_refused_text(operation, record.cset);
    if (refused.member)
    {
        details::store_log()->error("Operation not taken: its {} {}, which the texts of set '{}' cannot keep.",
                                    refused.member, refused.reason, set_name);
        return false;
    }
    record.pending.push_back(std::move(operation));
    return true;
}

} // namespace

history_storage_hdf5::history_storage_hdf5(const data_store& store) : pimpl_(std::make_unique<pimpl>())
{
    // Storages made at once on other threads would otherwise both find no set and both make it.
    const auto lock = details::lock_history_sets();
    // The first retrieval reads the records already there.
    if (!set_up(*pimpl_, store))
        details::store_log()->error("Failed to initialize HDF5 history storage.");
}

history_storage_hdf5::history_storage_hdf5(const history_storage_hdf5& other)
    : history_storage(other), pimpl_(std::make_unique<pimpl>(*other.pimpl_))
{
}

history_storage_hdf5::history_storage_hdf5(history_storage_hdf5&& other) noexcept = default;

history_storage_hdf5& history_storage_hdf5::operator=(const history_storage_hdf5& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

history_storage_hdf5& history_storage_hdf5::operator=(history_storage_hdf5&& other) noexcept = default;

history_storage_hdf5::~history_storage_hdf5() = default;

bool history_storage_hdf5::emplace_operation(pembrix::uuid id, std::string name, std::uint64_t time,
                                             pembrix::uuid parent_id, std::uint64_t source, std::uint64_t destination,
                                             std::string options, std::string status, std::string environment)
{
    if (pimpl_->muted)
        return false;
    return take(*pimpl_, history_operation(id, std::move(name), time, parent_id, source, destination,
                                           std::move(options), std::move(status), std::move(environment)));
}

bool history_storage_hdf5::emplace_operation(const history_operation& operation)
{
    if (pimpl_->muted)
        return false;
    return take(*pimpl_, history_operation(operation));
}

bool history_storage_hdf5::emplace_operation(history_operation&& operation)
{
    if (pimpl_->muted)
        return false;
    return take(*pimpl_, std::move(operation));
}

bool history_storage_hdf5::flush_history()
{
    if (pimpl_->muted)
        return false;
    if (!write_pending(*pimpl_))
    {
        // Pending operations and offsets stay: the next flush writes them at the same place.
        details::store_log()->error("Failed to flush history.");
        return false;
    }
    pimpl_->pending.clear();
    return true;
}

std::optional<std::vector<history_operation>> history_storage_hdf5::retrieve_history()
{
    if (pimpl_->muted)
        return std::nullopt;
    auto log = details::store_log();
    if (!flush_history())
    {
        log->error("History : Failed to flush operations before a read.");
        return std::nullopt;
    }
    if (!read_records(*pimpl_))
    {
        log->error("Failed to read history.");
        return std::nullopt;
    }
    return pimpl_->retrieved;
}

void history_storage_hdf5::mute()
{
    pimpl_->muted = true;
}

void history_storage_hdf5::unmute()
{
    pimpl_->muted = false;
}

bool history_storage_hdf5::muted() const
{
    return pimpl_->muted;
}

} // namespace ostrana
