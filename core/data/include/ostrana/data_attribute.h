// ostrana::data_attribute: a handle on one attribute of a group or set, with typed reading and
// writing of its value into variables, vectors and engine_array records.
#pragma once

#include <ostrana/data_content.h>
#include <ostrana/data_shape.h>
#include <ostrana/data_type.h>
#include <ostrana/engine_array.h>
#include <ostrana/export.h>
#include <ostrana/fwd.h>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrana {

namespace details {
struct data_attribute_pimpl;
struct handle_access;
} // namespace details

class OSTRANA_API data_attribute
{
public:
    // An invalid attribute.
    data_attribute();
    // Copies share the stored attribute.
    data_attribute(const data_attribute& other);
    data_attribute(data_attribute&& other) noexcept;
    data_attribute& operator=(const data_attribute& other);
    data_attribute& operator=(data_attribute&& other) noexcept;
    ~data_attribute();

    explicit operator bool() const;
    // Same attribute of the same stored object.
    bool operator==(const data_attribute& other) const;
    bool operator!=(const data_attribute& other) const;

    // Unknown rank for an invalid attribute.
    data_shape shape() const;
    // 0 for an invalid attribute.
    data_type type() const;

    // Writes the text as the one value of a scalar string attribute; false when it was not written.
    bool write(const char* text);

    // Typed reads. Failures are logged ("Invalid value to read the content of an attribute") and
    // leave the destination as the form says; callers that must know look at the destination.

    // The one value of an attribute of one element (any rank). The variable keeps its value when
    // the attribute holds no element, more than one (refused: the variable has room for one), or
    // the read fails.
    template <details::element T>
    void read(T& value) const;
    // The same, starting from 0 (the empty text).
    template <details::element T>
    T read() const;
    // The one text of a string attribute of one element as the single-text record (old blocks
    // released). The record is left as it was when no text arrives.
    template <typename T>
        requires std::same_as<T, std::string>
    void read(engine_array& text) const;
    // All values with the attribute's dimensions; the record's old blocks are released. Numbers
    // and booleans: the record is sized first and holds zeros after a failed read. Texts: the
    // record is only replaced when the read succeeds.
    template <details::element T>
    void read_into(engine_array& values) const;
    // All values in row-major order. Failures are logged: strings and booleans are then left as
    // they were, other vectors hold zeros.
    template <details::element T>
    void read_values(std::vector<T>& values) const;
    // All values in row-major order into the caller's array object (a NumPy array seen through
    // an adapter, for example), in its own element type; it must hold the attribute's element
    // count. false, after a log line, when nothing was read: the array's content is then
    // undefined, and the caller knows to fill it. An array of element type 0 is refused.
    template <details::typed_array Array>
    bool read(Array& array) const;

    // Typed writes: the data's element count must be the attribute's (the rank does not matter);
    // a count of 0 writes nothing. They answer whether the attribute holds the data afterwards,
    // after logging what went wrong.

    // One value.
    template <details::element T>
    bool write(const T& value);
    // A borrowed array of as many elements as the attribute holds (the array's dimensions
    // count, not its num_elements field); texts as char* elements.
    template <details::element T>
    bool write_array(const engine_array& array);
    template <details::element T>
    bool write_values(const std::vector<T>& values);

private:
    friend struct details::handle_access;
    explicit data_attribute(std::unique_ptr<details::data_attribute_pimpl> record);

    // Untyped transfer of the whole value, in the memory layout of the given element type.
    bool read_value(void* out, data_type type) const;
    bool write_value(const void* in, data_type type);

    // What every typed read and write shares: count checks, the transfer and its messages.
    // count is the attribute's; one_value refuses more than one element. false when nothing was
    // read (count 0 reads nothing and succeeds).
    bool read_content(void* out, data_type type, std::int64_t count, bool one_value = false) const;
    bool write_content(const void* in, data_type type, std::int64_t source_count);

    std::unique_ptr<details::data_attribute_pimpl> pimpl_;
};

template <details::element T>
void data_attribute::read(T& value) const
{
    constexpr data_type code = details::element_code<T>();
    const data_shape stored = shape();
    const std::int64_t count = stored.num_elements();
    if constexpr (std::is_same_v<T, std::string>)
    {
        char* text = nullptr;
        if (read_content(&text, code, count, true) && text)
        {
            value = text;
            data_converter_string_clean_buffer(stored, &text);
        }
    }
    else
    {
        // Read aside, so that a failed read leaves the variable alone; booleans arrive as a byte.
        std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T> element{};
        if (read_content(&element, code, count, true) && count == 1)
            value = static_cast<T>(element);
    }
}

template <details::element T>
T data_attribute::read() const
{
    T value{};
    read(value);
    return value;
}

template <typename T>
    requires std::same_as<T, std::string>
void data_attribute::read(engine_array& text) const
{
    const data_shape stored = shape();
    char* value = nullptr;
    if (read_content(&value, dt_string, stored.num_elements(), true) && value)
    {
        copy_text_to_engine_array(text, value);
        data_converter_string_clean_buffer(stored, &value);
    }
}

template <details::element T>
void data_attribute::read_into(engine_array& values) const
{
    constexpr data_type code = details::element_code<T>();
    const data_shape stored = shape();
    const std::int64_t count = stored.num_elements();
    if constexpr (std::is_same_v<T, std::string>)
    {
        const std::optional<std::size_t> length = details::buffer_length<char*>(stored);
        std::vector<char*> texts(length.value_or(0), nullptr);
        if (read_content(length ? texts.data() : nullptr, code, count))
            copy_strings_to_engine_array(values, stored, texts.data());
    }
    else
    {
        // Sized whatever happens next: the store reads straight into the record.
        read_content(resize_engine_array_for<T>(values, stored), code, count);
    }
}

template <details::element T>
void data_attribute::read_values(std::vector<T>& values) const
{
    constexpr data_type code = details::element_code<T>();
    const data_shape stored = shape();
    const std::int64_t count = stored.num_elements();
    details::read_vector(values, stored, [&](void* buffer) { return read_content(buffer, code, count); });
}

template <details::typed_array Array>
bool data_attribute::read(Array& array) const
{
    const std::int64_t count = shape().num_elements();
    // An invalid attribute is refused before the array is asked anything.
    if (count < 0)
        return read_content(nullptr, dt_invalid, count);
    const data_type type = array.type();
    if (type == dt_invalid)
        return read_content(nullptr, dt_invalid, -1);
    return read_content(array.data(), type, count);
}

template <details::element T>
bool data_attribute::write(const T& value)
{
    constexpr data_type code = details::element_code<T>();
    if constexpr (std::is_same_v<T, std::string>)
    {
        const char* text = value.c_str();
        return write_content(&text, code, 1);
    }
    else
    {
        return write_content(&value, code, 1);
    }
}

template <details::element T>
bool data_attribute::write_array(const engine_array& array)
{
    return write_content(array.data, details::element_code<T>(), shape_from_engine_array(array).num_elements());
}

template <details::element T>
bool data_attribute::write_values(const std::vector<T>& values)
{
    constexpr data_type code = details::element_code<T>();
    return details::write_vector(values, [&](const void* buffer) {
        return write_content(buffer, code, static_cast<std::int64_t>(values.size()));
    });
}

} // namespace ostrana
