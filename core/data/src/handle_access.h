// How the data handles reach each other's private records and make handles on new identifiers.
// (Records share their identifiers when copied, so copying a handle is copying its record.)
#pragma once

#include "hdf5_object.h"

#include <ostrana/data_attribute.h>

#include <memory>
#include <utility>

namespace ostrana::details {

struct handle_access
{
    template <typename Handle>
    static const auto& pimpl(const Handle& handle)
    {
        return handle.pimpl_;
    }

    template <typename Handle, typename Record>
    static Handle make(std::unique_ptr<Record> record)
    {
        return Handle(std::move(record));
    }
};

// A handle whose record takes over the identifier (-1 gives an invalid handle), made from the
// parent's record (the handle of the same store).
template <typename Handle, typename Record>
Handle handle_on(hid_t id, const hdf5_object* parent)
{
    auto record = std::make_unique<Record>();
    record->ids[object_key] = id;
    if (parent)
        record->binding = parent->binding;
    return handle_access::make<Handle>(std::move(record));
}

inline data_attribute attribute_on(hid_t id, const hdf5_object* parent)
{
    return handle_on<data_attribute, data_attribute_pimpl>(id, parent);
}

// A handle on an attribute just made with that shape, whose element count is then known.
inline data_attribute attribute_on(hid_t id, const data_shape& shape, const hdf5_object* parent)
{
    data_attribute attribute = attribute_on(id, parent);
    if (id >= 0)
        handle_access::pimpl(attribute)->element_count = shape.num_elements();
    return attribute;
}

// The record's object identifier, -1 for a moved-from handle.
template <typename Record>
hid_t object_id_of(const std::unique_ptr<Record>& record)
{
    return record ? object_id(*record) : H5I_INVALID_HID;
}

} // namespace ostrana::details
