// Reading and writing blocks of the history sets.
#include "history_set_io.h"

#include "hdf5_compat.h"
#include "history_hdf5_record.h"
#include "store_binding.h"
#include "store_log.h"
#include "write_room.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

namespace ostrana::details {

std::unique_lock<std::mutex> lock_history_sets()
{
    static std::mutex history_sets;
    return std::unique_lock<std::mutex>(history_sets);
}

std::int64_t history_set_length(hid_t set)
{
    const scoped_id space = scoped_space(set >= 0 ? H5Dget_space(set) : H5I_INVALID_HID);
    return space ? static_cast<std::int64_t>(H5Sget_simple_extent_npoints(space.get())) : -1;
}

scoped_id select_history_block(hid_t set, const char* name, std::uint64_t offset, std::uint64_t count)
{
    scoped_id space = scoped_space(H5Dget_space(set));
    const hsize_t start = offset;
    const hsize_t block = count;
    if (!space || H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, &start, nullptr, &block, nullptr) < 0)
    {
        store_log()->error("Failed to select region in set '{}'.", name);
        return {};
    }
    return space;
}

history_block::history_block(hid_t set, std::uint64_t offset, std::uint64_t count)
{
    const hsize_t start = offset;
    const hsize_t length = count;
    file = scoped_space(H5Dget_space(set));
    if (file && H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, &start, nullptr, &length, nullptr) < 0)
        file.reset();
    memory = scoped_space(H5Screate_simple(1, &length, nullptr));
}

bool write_out_history(const data_store& store, const char* name)
{
    if (store.flush())
        return true;
    store_log()->error("Failed to write out the operations written to set '{}' to its file.", name);
    return false;
}

namespace {

// HDF5's own size for large transfers; room for the largest element of a history set for the few.
std::uint64_t conversion_buffer_size(std::uint64_t count)
{
    constexpr std::uint64_t largest = std::uint64_t{1} << 20;
    constexpr std::uint64_t per_element = 256;
    return std::min(largest, std::max<std::uint64_t>(count, 16) * per_element);
}

} // namespace

scoped_id history_transfer(std::uint64_t count)
{
    scoped_id transfer = scoped_plist(H5Pcreate(H5P_DATASET_XFER));
    if (transfer && H5Pset_buffer(transfer.get(), conversion_buffer_size(count), nullptr, nullptr) < 0)
        transfer.reset();
    return transfer;
}

bool write_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, const std::vector<std::string>& texts)
{
    const history_block block(set, offset, texts.size());
    const scoped_id type = scoped_type(make_history_string_type(cset));
    if (!block.valid() || !type)
        return false;
    std::vector<const char*> characters;
    characters.reserve(texts.size());
    for (const auto& text : texts)
        characters.push_back(text.c_str());
    const scoped_id transfer = history_transfer(texts.size());
    return H5Dwrite(set, type.get(), block.memory.get(), block.file.get(), transfer ? transfer.get() : H5P_DEFAULT,
                    characters.data()) >= 0;
}

bool read_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, std::uint64_t count, hid_t transfer,
                        const std::function<void(std::uint64_t index, const char* text)>& visit)
{
    const history_block block(set, offset, count);
    const scoped_id type = scoped_type(make_history_string_type(cset));
    if (!block.valid() || !type)
        return false;
    std::vector<char*> characters(count, nullptr);
    if (H5Dread(set, type.get(), block.memory.get(), block.file.get(), transfer, characters.data()) < 0)
        return false;
    for (std::uint64_t i = 0; i < count; ++i)
        visit(offset + i, characters[i]);
    return true;
}

namespace {

constexpr std::size_t text_block_size = std::size_t{1} << 20;

} // namespace

history_read_memory::history_read_memory()
{
    transfer_ = scoped_plist(H5Pcreate(H5P_DATASET_XFER));
    if (transfer_ && H5Pset_vlen_mem_manager(transfer_.get(), allocate, this, keep, this) < 0)
        transfer_.reset();
}

void history_read_memory::fit(std::uint64_t count)
{
    H5Pset_buffer(transfer_.get(), conversion_buffer_size(count), nullptr, nullptr);
}

void history_read_memory::recycle()
{
    block_ = 0;
    used_ = 0;
    large_.clear();
}

void* history_read_memory::allocate(std::size_t size, void* self)
{
    auto& memory = *static_cast<history_read_memory*>(self);
    // Every text starts on an 8-byte boundary, whatever HDF5 puts there.
    const std::size_t length = (std::max<std::size_t>(size, 1) + 7) & ~std::size_t{7};
    if (length > text_block_size / 4)
        return memory.large_.emplace_back(std::make_unique_for_overwrite<char[]>(length)).get();
    if (memory.blocks_.empty() || memory.used_ + length > text_block_size)
    {
        if (!memory.blocks_.empty())
            ++memory.block_;
        if (memory.block_ == memory.blocks_.size())
            memory.blocks_.push_back(std::make_unique_for_overwrite<char[]>(text_block_size));
        memory.used_ = 0;
    }
    char* text = memory.blocks_[memory.block_].get() + memory.used_;
    memory.used_ += length;
    return text;
}

