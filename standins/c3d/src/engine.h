// The engine tables one call of the plug-in uses (a format handler's or a callable's), with
// helpers that turn a refused creation, read or write into a c3d::failure. Each table slot of
// the plug-in catches failures and reports them as the call's contextual messages.
#pragma once

#include <ostrana/plugin_api.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace c3d {

using group_handle = ostrana::data_group_contextualized*;
using set_handle = ostrana::data_set_contextualized*;

class failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Element type codes of the version-2 tables, by C++ type.
template <typename T>
constexpr std::uint8_t element_code();
template <> constexpr std::uint8_t element_code<std::int8_t>() { return OSTRANA_ELEMENT_INT8; }
template <> constexpr std::uint8_t element_code<std::int16_t>() { return OSTRANA_ELEMENT_INT16; }
template <> constexpr std::uint8_t element_code<std::int32_t>() { return OSTRANA_ELEMENT_INT32; }
template <> constexpr std::uint8_t element_code<std::uint64_t>() { return OSTRANA_ELEMENT_UINT64; }
template <> constexpr std::uint8_t element_code<float>() { return OSTRANA_ELEMENT_FLOAT32; }
template <> constexpr std::uint8_t element_code<double>() { return OSTRANA_ELEMENT_FLOAT64; }

using dimensions = std::vector<std::int64_t>;

class engine
{
public:
    // context is a format handler's or a callable's call context.
    engine(void* context, ostrana::engine_call_function call);

    // The group the call works on (asked once: each request is a new handle of the context).
    group_handle root();
    // The group at a path below the root, "" being the root itself; nullptr when missing.
    group_handle find_group(const std::string& path);
    group_handle find_group(group_handle parent, const std::string& path);
    // The group at a path below parent, made with its missing parents when absent.
    group_handle create_group(group_handle parent, const std::string& path);

    set_handle find_set(group_handle parent, const std::string& path);
    set_handle create_set(group_handle parent, const std::string& name, std::uint8_t type, const dimensions& dims);
    // The existing set resized to dims (same rank), or a new one.
    set_handle create_or_resize_set(group_handle parent, const std::string& name, std::uint8_t type,
                                    const dimensions& dims);
    dimensions shape(set_handle set);
    // Whole blocks: offsets, then counts.
    void write(set_handle set, const float* values, const dimensions& offsets, const dimensions& counts);
    void read(set_handle set, float* values, const dimensions& offsets, const dimensions& counts);
    std::vector<float> read_all(set_handle set);

    // Attributes, replacing one of the same name. A text list of no dimension is a scalar.
    template <typename Handle, typename T>
    void put(Handle object, const std::string& name, T value);
    template <typename Handle>
    void put_text(Handle object, const std::string& name, const std::string& value);
    template <typename Handle, typename T>
    void put_values(Handle object, const std::string& name, const std::vector<T>& values, const dimensions& dims);
    template <typename Handle>
    void put_texts(Handle object, const std::string& name, const std::vector<std::string>& values,
                   const dimensions& dims);

    bool has_attribute(void* object, const std::string& name);
    // All values converted to the type, with the attribute's dimensions; nullopt when missing.
    template <typename T>
    std::optional<std::vector<T>> values(void* object, const std::string& name, dimensions* dims = nullptr);
    std::optional<std::vector<std::string>> texts(void* object, const std::string& name, dimensions* dims = nullptr);
    std::optional<std::string> text(void* object, const std::string& name);
    std::optional<double> number(void* object, const std::string& name);
    std::vector<std::string> set_names(group_handle group);
    std::vector<std::string> group_names(group_handle group);
    std::vector<std::string> attribute_names(void* object);
    // Element type code of the attribute (OSTRANA_ELEMENT_*); 0 when missing or not one type.
    std::uint8_t attribute_type(void* object, const std::string& name);

    // Appends to the call's messages (they become the failed call's status messages). Messages
    // and log lines go out as UTF-8 (message_text.h).
    void message(const std::string& text);
    // Log lines on the call's own stream.
    void warning(const std::string& text);
    void info(const std::string& text);

    ostrana_io_device* device();
    const ostrana::device_api& device_table() const { return *device_; }
    const ostrana::binary_device_api& bytes_table() const { return *bytes_; }
    void* context() const { return context_; }
    ostrana::engine_call_function call() const { return call_; }

private:
    void* context_;
    ostrana::engine_call_function call_;
    const ostrana::context_api_v2* contexts_;
    const ostrana::data_group_api_v2* groups_;
    const ostrana::data_set_api_v2* sets_;
    const ostrana::log_api_v2* log_;
    const ostrana::device_api* device_;
    const ostrana::binary_device_api* bytes_;
    group_handle root_ = nullptr;
    ostrana_log_stream_contextualized* stream_ = nullptr;
};

// ---- templates ----------------------------------------------------------------------------------

namespace detail {
inline bool create_scalar(const ostrana::data_group_api_v2& t, const ostrana::data_set_api_v2&, group_handle h,
                          std::uint8_t code, const char* name, const void* value)
{
    return t.create_attribute(code, h, name, value);
}
inline bool create_scalar(const ostrana::data_group_api_v2&, const ostrana::data_set_api_v2& t, set_handle h,
                          std::uint8_t code, const char* name, const void* value)
{
    return t.create_attribute(code, h, name, value);
}
inline bool create_array(const ostrana::data_group_api_v2& t, const ostrana::data_set_api_v2&, group_handle h,
                         std::uint8_t code, const char* name, const void* data, const dimensions& dims)
{
    return t.create_attribute_array(code, h, name, data, dims.data(), dims.size());
}
inline bool create_array(const ostrana::data_group_api_v2&, const ostrana::data_set_api_v2& t, set_handle h,
                         std::uint8_t code, const char* name, const void* data, const dimensions& dims)
{
    return t.create_attribute_array(code, h, name, data, dims.data(), dims.size());
}
} // namespace detail

template <typename Handle, typename T>
void engine::put(Handle object, const std::string& name, T value)
{
    if (!detail::create_scalar(*groups_, *sets_, object, element_code<T>(), name.c_str(), &value))
        throw failure("Unable to create the attribute '" + name + "'");
}

template <typename Handle>
void engine::put_text(Handle object, const std::string& name, const std::string& value)
{
    if (!detail::create_scalar(*groups_, *sets_, object, OSTRANA_ELEMENT_STRING, name.c_str(), value.c_str()))
        throw failure("Unable to create the attribute '" + name + "'");
}

template <typename Handle, typename T>
void engine::put_values(Handle object, const std::string& name, const std::vector<T>& values, const dimensions& dims)
{
    if (!detail::create_array(*groups_, *sets_, object, element_code<T>(), name.c_str(), values.data(), dims))
        throw failure("Unable to create the attribute '" + name + "'");
}

template <typename Handle>
void engine::put_texts(Handle object, const std::string& name, const std::vector<std::string>& values,
                       const dimensions& dims)
{
    if (dims.empty())
        return put_text(object, name, values.empty() ? std::string() : values.front());
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const auto& v : values)
        pointers.push_back(v.c_str());
    if (!detail::create_array(*groups_, *sets_, object, OSTRANA_ELEMENT_STRING, name.c_str(), pointers.data(), dims))
        throw failure("Unable to create the attribute '" + name + "'");
}

} // namespace c3d
