// Shared by the engine tests: the core logger captured per test, a store with a call context
// over its root, the context's handles, the history recorded into a memory storage, and values
// of the twelve element types. Each test runs in its own process, so the history observer starts
// inactive in every one.
#pragma once

#include <ostrana/call_context.h>
#include <ostrana/data_store.h>
#include <ostrana/history_observer.h>
#include <ostrana/logger.h>

#include <ostrana_testing/history_recording.h>
#include <ostrana_testing/log_capture.h>

#include <pembrix/logger_registry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine_testing {

using names = std::vector<std::string>;

class engine_test : public ::testing::Test
{
protected:
    engine_test() { set_ostrana_logger(capture.stream()); }

    // Error lines, without their level.
    names errors() const { return capture.messages_starting_with("error: "); }

    // Handles owned by the context, as the engine tables hand them out.
    ostrana::data_group_contextualized* group_handle(const ostrana::data_group& group)
    {
        context.groups.push_back(new ostrana::data_group_contextualized(group, &context));
        return context.groups.back();
    }
    ostrana::data_set_contextualized* set_handle(const ostrana::data_set& set)
    {
        context.sets.push_back(new ostrana::data_set_contextualized(set, &context));
        return context.sets.back();
    }

    static ostrana::history_observer& observer() { return ostrana::history_observer::instance(); }

    static void start_recording() { ostrana_testing::start_recording(); }
    static std::vector<ostrana::history_operation> records() { return ostrana_testing::recorded_operations(); }

    ostrana_testing::log_capture capture;
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    ostrana::local_context context{root, pembrix::make_default_logger("engine.test")};
};

using element_types = ::testing::Types<bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                       std::uint32_t, std::int64_t, std::uint64_t, float, double, std::string>;

// The word each element type has in type texts and slot names.
template <typename T>
std::string kind_of()
{
    if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_same_v<T, std::int8_t>) return "int8";
    else if constexpr (std::is_same_v<T, std::uint8_t>) return "uint8";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "int16";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "uint16";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "uint32";
    else if constexpr (std::is_same_v<T, std::int64_t>) return "int64";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "uint64";
    else if constexpr (std::is_same_v<T, float>) return "float32";
    else if constexpr (std::is_same_v<T, double>) return "float64";
    else return "string";
}

// Six values, the second and third at the type's edges.
template <typename T>
std::vector<T> six_values()
{
    if constexpr (std::is_same_v<T, bool>)
        return {true, false, false, true, true, false};
    else if constexpr (std::is_same_v<T, std::string>)
        return {"LASI", "", "R\xc3\xa9", "{x}", "a b", "z"};
    else
        return {T(1), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), T(0), T(42), T(7)};
}

// Values as the plug-in interface passes them: texts as pointers to the vector's texts, booleans
// as bytes, numbers as they are.
template <typename T>
class plain_values
{
public:
    explicit plain_values(const std::vector<T>& values)
    {
        if constexpr (std::is_same_v<T, std::string>)
            for (const auto& value : values)
                texts_.push_back(value.c_str());
        else if constexpr (std::is_same_v<T, bool>)
            bytes_.assign(values.begin(), values.end());
        else
            numbers_ = values;
    }

    const void* data() const { return at(0); }

    // Value i, as a pointer to it.
    const void* at(std::size_t i) const
    {
        if constexpr (std::is_same_v<T, std::string>)
            return texts_.data() + i;
        else if constexpr (std::is_same_v<T, bool>)
            return bytes_.data() + i;
        else
            return numbers_.data() + i;
    }

private:
    std::vector<const char*> texts_;
    std::vector<std::uint8_t> bytes_;
    std::vector<T> numbers_;
};

} // namespace engine_testing
