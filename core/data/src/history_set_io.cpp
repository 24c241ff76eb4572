// Reading and writing blocks of the history sets.
#include "history_set_io.h"

#include "hdf5_compat.h"
#include "history_hdf5_record.h"
#include "store_log.h"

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

namespace {

// The block's file and memory dataspaces and the memory text type; invalid ones on failure.
struct text_block
{
    text_block(hid_t set, H5T_cset_t cset, std::uint64_t offset, std::uint64_t count)
    {
        const hsize_t start = offset;
        const hsize_t length = count;
        file = scoped_space(H5Dget_space(set));
        if (file && H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, &start, nullptr, &length, nullptr) < 0)
            file.reset();
        memory = scoped_space(H5Screate_simple(1, &length, nullptr));
        type = scoped_type(make_history_string_type(cset));
    }

    bool valid() const { return file && memory && type; }

    scoped_id file;
    scoped_id memory;
    scoped_id type;
};

} // namespace

bool write_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, const std::vector<std::string>& texts)
{
    const text_block block(set, cset, offset, texts.size());
    if (!block.valid())
        return false;
    std::vector<const char*> characters;
    characters.reserve(texts.size());
    for (const auto& text : texts)
        characters.push_back(text.c_str());
    return H5Dwrite(set, block.type.get(), block.memory.get(), block.file.get(), H5P_DEFAULT, characters.data()) >= 0;
}

bool read_history_texts(hid_t set, H5T_cset_t cset, std::uint64_t offset, std::uint64_t count,
                        std::vector<std::string>& texts)
{
    const text_block block(set, cset, offset, count);
    if (!block.valid())
        return false;
    // Zeroed, so that reclaiming after a failed read only frees what the library allocated.
    std::vector<char*> characters(count, nullptr);
    const bool read =
        H5Dread(set, block.type.get(), block.memory.get(), block.file.get(), H5P_DEFAULT, characters.data()) >= 0;
    if (read)
    {
        texts.clear();
        texts.reserve(count);
        for (const char* text : characters)
            texts.emplace_back(text ? text : "");
    }
    reclaim_variable_length(block.type.get(), block.memory.get(), H5P_DEFAULT, characters.data());
    return read;
}

} // namespace ostrana::details
