// data_set: the set handle's operations, forwarded to the set, selection and attribute backends.
#include <ostrana/data_set.h>

#include "attribute_backend.h"
#include "attribute_owner.h"
#include "group_backend.h"
#include "handle_access.h"
#include "record_copy.h"
#include "selection_backend.h"
#include "set_backend.h"
#include "store_binding.h"

namespace ostrana {

using details::object_id_of;

// As with selections, a default set has a record of its own, while a moved-from one has a null
// pimpl_.
data_set::data_set() : pimpl_(std::make_unique<details::data_set_pimpl>()) {}

data_set::data_set(std::unique_ptr<details::data_set_pimpl> record) : pimpl_(std::move(record)) {}

data_set::data_set(const data_set& other) : pimpl_(std::make_unique<details::data_set_pimpl>(*other.pimpl_)) {}

data_set::data_set(data_set&& other) noexcept = default;

data_set& data_set::operator=(const data_set& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

data_set& data_set::operator=(data_set&& other) noexcept = default;

data_set::~data_set() = default;

data_set::operator bool() const
{
    return pimpl_ && details::is_valid_object(*pimpl_);
}

bool data_set::operator==(const data_set& other) const
{
    // Sets are compared by same_object, not id by id as selections are. A moved-from set equals
    // nothing, itself included.
    return pimpl_ && other.pimpl_ && details::same_object(*pimpl_, *other.pimpl_);
}

bool data_set::operator!=(const data_set& other) const
{
    return !(*this == other);
}

void data_set::resize(const std::uint64_t* dims, std::uint64_t ndims)
{
    // Nothing is returned, so a caller that needs to know whether the extents changed has to ask
    // shape() afterwards.
    if (details::may_write(pimpl_.get(), "Impossible to resize a dataset"))
        details::resize_set(object_id_of(pimpl_), dims, ndims);
}

data_shape data_set::shape(bool squeeze) const
{
    return pimpl_ ? details::set_shape(*pimpl_, squeeze) : data_shape(true);
}

data_type data_set::type() const
{
    return pimpl_ ? details::set_type(*pimpl_) : dt_invalid;
}

data_selection data_set::select(const data_shape& shape, bool squeeze) const
{
    auto selection = std::make_unique<details::data_selection_pimpl>();
    // For a moved-from set the record stays as made, and the caller gets an invalid selection
    // instead of an error.
    if (pimpl_)
    {
        details::select_by_shape(*selection, *pimpl_, shape, squeeze);
        // The selection carries the set's store binding on, and read_reference_selections hands it
        // in turn to the selections it makes from references.
        selection->binding = pimpl_->binding;
    }
    return details::handle_access::make<data_selection>(std::move(selection));
}

data_selection data_set::select(const std::uint64_t* region, std::uint64_t size, bool squeeze) const
{
    auto selection = std::make_unique<details::data_selection_pimpl>();
    // A moved-from set selects like an invalid one.
    const details::data_set_pimpl invalid;
    // Unlike the overload above, this one calls the backend even without a record, giving it the
    // empty one.
    details::select_by_region(*selection, pimpl_ ? *pimpl_ : invalid, region, size, squeeze);
    if (pimpl_)
        selection->binding = pimpl_->binding;
    return details::handle_access::make<data_selection>(std::move(selection));
}

std::string data_set::name() const
{
    // No null test is needed before the call: object_id_of takes the pointer itself, where
    // object_id takes the record.
    return details::object_name(object_id_of(pimpl_));
}

data_attribute data_set::create_attribute(const std::string& name, const data_shape& shape, data_type type)
{
    // The backend gets the whole record, null after a move, rather than the id alone that
    // exists_attribute and list_attributes_name pass.
    return details::create_attribute_of(pimpl_.get(), name, shape, type);
}

data_attribute data_set::retrieve_attribute(const std::string& name) const
{
    return details::retrieve_attribute_of(pimpl_.get(), name);
}

bool data_set::exists_attribute(const std::string& name) const
{
    return details::exists_attribute_at(object_id_of(pimpl_), name);
}

void data_set::delete_attribute(const std::string& name)
{
    details::delete_attribute_of(pimpl_.get(), name);
}

void data_set::copy_attribute(const data_attribute& source)
{
    details::copy_attribute_onto(pimpl_.get(), source);
}

std::vector<std::string> data_set::list_attributes_name() const
{
    return details::list_attribute_names(object_id_of(pimpl_));
}

const details::hdf5_object* data_set::record() const
{
    // The set keeps ownership: the pointer is null for a moved-from set and must not be kept
    // beyond the set's destruction, move or next assignment.
    return pimpl_.get();
}

} // namespace ostrana
