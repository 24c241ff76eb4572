// Release of the engine_array records that the engine tables hand to plug-in code, and an owner
// that releases one on every path, error paths included.
#ifndef OSTRANA_PLUGINS_ENGINE_ARRAYS_H
#define OSTRANA_PLUGINS_ENGINE_ARRAYS_H

#include <ostrana/plugin_api.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrana::plugins {

// Frees the dimensions and the data of a number list, text or shape and zeroes the record, so
// that releasing twice is harmless. Null pointers are accepted.
inline void release_engine_array(engine_array* a)
{
    if (a == nullptr)
        return;
    std::free(a->dimensions);
    std::free(a->data);
    *a = engine_array{};
}

// As release_engine_array, for a list of texts: each text is a block of its own.
inline void release_engine_string_array(engine_array* a)
{
    if (a == nullptr)
        return;
    std::free(a->dimensions);
    if (a->data != nullptr)
        for (std::uint64_t i = 0; i < a->num_elements; ++i)
            std::free(static_cast<char**>(a->data)[i]);
    std::free(a->data);
    *a = engine_array{};
}

// Owns one record filled by a table slot and releases it when it goes out of scope. Pass get()
// as the slot's out argument.
class owned_array
{
public:
    enum class kind { values, texts };

    explicit owned_array(kind k = kind::values) noexcept : texts_(k == kind::texts) {}
    owned_array(const owned_array&) = delete;
    owned_array& operator=(const owned_array&) = delete;
    ~owned_array() { reset(); }

    engine_array* get() noexcept { return &record_; }
    const engine_array& operator*() const noexcept { return record_; }
    const engine_array* operator->() const noexcept { return &record_; }

    // Releases what the record holds, leaving it zero for another fill.
    void reset() noexcept
    {
        if (texts_)
            release_engine_string_array(&record_);
        else
            release_engine_array(&record_);
    }

    bool empty() const noexcept { return record_.data == nullptr || record_.num_elements == 0; }

    // A text record as a string: "" when missing.
    std::string text() const
    {
        if (texts_ || record_.data == nullptr)
            return {};
        return std::string(static_cast<const char*>(record_.data));
    }

    // A list of texts as strings (null entries read as "").
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        if (!texts_ || record_.data == nullptr)
            return out;
        out.reserve(record_.num_elements);
        for (std::uint64_t i = 0; i < record_.num_elements; ++i)
        {
            const char* t = static_cast<char* const*>(record_.data)[i];
            out.emplace_back(t != nullptr ? t : "");
        }
        return out;
    }

    // The dimensions, e.g. of a shape or an attribute array.
    std::vector<std::int64_t> dimensions() const
    {
        if (record_.dimensions == nullptr)
            return {};
        return std::vector<std::int64_t>(record_.dimensions, record_.dimensions + record_.num_dimensions);
    }

    // The elements of a number list or a shape, typed as the slot that filled the record gives them.
    template <typename T>
    std::vector<T> values() const
    {
        if (texts_ || record_.data == nullptr)
            return {};
        const T* first = static_cast<const T*>(record_.data);
        return std::vector<T>(first, first + record_.num_elements);
    }

private:
    engine_array record_ {};
    bool texts_;
};

} // namespace ostrana::plugins

#endif