void history_read_memory::keep(void*, void*)
{
    // Released with the other texts of the read.
}

namespace {

// Blocks of about this many elements keep the memory of a read small and its calls few; a block
// is made of whole chunks where chunks are no larger than the largest block.
constexpr std::uint64_t block_target = 16384;
constexpr std::uint64_t block_most = 65536;

// How the set keeps its elements in the file: chunk is its chunk length, 0 when not chunked.
struct set_storage
{
    H5D_layout_t layout = H5D_LAYOUT_ERROR;
    std::uint64_t chunk = 0;
};

set_storage storage_of(hid_t set)
{
    set_storage storage;
    const scoped_id creation = scoped_plist(H5Dget_create_plist(set));
    if (!creation)
        return storage;
    storage.layout = H5Pget_layout(creation.get());
    hsize_t chunk[H5S_MAX_RANK] = {};
    if (storage.layout == H5D_CHUNKED && H5Pget_chunk(creation.get(), H5S_MAX_RANK, chunk) == 1)
        storage.chunk = chunk[0];
    return storage;
}

std::uint64_t block_length(const set_storage& storage)
{
    if (storage.chunk == 0)
        return block_target;
    if (storage.chunk >= block_most)
        return block_most;
    return std::min(block_most, (block_target + storage.chunk - 1) / storage.chunk * storage.chunk);
}

// The first element at or after `at` (and before `to`) that the file may hold written: the start of
// the next chunk it holds storage for, or `to` when there is none. Nothing when HDF5 cannot tell.
std::optional<std::uint64_t> next_stored(hid_t set, const set_storage& storage, std::uint64_t at, std::uint64_t to)
{
    if (storage.layout != H5D_CHUNKED || storage.chunk == 0)
        return H5Dget_storage_size(set) == 0 ? to : at;
    const scoped_id space = scoped_space(H5Dget_space(set));
    hsize_t stored = 0;
    if (!space || H5Dget_num_chunks(set, space.get(), &stored) < 0)
        return std::nullopt;
    const auto chunk_start = [&](hsize_t index) -> std::optional<std::uint64_t> {
        hsize_t start = 0;
        haddr_t address = HADDR_UNDEF;
        hsize_t size = 0;
        if (H5Dget_chunk_info(set, space.get(), index, &start, nullptr, &address, &size) < 0)
            return std::nullopt;
        return start;
    };
    // HDF5 lists the chunks of a one-dimensional set in the order of their starts: the first
    // that ends after `at`, found in a number of look-ups that grows with the log of their count.
    hsize_t low = 0;
    hsize_t high = stored;
    while (low < high)
    {
        const hsize_t middle = low + (high - low) / 2;
        const auto start = chunk_start(middle);
        if (!start)
            return std::nullopt;
        if (*start + storage.chunk <= at)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == stored)
        return to;
    const auto start = chunk_start(low);
    if (!start)
        return std::nullopt;
    return std::clamp(*start, at, to);
}

// The size of an element of the type in a file: a variable-length text or sequence is a
// reference into the file's heap there (16 bytes at most), in place of its pointer in memory.
std::uint64_t stored_size(hid_t type)
{
    constexpr std::uint64_t heap_reference = 16;
    const std::uint64_t size = H5Tget_size(type);
    switch (H5Tget_class(type))
    {
    case H5T_VLEN:
        return heap_reference;
    case H5T_STRING:
        return H5Tis_variable_str(type) > 0 ? heap_reference : size;
    case H5T_ARRAY:
    {
        const scoped_id base = scoped_type(H5Tget_super(type));
        const std::uint64_t base_size = base ? H5Tget_size(base.get()) : 0;
        return base_size == 0 ? size : size / base_size * stored_size(base.get());
    }
    case H5T_COMPOUND:
    {
        std::uint64_t stored = size;
        for (int i = 0; i < H5Tget_nmembers(type); ++i)
        {
            const scoped_id member = scoped_type(H5Tget_member_type(type, static_cast<unsigned>(i)));
            if (member)
                stored += stored_size(member.get()) - H5Tget_size(member.get());
        }
        return stored;
    }
    default:
        return size;
    }
}

void add_span(std::vector<element_span>& spans, std::uint64_t first, std::uint64_t end)
{
    if (!spans.empty() && spans.back().end == first)
        spans.back().end = end;
    else
        spans.push_back({first, end});
}

// Reads [first, end), in halves where HDF5 refuses it. Whether it was read in one piece, and then
// how many of its elements were never written.
std::optional<std::uint64_t> read_span(const block_reader& read, history_read_memory& memory, std::uint64_t first,
                                       std::uint64_t end, history_read& outcome)
{
    memory.fit(end - first);
    const block_read block = read(first, end - first, memory.transfer());
    memory.recycle();
    if (block.read)
    {
        outcome.unwritten += block.unwritten;
        return block.unwritten;
    }
    if (end - first == 1)
        add_span(outcome.unreadable, first, end);
    else
    {
        const std::uint64_t middle = first + (end - first) / 2;
        read_span(read, memory, first, middle, outcome);
        read_span(read, memory, middle, end, outcome);
    }
    return std::nullopt;
}

std::string span_text(const element_span& span)
{
    return span.end - span.first == 1 ? std::to_string(span.first)
                                      : fmt::format("{} to {}", span.first, span.end - 1);
}

} // namespace

