// Checks of the history sets found in a store.
#include "history_set_layout.h"

#include "hdf5_scoped.h"

#include <fmt/format.h>

namespace ostrana::details {

namespace {

std::string rank_problem(hid_t set, const char* name)
{
    const scoped_id space = scoped_space(H5Dget_space(set));
    const int rank = space ? H5Sget_simple_extent_ndims(space.get()) : -1;
    if (rank < 0)
        return fmt::format("The shape of set '{}' cannot be read.", name);
    if (rank != 1)
        return fmt::format("Set '{}' has {} dimensions, where a history set has one.", name, rank);
    return {};
}

bool is_variable_text(hid_t type)
{
    return H5Tget_class(type) == H5T_STRING && H5Tis_variable_str(type) > 0;
}

bool is_identifier(hid_t type)
{
    if (H5Tget_class(type) != H5T_ARRAY || H5Tget_array_ndims(type) != 1)
        return false;
    hsize_t length = 0;
    H5Tget_array_dims2(type, &length);
    const scoped_id element = scoped_type(H5Tget_super(type));
    return length == 16 && element && H5Tget_class(element.get()) == H5T_INTEGER && H5Tget_size(element.get()) == 1;
}

bool is_number(hid_t type)
{
    return H5Tget_class(type) == H5T_INTEGER && H5Tget_size(type) == 8;
}

// What a member must hold, and the check of a member type against it.
struct field
{
    const char* form;
    bool (*holds)(hid_t type);
};

constexpr field identifier{"an array of 16 bytes", is_identifier};
constexpr field text{"a variable-length text", is_variable_text};
constexpr field number{"a 64-bit integer", is_number};

struct member
{
    const char* name;
    const field* kind;
    // Of a number: where its signedness is kept.
    bool record_number_signs::*is_unsigned = nullptr;
};

constexpr member record_members[] = {
    {"Id", &identifier},
    {"Name", &text},
    {"Time", &number, &record_number_signs::unsigned_time},
    {"ParentId", &identifier},
    {"Source", &number, &record_number_signs::unsigned_source},
    {"Destination", &number, &record_number_signs::unsigned_destination},
    {"Options", &text},
    {"Status", &text},
    {"Environment", &text},
};

} // namespace

history_set_layout check_text_history_set(hid_t set, const char* name)
{
    history_set_layout layout;
    layout.problem = rank_problem(set, name);
    if (!layout.problem.empty())
        return layout;
    const scoped_id type = scoped_type(H5Dget_type(set));
    if (!type || !is_variable_text(type.get()))
    {
        layout.problem = fmt::format("Set '{}' does not hold variable-length texts.", name);
        return layout;
    }
    layout.cset = H5Tget_cset(type.get());
    return layout;
}

history_set_layout check_record_history_set(hid_t set, const char* name)
{
    history_set_layout layout;
    layout.problem = rank_problem(set, name);
    if (!layout.problem.empty())
        return layout;
    const scoped_id type = scoped_type(H5Dget_type(set));
    if (!type || H5Tget_class(type.get()) != H5T_COMPOUND)
    {
        layout.problem = fmt::format("Set '{}' does not hold compound history records.", name);
        return layout;
    }
    bool first_text = true;
    for (const auto& m : record_members)
    {
        const int index = H5Tget_member_index(type.get(), m.name);
        const scoped_id member_type =
            scoped_type(index < 0 ? H5I_INVALID_HID : H5Tget_member_type(type.get(), static_cast<unsigned>(index)));
        if (!member_type)
        {
            layout.problem = fmt::format("The records of set '{}' have no member '{}'.", name, m.name);
            return layout;
        }
        if (!m.kind->holds(member_type.get()))
        {
            layout.problem =
                fmt::format("Member '{}' of the records of set '{}' is not {}.", m.name, name, m.kind->form);
            return layout;
        }
        if (m.is_unsigned)
            layout.signs.*m.is_unsigned = H5Tget_sign(member_type.get()) == H5T_SGN_NONE;
        if (m.kind != &text)
            continue;
        const H5T_cset_t cset = H5Tget_cset(member_type.get());
        if (!first_text && cset != layout.cset)
        {
            layout.problem = fmt::format("The texts of the records of set '{}' mix ASCII and UTF-8.", name);
            return layout;
        }
        layout.cset = cset;
        first_text = false;
    }
    const int count = H5Tget_nmembers(type.get());
    if (count != static_cast<int>(std::size(record_members)))
        layout.problem = fmt::format("The records of set '{}' have {} members, where a history record has {}.", name,
                                     count, std::size(record_members));
    return layout;
}

} // namespace ostrana::details
