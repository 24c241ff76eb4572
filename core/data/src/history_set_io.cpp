// Reading and writing blocks of the history sets.
#include "history_set_io.h"

#include "hdf5_compat.h"
#include "history_hdf5_record.h"
#include "store_log.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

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
    return H5Dwrite(set, type.get(), block.memory.get(), block.file.get(), H5P_DEFAULT, characters.data()) >= 0;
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
    // HDF5's own size, for blocks; room for the largest element of a history set, for the few.
    constexpr std::uint64_t largest = std::uint64_t{1} << 20;
    constexpr std::uint64_t per_element = 256;
    H5Pset_buffer(transfer_.get(), std::min(largest, std::max<std::uint64_t>(count, 16) * per_element), nullptr,
                  nullptr);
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
        at = end;
        if (!never_written || at == to)
            continue;
        // A set grown beyond what was written into it: go on where the file holds elements.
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
