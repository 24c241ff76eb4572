// History sets remade with plain HDF5 in the layouts other programs write: more dimensions,
// records whose members differ, texts in ASCII.
#pragma once

#include "data_test_support.h"
#include "history_test_support.h"

#include <hdf5.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace history_testing {

// A variable-length text type of that character set.
inline hid_t text_type(H5T_cset_t cset)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, cset);
    return type;
}

inline hid_t byte_array_type(hsize_t length)
{
    return H5Tarray_create2(H5T_NATIVE_UINT8, 1, &length);
}

// One member of a record type: its name and a type of its own, which the caller closes.
struct record_member
{
    std::string name;
    hid_t type;
};

// The nine members of the history record with texts of that character set, in their order.
inline std::vector<record_member> history_members(H5T_cset_t cset = H5T_CSET_UTF8)
{
    return {{"Id", byte_array_type(16)},           {"Name", text_type(cset)},
            {"Time", H5Tcopy(H5T_NATIVE_INT64)},   {"ParentId", byte_array_type(16)},
            {"Source", H5Tcopy(H5T_NATIVE_INT64)}, {"Destination", H5Tcopy(H5T_NATIVE_INT64)},
            {"Options", text_type(cset)},          {"Status", text_type(cset)},
            {"Environment", text_type(cset)}};
}

// A packed compound of the members, which are closed.
inline hid_t record_type(const std::vector<record_member>& members)
{
    std::size_t size = 0;
    for (const auto& m : members)
        size += H5Tget_size(m.type);
    const hid_t type = H5Tcreate(H5T_COMPOUND, size);
    std::size_t offset = 0;
    for (const auto& m : members)
    {
        H5Tinsert(type, m.name.c_str(), offset, m.type);
        offset += H5Tget_size(m.type);
        H5Tclose(m.type);
    }
    return type;
}

// Replaces the set at path of the store file by an empty-valued, chunked one of that element
// type (closed here) and those dimensions, every one unlimited; values, when given, are written
// into it in the element type's memory form.
inline bool remake_set(const std::string& file, const char* path, hid_t type, const std::vector<hsize_t>& dims,
                       const void* values = nullptr)
{
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (H5Lexists(handle, path, H5P_DEFAULT) > 0)
        H5Ldelete(handle, path, H5P_DEFAULT);
    const std::vector<hsize_t> unlimited(dims.size(), H5S_UNLIMITED);
    const std::vector<hsize_t> chunk(dims.size(), 4);
    const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), unlimited.data());
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(creation, static_cast<int>(dims.size()), chunk.data());
    const hid_t links = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(links, 1);
    const hid_t set = H5Dcreate2(handle, path, type, space, links, creation, H5P_DEFAULT);
    bool done = set >= 0;
    if (done && values)
        done = H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) >= 0;
    H5Dclose(set);
    H5Pclose(links);
    H5Pclose(creation);
    H5Sclose(space);
    H5Tclose(type);
    return H5Fclose(handle) >= 0 && done;
}

// The character set of the texts of the set at path (of one member of its records when given).
inline H5T_cset_t stored_text_cset(const std::string& file, const char* path, const char* member = nullptr)
{
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t set = H5Dopen2(handle, path, H5P_DEFAULT);
    hid_t type = H5Dget_type(set);
    if (member)
    {
        const hid_t compound = type;
        type = H5Tget_member_type(compound, static_cast<unsigned>(H5Tget_member_index(compound, member)));
        H5Tclose(compound);
    }
    const H5T_cset_t cset = H5Tget_cset(type);
    H5Tclose(type);
    H5Dclose(set);
    H5Fclose(handle);
    return cset;
}

// Every text of the one-dimensional text set at path, read through a memory type of that
// character set; empty when HDF5 refuses.
inline std::vector<std::string> stored_texts(const std::string& file, const char* path, H5T_cset_t cset)
{
    std::vector<std::string> texts;
    const hid_t handle = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t set = H5Dopen2(handle, path, H5P_DEFAULT);
    const hid_t space = H5Dget_space(set);
    std::vector<char*> characters(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)), nullptr);
    const hid_t type = text_type(cset);
    if (H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, characters.data()) >= 0)
        for (const char* text : characters)
            texts.emplace_back(text ? text : "");
    H5Dvlen_reclaim(type, space, H5P_DEFAULT, characters.data());
    H5Tclose(type);
    H5Sclose(space);
    H5Dclose(set);
    H5Fclose(handle);
    return texts;
}

// What a piece of Python prints (its errors included) with h5py's File `f` open for writing on the
// file: another program changing a store's history.
inline std::string h5py_change(const std::string& file, const std::string& code)
{
    std::string script = "import sys\nimport h5py\nwith h5py.File(sys.argv[1], \"r+\") as f:\n";
    std::istringstream lines(code);
    for (std::string line; std::getline(lines, line);)
        script += "    " + line + "\n";
    std::string out = data_testing::command_output(std::string(OSTRANA_PYTHON) + " -c " +
                                                   data_testing::shell_word(script) + " " +
                                                   data_testing::shell_word(file));
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The dumps of operations first .. end - 1, as the JSON history writes them.
inline std::vector<std::string> numbered_texts(std::uint64_t first, std::uint64_t end)
{
    std::vector<std::string> texts;
    for (std::uint64_t n = first; n < end; ++n)
        texts.push_back(nlohmann::json(numbered_operation(n)).dump());
    return texts;
}

} // namespace history_testing
