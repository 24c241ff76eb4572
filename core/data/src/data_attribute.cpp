// data_attribute: the handle's own operations, forwarded to the attribute backend.
#include <ostrana/data_attribute.h>

#include "attribute_backend.h"
#include "handle_access.h"
#include "record_copy.h"
#include "store_binding.h"
#include "store_log.h"

namespace ostrana {

using details::object_id_of;

data_attribute::data_attribute() : pimpl_(std::make_unique<details::data_attribute_pimpl>()) {}

data_attribute::data_attribute(std::unique_ptr<details::data_attribute_pimpl> record) : pimpl_(std::move(record)) {}

data_attribute::data_attribute(const data_attribute& other) : pimpl_(std::make_unique<details::data_attribute_pimpl>(*other.pimpl_)) {}

data_attribute::data_attribute(data_attribute&& other) noexcept = default;

data_attribute& data_attribute::operator=(const data_attribute& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

data_attribute& data_attribute::operator=(data_attribute&& other) noexcept = default;

data_attribute::~data_attribute() = default;

data_attribute::operator bool() const
{
    return pimpl_ && details::is_valid_object(*pimpl_);
}

bool data_attribute::operator==(const data_attribute& other) const
{
    return pimpl_ && other.pimpl_ && details::same_attribute(*pimpl_, *other.pimpl_);
}

bool data_attribute::operator!=(const data_attribute& other) const
{
    return !(*this == other);
}

data_shape data_attribute::shape() const
{
    return details::attribute_shape(object_id_of(pimpl_));
}

data_type data_attribute::type() const
{
    return details::attribute_type(object_id_of(pimpl_));
}

bool data_attribute::write(const char* text)
{
    if (!text)
    {
        details::store_log()->error("Invalid value to write the content of an attribute");
        return false;
    }
    return write(std::string(text));
}

bool data_attribute::read_value(void* out, data_type type) const
{
    return details::read_attribute_value(object_id_of(pimpl_), out, type);
}

bool data_attribute::write_value(const void* in, data_type type)
{
    const hid_t attribute = object_id_of(pimpl_);
    // The name is asked only for the message of a refusal.
    if (pimpl_ && details::is_read_only(*pimpl_) &&
        !details::may_write(pimpl_.get(), "Unable to write the content of the attribute '{}'",
                            details::attribute_name(attribute)))
        return false;
    return details::write_attribute_value(attribute, in, type);
}

bool data_attribute::read_content(void* out, data_type type, std::int64_t count, bool one_value) const
{
    if (count == 0)
        return true;
    // No count (an invalid attribute, or one too large to count) gives no buffer size to read
    // into, no destination (a count too large to hold) has no room, and a destination of one
    // value has no room for a second.
    if (count < 0 || !out || (one_value && count > 1) || !read_value(out, type))
    {
        details::store_log()->error("Invalid value to read the content of an attribute");
        return false;
    }
    return true;
}

bool data_attribute::write_content(const void* in, data_type type, std::int64_t source_count)
{
    const hid_t attribute = object_id_of(pimpl_);
    std::int64_t count = -1;
    if (attribute >= 0 && pimpl_->element_count)
        count = *pimpl_->element_count;
    else if (attribute >= 0 && (count = shape().num_elements()) >= 0)
        pimpl_->element_count = count;
    // An invalid attribute has no count and ends here.
    if (count < 0 || count != source_count)
    {
        details::store_log()->error("The number of elements to write is not the same than in the shape of the attribute");
        return false;
    }
    if (count == 0)
        return true;
    if (!write_value(in, type))
    {
        details::store_log()->error("Invalid value to write the content of an attribute");
        return false;
    }
    return true;
}

} // namespace ostrana
