// Datatypes of the HDF5 history record, and the conversion between records and operations.
#include "history_hdf5_record.h"

#include "hdf5_scoped.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace ostrana::details {

hid_t make_history_string_type(H5T_cset_t cset)
{
    scoped_id type = scoped_type(H5Tcopy(H5T_C_S1));
    if (!type || H5Tset_size(type.get(), H5T_VARIABLE) < 0 || H5Tset_cset(type.get(), cset) < 0)
        return H5I_INVALID_HID;
    return type.release();
}

hid_t make_history_identifier_type()
{
    const hsize_t length = 16;
    return H5Tarray_create2(H5T_NATIVE_UINT8, 1, &length);
}

hid_t make_history_record_type(hid_t string_type, hid_t identifier_type, const record_number_signs& signs)
{
    if (string_type < 0 || identifier_type < 0)
        return H5I_INVALID_HID;
    const auto number = [](bool is_unsigned) { return is_unsigned ? H5T_NATIVE_UINT64 : H5T_NATIVE_INT64; };
    struct member
    {
        const char* name;
        std::size_t offset;
        hid_t type;
    };
    const member members[] = {
        {"Id", offsetof(stored_operation, id), identifier_type},
        {"Name", offsetof(stored_operation, name), string_type},
        {"Time", offsetof(stored_operation, time), number(signs.unsigned_time)},
        {"ParentId", offsetof(stored_operation, parent_id), identifier_type},
        {"Source", offsetof(stored_operation, source), number(signs.unsigned_source)},
        {"Destination", offsetof(stored_operation, destination), number(signs.unsigned_destination)},
        {"Options", offsetof(stored_operation, options), string_type},
        {"Status", offsetof(stored_operation, status), string_type},
        {"Environment", offsetof(stored_operation, environment), string_type},
    };
    scoped_id type = scoped_type(H5Tcreate(H5T_COMPOUND, sizeof(stored_operation)));
    if (!type)
        return H5I_INVALID_HID;
    for (const auto& m : members)
        if (H5Tinsert(type.get(), m.name, m.offset, m.type) < 0)
            return H5I_INVALID_HID;
    return type.release();
}

stored_operation to_stored_operation(const history_operation& operation)
{
    stored_operation record{};
    std::copy(operation.id().bytes.begin(), operation.id().bytes.end(), record.id);
    record.name = operation.name().c_str();
    record.time = static_cast<std::int64_t>(operation.time());
    std::copy(operation.parent_id().bytes.begin(), operation.parent_id().bytes.end(), record.parent_id);
    record.source = static_cast<std::int64_t>(operation.source());
    record.destination = static_cast<std::int64_t>(operation.destination());
    record.options = operation.options().c_str();
    record.status = operation.status().c_str();
    record.environment = operation.environment().c_str();
    return record;
}

namespace {

pembrix::uuid identifier(const std::uint8_t (&bytes)[16])
{
    std::array<std::uint8_t, 16> raw{};
    std::copy(std::begin(bytes), std::end(bytes), raw.begin());
    return pembrix::uuid(raw);
}

std::string text(const char* characters)
{
    return characters ? std::string(characters) : std::string();
}

} // namespace

history_operation from_stored_operation(const stored_operation& record)
{
    return history_operation(identifier(record.id), text(record.name), static_cast<std::uint64_t>(record.time),
                             identifier(record.parent_id), static_cast<std::uint64_t>(record.source),
                             static_cast<std::uint64_t>(record.destination), text(record.options),
                             text(record.status), text(record.environment));
}

bool never_written(const stored_operation& record)
{
    const auto zero = [](const std::uint8_t (&bytes)[16]) {
        return std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b == 0; });
    };
    return !record.name && !record.options && !record.status && !record.environment && record.time == 0 &&
           record.source == 0 && record.destination == 0 && zero(record.id) && zero(record.parent_id);
}

refused_text find_refused_text(const history_operation& operation, H5T_cset_t cset)
{
    const std::pair<const char*, const std::string*> texts[] = {{"Name", &operation.name()},
                                                                {"Options", &operation.options()},
                                                                {"Status", &operation.status()},
                                                                {"Environment", &operation.environment()}};
    for (const auto& [member, text] : texts)
    {
        if (text->find('\0') != std::string::npos)
            return {member, "holds a NUL byte"};
        const auto not_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
        if (cset == H5T_CSET_ASCII && std::any_of(text->begin(), text->end(), not_ascii))
            return {member, "holds bytes that are not ASCII"};
    }
    return {};
}

} // namespace ostrana::details
