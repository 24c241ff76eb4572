// Attribute operations of groups and sets: a store opened read-only makes, deletes and copies none.
#include "attribute_owner.h"

#include "attribute_backend.h"
#include "handle_access.h"
#include "store_binding.h"

namespace ostrana::details {

namespace {

hid_t id_of_owner(const hdf5_object* owner)
{
    return owner ? object_id(*owner) : H5I_INVALID_HID;
}

} // namespace

data_attribute create_attribute_of(const hdf5_object* owner, const std::string& name, const data_shape& shape,
                                   data_type type)
{
    if (!may_write(owner, "Unable to create the attribute '{}'", name))
        return data_attribute();
    return attribute_on(create_attribute_at(id_of_owner(owner), name, shape, type), shape, owner);
}

data_attribute retrieve_attribute_of(const hdf5_object* owner, const std::string& name)
{
    return attribute_on(retrieve_attribute_at(id_of_owner(owner), name), owner);
}

void delete_attribute_of(const hdf5_object* owner, const std::string& name)
{
    if (may_write(owner, "Unable to delete the attribute '{}'", name))
        delete_attribute_at(id_of_owner(owner), name);
}

void copy_attribute_onto(const hdf5_object* owner, const data_attribute& source)
{
    const hid_t attribute = object_id_of(handle_access::pimpl(source));
    // The name is asked only for the message of a refusal.
    if (owner && is_read_only(*owner) &&
        !may_write(owner, "Unable to copy the attribute '{}'", attribute_name(attribute)))
        return;
    copy_attribute_to(id_of_owner(owner), attribute);
}

} // namespace ostrana::details
