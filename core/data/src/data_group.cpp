// data_group: groups, links, listings and the attribute operations groups share with sets.
#include <ostrana/data_group.h>

#include "attribute_backend.h"
#include "attribute_owner.h"
#include "group_backend.h"
#include "handle_access.h"
#include "record_copy.h"
#include "reference_backend.h"
#include "set_backend.h"
#include "store_binding.h"
#include "store_log.h"

namespace ostrana {

using details::object_id_of;

namespace {

data_group group_on(hid_t id, const details::hdf5_object* parent)
{
    return details::handle_on<data_group, details::data_group_pimpl>(id, parent);
}

} // namespace

data_group::data_group() : pimpl_(std::make_unique<details::data_group_pimpl>()) {}

data_group::data_group(std::unique_ptr<details::data_group_pimpl> record) : pimpl_(std::move(record)) {}

data_group::data_group(const data_group& other) : pimpl_(std::make_unique<details::data_group_pimpl>(*other.pimpl_)) {}

data_group::data_group(data_group&& other) noexcept = default;

data_group& data_group::operator=(const data_group& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

data_group& data_group::operator=(data_group&& other) noexcept = default;

data_group::~data_group() = default;

data_group::operator bool() const
{
    return pimpl_ && details::is_valid_object(*pimpl_);
}

bool data_group::operator==(const data_group& other) const
{
    return pimpl_ && other.pimpl_ && details::same_object(*pimpl_, *other.pimpl_);
}

bool data_group::operator!=(const data_group& other) const
{
    return !(*this == other);
}

data_group data_group::create_group(const std::string& path)
{
    const hid_t parent = object_id_of(pimpl_);
    // A group that exists is only opened, which a read-only store does too.
    const bool refused =
        pimpl_ && details::is_read_only(*pimpl_) && (path.empty() || !details::path_exists(parent, path));
    if (refused && !details::may_write(pimpl_.get(), "Unable to create the data group '{}'",
                                       path.empty() ? std::string("(anonymous)") : path))
        return data_group();
    return group_on(details::create_group_at(parent, path), pimpl_.get());
}

data_group data_group::retrieve_group(const std::string& path) const
{
    return group_on(details::open_group(object_id_of(pimpl_), path), pimpl_.get());
}

bool data_group::exists_group(const std::string& path) const
{
    return details::path_is(object_id_of(pimpl_), path, H5I_GROUP);
}

bool data_group::exists_set(const std::string& path) const
{
    return details::path_is(object_id_of(pimpl_), path, H5I_DATASET);
}

void data_group::delete_group(const std::string& name)
{
    delete_set(name);
}

void data_group::delete_set(const std::string& name)
{
    if (details::may_write(pimpl_.get(), "Unable to unlink '{}'", name))
        details::unlink_at(object_id_of(pimpl_), name);
}

std::vector<std::string> data_group::list_group_children_name() const
{
    return details::list_children(object_id_of(pimpl_), details::child_kind::group);
}

std::vector<std::string> data_group::list_set_children_name() const
{
    return details::list_children(object_id_of(pimpl_), details::child_kind::set);
}

std::vector<std::string> data_group::list_object_children_name() const
{
    return details::list_children(object_id_of(pimpl_), details::child_kind::any);
}

std::vector<std::string> data_group::list_attributes_name() const
{
    return details::list_attribute_names(object_id_of(pimpl_));
}

std::string data_group::name() const
{
    return details::object_name(object_id_of(pimpl_));
}

std::int64_t data_group::id() const
{
    return object_id_of(pimpl_);
}

data_attribute data_group::create_attribute(const std::string& name, const data_shape& shape, data_type type)
{
    return details::create_attribute_of(pimpl_.get(), name, shape, type);
}

data_attribute data_group::retrieve_attribute(const std::string& name) const
{
    return details::retrieve_attribute_of(pimpl_.get(), name);
}

bool data_group::exists_attribute(const std::string& name) const
{
    return details::exists_attribute_at(object_id_of(pimpl_), name);
}

bool data_group::exists_attribute_of(const std::string& child, const std::string& name) const
{
    return details::exists_attribute_at(object_id_of(pimpl_), child, name);
}

void data_group::delete_attribute(const std::string& name)
{
    details::delete_attribute_of(pimpl_.get(), name);
}

void data_group::copy_attribute(const data_attribute& source)
{
    details::copy_attribute_onto(pimpl_.get(), source);
}

data_set data_group::create_set(const std::string& name, const data_shape& shape, data_type type)
{
    if (!details::may_write(pimpl_.get(), "Unable to create the dataset '{}'", name))
        return data_set();
    auto set = std::make_unique<details::data_set_pimpl>();
    details::create_set_at(*set, object_id_of(pimpl_), name, shape, type);
    if (pimpl_)
        set->binding = pimpl_->binding;
    return details::handle_access::make<data_set>(std::move(set));
}

data_set data_group::create_set(const std::string& name, const std::vector<data_selection>& selections)
{
    if (!details::may_write(pimpl_.get(), "Impossible to create the dataset '{}' to store a set reference", name))
        return data_set();
    auto set = std::make_unique<details::data_set_pimpl>();
    std::vector<const details::data_selection_pimpl*> records;
    for (const auto& selection : selections)
    {
        const auto& record = details::handle_access::pimpl(selection);
        // A selection of a reference set knows the set's level.
        const hid_t object = record ? details::object_id(*record) : H5I_INVALID_HID;
        const int level = object != H5I_INVALID_HID && record->references_view ? record->references_view->level
                                                                               : details::reference_level(object);
        if (level < 0)
        {
            details::store_log()->error("You are trying to create a set with an invalid selection, consider checking if "
                                        "the selection has dimensions matching the original dataset.");
            return data_set();
        }
        if (level == 2)
        {
            details::store_log()->error("You are trying to create a dataset that is has 3 layers of reference, this "
                                        "feature is not implemented.");
            return data_set();
        }
        records.push_back(record.get());
    }
    details::create_reference_set(*set, object_id_of(pimpl_), name, records);
    if (pimpl_)
        set->binding = pimpl_->binding;
    return details::handle_access::make<data_set>(std::move(set));
}

data_set data_group::create_set(const std::string& name, const data_selection& selection)
{
    return create_set(name, std::vector<data_selection>{selection});
}

data_set data_group::retrieve_set(const std::string& name) const
{
    auto set = std::make_unique<details::data_set_pimpl>();
    details::retrieve_set_at(*set, object_id_of(pimpl_), name);
    if (pimpl_)
        set->binding = pimpl_->binding;
    return details::handle_access::make<data_set>(std::move(set));
}

bool data_group::create_hard_link_internal(const std::string& name, const void* target)
{
    if (!target)
        return false;
    const auto& record = *static_cast<const details::hdf5_object*>(target);
    if (!details::may_write(pimpl_.get(), "Unable to create the link '{}'", name))
        return false;
    return details::create_hard_link_at(object_id_of(pimpl_), name, details::object_id(record));
}

const details::hdf5_object* data_group::record() const
{
    return pimpl_.get();
}

} // namespace ostrana
