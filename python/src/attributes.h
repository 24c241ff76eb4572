// Scalar attributes of groups and sets as the module reads and writes them: reads that give 0
// (the empty text) for anything missing, writes into existing attributes, and the creation of
// scalar attributes. Store failures are logged by the store and never raised here.
#pragma once

#include <ostrana/data_attribute.h>
#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

namespace qvt {

// A data_group or a data_set: both carry attributes through the same calls.
template <typename Owner>
concept attribute_owner = std::same_as<Owner, ostrana::data_group> || std::same_as<Owner, ostrana::data_set>;

// The value types scalar attributes are created with (texts as std::string or C strings).
template <typename T>
concept scalar_value = std::same_as<T, std::string> || std::same_as<T, std::int32_t> ||
                       std::same_as<T, std::int64_t> || std::same_as<T, std::uint64_t> || std::same_as<T, float> ||
                       std::same_as<T, double>;

// The attribute's one value converted by the store to T; 0, or the empty text, when the owner
// has no such attribute or it cannot be read (the store logs why).
template <ostrana::details::element T, attribute_owner Owner>
T read_scalar(const Owner& owner, const std::string& name)
{
    return owner.retrieve_attribute(name).template read<T>();
}

// Writes the value into the owner's existing attribute, converted by the store to the
// attribute's own element type. A missing attribute, or one of more than one element, is
// logged by the store and left as it was; the answer says whether the value was written.
template <scalar_value T, attribute_owner Owner>
bool write_scalar(const Owner& owner, const std::string& name, const T& value)
{
    return owner.retrieve_attribute(name).write(value);
}

template <attribute_owner Owner>
bool write_scalar(const Owner& owner, const std::string& name, const char* text)
{
    return write_scalar(owner, name, std::string(text));
}

// Creates (replacing one of the same name) a rank-0 attribute of the value's element type and,
// when the store made it, writes the value. The handle is invalid when creation failed.
template <scalar_value T, attribute_owner Owner>
ostrana::data_attribute create_scalar_attribute(Owner owner, const std::string& name, const T& value)
{
    ostrana::data_attribute attribute =
        owner.create_attribute(name, ostrana::data_shape(false), ostrana::data_type_of<T>());
    if (attribute)
        attribute.write(value);
    return attribute;
}

template <attribute_owner Owner>
ostrana::data_attribute create_scalar_attribute(Owner owner, const std::string& name, const char* text)
{
    return create_scalar_attribute(owner, name, std::string(text));
}

// Writes into the attribute when the owner has it (keeping its element type), else creates it
// as a scalar of the value's element type.
template <scalar_value T, attribute_owner Owner>
void write_or_create_scalar(Owner owner, const std::string& name, const T& value)
{
    if (owner.exists_attribute(name))
        write_scalar(owner, name, value);
    else
        create_scalar_attribute(owner, name, value);
}

} // namespace qvt