bool reserve_history_room(hid_t set, const char* name, std::uint64_t length, std::uint64_t count,
                          std::uint64_t text_bytes)
{
    const scoped_id file(H5Iget_file_id(set), H5Fclose);
    const std::optional<int> descriptor = file ? descriptor_of_open_file(file.get()) : std::nullopt;
    if (!descriptor)
        return true;
    // Everything HDF5 may take for the append: each text with its header, twice over for the
    // growth of the blocks that hold them; the chunks the append starts; and the set's index and
    // header.
    const auto adding = [&] {
        const set_storage storage = storage_of(set);
        const scoped_id type = scoped_type(H5Dget_type(set));
        const std::uint64_t element = type ? stored_size(type.get()) : 0;
        std::uint64_t chunk_bytes = 0;
        if (storage.chunk != 0)
        {
            const auto chunks_before = [&](std::uint64_t end) { return (end + storage.chunk - 1) / storage.chunk; };
            chunk_bytes = (chunks_before(length + count) - chunks_before(length)) * storage.chunk * element;
        }
        constexpr std::uint64_t index_and_header = std::uint64_t{1} << 17;
        return 2 * (text_bytes + 24 * count) + chunk_bytes + index_and_header;
    };
    write_room room(disk_short_of_room(*descriptor), *descriptor, file.get(), adding);
    if (room.available())
    {
        // Kept for the append and the write-out that follow, which gives back what is left.
        room.keep();
        return true;
    }
    const int error = room.error();
    store_log()->error("No room on disk for the operations to append to set '{}': {} (errno {}). Nothing was "
                       "written.",
                       name, std::generic_category().message(error), error);
    return false;
}

history_read read_history_elements(hid_t set, std::uint64_t from, std::uint64_t to, const block_reader& read)
{
    history_read outcome;
    history_read_memory memory;
    if (!memory.transfer())
    {
        outcome.failed = true;
        return outcome;
    }
    const set_storage storage = storage_of(set);
    const std::uint64_t block = block_length(storage);
    for (std::uint64_t at = from; at < to;)
    {
        // Blocks after the first start at a multiple of the block length: whole chunks.
        const std::uint64_t end = at + std::min(to - at, block - at % block);
        const auto unwritten = read_span(read, memory, at, end, outcome);
        const bool never_written = unwritten && *unwritten == end - at;
        // No element of the block could be read: its chunks, and maybe the set's index of them,
        // are damaged.
        const bool unreadable = !unwritten && !outcome.unreadable.empty() &&
                                outcome.unreadable.back().first <= at && outcome.unreadable.back().end == end;
        at = end;
        if ((!never_written && !unreadable) || at == to)
            continue;
        // A set grown beyond what was written into it, or a block lost: go on where the file
        // holds elements, rather than halving every block of a length another program set.
        const auto next = next_stored(set, storage, at, to);
        if (!next)
        {
            add_span(outcome.unreadable, at, to);
            break;
        }
        outcome.unwritten += *next - at;
        at = *next;
    }
    return outcome;
}

void warn_left_out(const history_read& outcome, const char* name)
{
    auto log = store_log();
    if (outcome.unwritten != 0)
        log->warn("Elements of set '{}' that were never written hold no operation and are left out of the history "
                  "({} in all).",
                  name, outcome.unwritten);
    if (outcome.unreadable.empty())
        return;
    // The first spans name the elements; a file damaged all over would otherwise make a huge line.
    constexpr std::size_t spans_named = 10;
    std::uint64_t count = 0;
    std::string named;
    for (std::size_t i = 0; i < outcome.unreadable.size(); ++i)
    {
        const auto& span = outcome.unreadable[i];
        count += span.end - span.first;
        if (i < spans_named)
            named += (i == 0 ? "" : ", ") + span_text(span);
    }
    if (outcome.unreadable.size() > spans_named)
        named += fmt::format(" and {} more runs", outcome.unreadable.size() - spans_named);
    log->warn("Elements of set '{}' that cannot be read are left out of the history: {} ({} in all).", name, named,
              count);
}

} // namespace ostrana::details
