// Typed attribute creation of the first engine version: create, write, report into the call's
// context, record.
#include "attribute_operation_support.h"

#include <ostrana/engine_attribute_operations.h>

#include <string>

namespace ostrana {
namespace {

// The part both families share once the attribute is made: a failed creation, and a failed write
// into a created attribute, are reported alike, so that the call's messages and the history never
// claim an attribute that does not hold the plug-in's value. The options are built only while
// the history records.
template <contextualized_object Handle, typename Options>
void finish_creation(Handle* handle, const data_attribute& attribute, bool written, const char* message,
                     const char* operation, Options&& make_options)
{
    if (!written)
        handle->owner->messages.emplace_back(message);
    if (!engine_recording())
        return;
    const std::string path = handle->handle.name();
    nlohmann::json options = make_options();
    options["Source"] = path;
    options["Type"] = to_string(attribute.type());
    details::record_on_object(handle->owner->id, operation, options, details::creation_failure(written), path);
}

} // namespace

template <details::element T, contextualized_object Handle>
void create_attribute_v1(Handle* handle, const char* name, const T& value, const char* message)
{
    data_attribute attribute = handle->handle.create_attribute(name, data_shape(), data_type_of<T>());
    const bool written = attribute && attribute.write(value);
    finish_creation(handle, attribute, written, message, "create_attribute", [&] {
        return nlohmann::json {{"Attribute", name}, {"Dimensions", nlohmann::json::array()}};
    });
}

template <details::element T, contextualized_object Handle>
void create_attribute_array_v1(Handle* handle, const char* name, const void* data, const std::int64_t* dims,
                               std::uint64_t ndims, const char* message)
{
    const details::borrowed_values values = details::borrow_values(data, dims, ndims);
    data_attribute attribute = handle->handle.create_attribute(name, values.shape, data_type_of<T>());
    const bool written = attribute && attribute.template write_array<T>(values.record);
    finish_creation(handle, attribute, written, message, "create_attribute_array", [&] {
        return nlohmann::json {{"Attribute", name},
                               {"Dimensions", details::dimension_list<std::int64_t>(dims, ndims)},
                               {"NumDimensions", ndims}};
    });
}

#define OSTRANA_INSTANTIATE_CREATION(T)                                                                              \
    template void create_attribute_v1<T>(data_group_contextualized*, const char*, const T&, const char*);            \
    template void create_attribute_v1<T>(data_set_contextualized*, const char*, const T&, const char*);              \
    template void create_attribute_array_v1<T>(data_group_contextualized*, const char*, const void*,                 \
                                               const std::int64_t*, std::uint64_t, const char*);                     \
    template void create_attribute_array_v1<T>(data_set_contextualized*, const char*, const void*,                   \
                                               const std::int64_t*, std::uint64_t, const char*);
OSTRANA_FOR_EACH_ELEMENT_TYPE(OSTRANA_INSTANTIATE_CREATION)

} // namespace ostrana
