// What the typed reads and writes of attributes and selections share: the element type codes
// of C++ types and the moving of vectors to and from the store's memory layout.
#pragma once

#include <ostrana/data_converter.h>
#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>
#include <ostrana/engine_array.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrana::details {

// The twelve element types the typed forms accept: bool, the eight fixed-width integers,
// float, double and std::string.
template <typename T>
concept element = data_type_of<T>() != dt_invalid;

template <typename T>
constexpr data_type element_code()
{
    constexpr data_type code = data_type_of<T>();
    static_assert(code != dt_invalid, "not one of the twelve element types");
    return code;
}

// The element type of a caller's buffer of T: texts travel as char* elements.
template <typename T>
constexpr data_type buffer_code()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*>)
        return dt_string;
    else
        return element_code<U>();
}

// The C type in which a value of element type T lies in plug-in memory and in callers' buffers:
// texts as pointers to their characters.
template <typename T>
using plain_element = std::conditional_t<std::is_same_v<T, std::string>, const char*, T>;

// Calls visit(std::type_identity<T>{}) with the C++ type of one of the twelve element types
// (std::string for texts); false, without calling, for any other code.
template <typename Visit>
bool visit_element_type(data_type type, Visit&& visit)
{
    switch (type)
    {
    case dt_boolean: visit(std::type_identity<bool>{}); return true;
    case dt_int8: visit(std::type_identity<std::int8_t>{}); return true;
    case dt_uint8: visit(std::type_identity<std::uint8_t>{}); return true;
    case dt_int16: visit(std::type_identity<std::int16_t>{}); return true;
    case dt_uint16: visit(std::type_identity<std::uint16_t>{}); return true;
    case dt_int32: visit(std::type_identity<std::int32_t>{}); return true;
    case dt_uint32: visit(std::type_identity<std::uint32_t>{}); return true;
    case dt_int64: visit(std::type_identity<std::int64_t>{}); return true;
    case dt_uint64: visit(std::type_identity<std::uint64_t>{}); return true;
    case dt_float32: visit(std::type_identity<float>{}); return true;
    case dt_float64: visit(std::type_identity<double>{}); return true;
    case dt_string: visit(std::type_identity<std::string>{}); return true;
    default: return false;
    }
}

// An array object of the caller's (a NumPy array seen through an adapter, for example) that
// tells its own element type and where its elements lie.
template <typename Array>
concept typed_array = requires(Array& array) {
    { array.type() } -> std::convertible_to<data_type>;
    { array.data() } -> std::convertible_to<void*>;
};

// The element count of shape as the length of a buffer of T; none when the count is unknown
// (a partial shape, or a count that 64 bits cannot hold) or more than any buffer of T can hold.
template <typename T>
std::optional<std::size_t> buffer_length(const data_shape& shape)
{
    const std::int64_t count = shape.num_elements();
    if (count < 0 || static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(T))
        return std::nullopt;
    return static_cast<std::size_t>(count);
}

// Fills values with the count elements that read(buffer) delivers in the store's memory
// layout: texts as char* that the library allocated (copied, then released), booleans as one
// byte each. Texts and booleans are only changed when read succeeded; other vectors are sized
// before the read and hold zeros after a failed one. Returns read's result. When no buffer can
// hold the count, read gets no buffer (null), which the readers refuse with their message.
template <typename T, typename Read>
bool read_vector(std::vector<T>& values, const data_shape& shape, Read read)
{
    using stored = std::conditional_t<std::is_same_v<T, std::string>, char*,
                                      std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>>;
    const std::optional<std::size_t> length = buffer_length<stored>(shape);
    if (!length)
    {
        if constexpr (std::is_same_v<stored, T>)
            values.clear();
        return read(nullptr);
    }
    const std::size_t size = *length;
    if constexpr (std::is_same_v<T, std::string>)
    {
        std::vector<char*> texts(size, nullptr);
        if (!read(static_cast<void*>(texts.data())))
            return false;
        values.assign(size, std::string());
        bool delivered = false;
        for (std::size_t i = 0; i < size; ++i)
        {
            if (texts[i])
            {
                values[i] = texts[i];
                delivered = true;
            }
        }
        if (delivered)
            data_converter_string_clean_buffer(shape, texts.data());
        return true;
    }
    else if constexpr (std::is_same_v<T, bool>)
    {
        // std::vector<bool> packs bits.
        std::vector<std::uint8_t> bytes(size, 0);
        if (!read(static_cast<void*>(bytes.data())))
            return false;
        copy_bytes_to_bits(bytes.data(), size, values);
        return true;
    }
    else
    {
        values.assign(size, T{});
        return read(static_cast<void*>(values.data()));
    }
}

// Calls write(buffer) with the vector's values in the store's memory layout: texts as pointers
// to the vector's own characters, booleans as one byte each.
template <typename T, typename Write>
bool write_vector(const std::vector<T>& values, Write write)
{
    if constexpr (std::is_same_v<T, std::string>)
    {
        std::vector<const char*> texts;
        texts.reserve(values.size());
        for (const auto& value : values)
            texts.push_back(value.c_str());
        return write(static_cast<const void*>(texts.data()));
    }
    else if constexpr (std::is_same_v<T, bool>)
    {
        const std::vector<std::uint8_t> bytes(values.begin(), values.end());
        return write(static_cast<const void*>(bytes.data()));
    }
    else
    {
        return write(static_cast<const void*>(values.data()));
    }
}

} // namespace ostrana::details
