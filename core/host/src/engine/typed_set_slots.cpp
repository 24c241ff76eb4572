// Value slots of the second-version data set table: selections and regions read and written in
// any element type, chosen by the code the plug-in passes.
#include "data_slots_v2.h"
#include "element_dispatch.h"
#include "engine_array_fill.h"
#include "slot_guard.h"

#include <ostrana/call_context.h>
#include <ostrana/data_converter.h>
#include <ostrana/engine_set_operations.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrana::engine {
namespace {

// Texts of the selection into buffer as copies in C heap blocks, so that the plug-in releases
// each with free whatever allocator the store uses; the store's own texts are released here. A
// text the store leaves out arrives empty. Nothing reaches the buffer unless every copy was made.
bool read_texts(const data_selection& selection, char** buffer)
{
    const data_shape shape = selection.shape();
    // A count no buffer can hold is refused by the selection, with its message.
    const std::optional<std::size_t> length = details::buffer_length<char*>(shape);
    if (!length)
        return selection.read(static_cast<char**>(nullptr));
    std::vector<char*> texts(*length, nullptr);
    // Room taken first: once the store's texts are there, nothing may throw before they are released.
    std::vector<char*> copies;
    copies.reserve(texts.size());
    if (!selection.read(texts.data()))
        return false;
    bool copied = true;
    for (const char* text : texts)
    {
        char* copy = copy_text(text ? text : "");
        if (!copy)
        {
            copied = false;
            break;
        }
        copies.push_back(copy);
    }
    if (std::any_of(texts.begin(), texts.end(), [](const char* text) { return text != nullptr; }))
        data_converter_string_clean_buffer(shape, texts.data());
    if (!copied)
    {
        for (char* copy : copies)
            std::free(copy);
        return false;
    }
    std::copy(copies.begin(), copies.end(), buffer);
    return true;
}

template <typename T>
bool read_as(std::type_identity<T>, const data_selection& selection, void* buffer)
{
    if constexpr (std::is_same_v<T, std::string>)
        return read_texts(selection, static_cast<char**>(buffer));
    else
        return selection.read(static_cast<T*>(buffer));
}

// The code is checked before anything is selected.
bool read_region_of_type(std::uint8_t type, data_set_contextualized* set, void* buffer,
                         const std::uint64_t* region, std::uint64_t region_size, bool squeeze)
{
    if (!set)
        return false;
    return guarded(false, [&] {
        return with_element_type(type, [&](auto element) {
            return read_as(element, set->handle.select(region, region_size, squeeze), buffer);
        });
    });
}

bool write_region_of_type(std::uint8_t type, data_set_contextualized* set, const void* data,
                          const std::uint64_t* region, std::uint64_t region_size, bool squeeze)
{
    if (!set)
        return false;
    return guarded(false, [&] {
        return with_element_type(type, [&]<typename T>(std::type_identity<T>) {
            return ostrana::write_set_region_v2<T>(set, data, region, region_size, squeeze);
        });
    });
}

} // namespace

bool read_selection_v2(std::uint8_t type, data_selection_contextualized* selection, void* buffer)
{
    return selection && guarded(false, [&] {
               return with_element_type(type,
                                        [&](auto element) { return read_as(element, selection->handle, buffer); });
           });
}

bool read_set_region_v2(std::uint8_t type, data_set_contextualized* set, void* buffer, const std::uint64_t* region,
                        std::uint64_t region_size)
{
    return read_region_of_type(type, set, buffer, region, region_size, true);
}

bool read_set_region_keep_dims_v2(std::uint8_t type, data_set_contextualized* set, void* buffer,
                                  const std::uint64_t* region, std::uint64_t region_size)
{
    return read_region_of_type(type, set, buffer, region, region_size, false);
}

bool write_set_region_v2(std::uint8_t type, data_set_contextualized* set, const void* data,
                         const std::uint64_t* region, std::uint64_t region_size)
{
    return write_region_of_type(type, set, data, region, region_size, true);
}

bool write_set_region_keep_dims_v2(std::uint8_t type, data_set_contextualized* set, const void* data,
                                   const std::uint64_t* region, std::uint64_t region_size)
{
    return write_region_of_type(type, set, data, region, region_size, false);
}

} // namespace ostrana::engine
