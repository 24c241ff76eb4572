// Shared by the end-to-end tests: the built plug-in loaded through the host, callables evaluated
// from JSON on the root group of an in-memory store, what the core logger wrote captured, and
// small builders and readers of sets and attributes.
#pragma once

#include <ostrana/callable_builder.h>
#include <ostrana/data_attribute.h>
#include <ostrana/data_store.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>

#include <ostrana_testing/log_capture.h>

#include <pembrix/logger_registry.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace data_modifier_testing {

using nlohmann::json;
using strings = std::vector<std::string>;
using extents_list = std::vector<std::int64_t>;

// The NaN the plug-in writes where no value is known: a quiet NaN with the sign bit set.
inline constexpr std::uint32_t stored_nan_bits = 0xFFC00000u;

inline constexpr const char* split_set = "zandok.data-modifier.split-set";
inline constexpr const char* slice_set = "zandok.data-modifier.slice-set";
inline constexpr const char* set_split = "data-modifier.set-split";

// The value stored at (component c, channel j, sample s) of the sources: exact in float32 and
// different everywhere, so that a value read back tells where it came from.
inline float source_value(std::int64_t c, std::int64_t j, std::int64_t s)
{
    return static_cast<float>(10000 * j + 100 * c + s);
}

// A float32 set [components, channels, samples] filled with source_value.
inline ostrana::data_set make_source(ostrana::data_group group, const std::string& path, std::int64_t components,
                                     std::int64_t channels, std::int64_t samples)
{
    ostrana::data_set set =
        group.create_set(path, ostrana::data_shape{components, channels, samples}, ostrana::dt_float32);
    std::vector<float> values;
    for (std::int64_t c = 0; c < components; ++c)
        for (std::int64_t j = 0; j < channels; ++j)
            for (std::int64_t s = 0; s < samples; ++s)
                values.push_back(source_value(c, j, s));
    const std::uint64_t region[] = {0, 0, 0, static_cast<std::uint64_t>(components),
                                    static_cast<std::uint64_t>(channels), static_cast<std::uint64_t>(samples)};
    EXPECT_TRUE(set.select(region, 6, false).write(values.data()));
    return set;
}

// The values that channels [first, first + length) of a make_source set hold, in row-major order
// of a (components, length, samples) block.
inline std::vector<float> block_values(std::int64_t components, std::int64_t first, std::int64_t length,
                                       std::int64_t samples)
{
    std::vector<float> values;
    for (std::int64_t c = 0; c < components; ++c)
        for (std::int64_t j = first; j < first + length; ++j)
            for (std::int64_t s = 0; s < samples; ++s)
                values.push_back(source_value(c, j, s));
    return values;
}

template <typename Object>
void write_texts(Object object, const std::string& name, const strings& texts)
{
    ostrana::data_attribute attribute =
        object.create_attribute(name, ostrana::data_shape{static_cast<std::int64_t>(texts.size())}, ostrana::dt_string);
    EXPECT_TRUE(attribute.write_values(texts)) << name;
}

template <typename T, typename Object>
void write_scalar(Object object, const std::string& name, const T& value)
{
    ostrana::data_attribute attribute =
        object.create_attribute(name, ostrana::data_shape(), ostrana::data_type_of<T>());
    EXPECT_TRUE(attribute.write(value)) << name;
}

template <typename T, typename Object>
void write_list(Object object, const std::string& name, const std::vector<T>& values)
{
    ostrana::data_attribute attribute = object.create_attribute(
        name, ostrana::data_shape{static_cast<std::int64_t>(values.size())}, ostrana::data_type_of<T>());
    EXPECT_TRUE(attribute.write_values(values)) << name;
}

template <typename T, typename Object>
T read_scalar(const Object& object, const std::string& name)
{
    return object.retrieve_attribute(name).template read<T>();
}

inline std::vector<float> read_all(const ostrana::data_set& set)
{
    std::vector<float> values;
    EXPECT_TRUE(set.read_values(values)) << set.name();
    return values;
}

inline std::vector<std::int64_t> extents(const ostrana::data_set& set)
{
    return set.shape(true).dimensions();
}

class DataModifierPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pembrix::install_default_log_sink(load_log.sink());
        pembrix::set_default_log_level(pembrix::log_level::trace);
        set_ostrana_logger(load_log.stream());
        ASSERT_TRUE(manager.load(&handle, DATA_MODIFIER_PLUGIN));
        for (const std::string& line : load_log.messages())
        {
            EXPECT_NE(line.rfind("warning: ", 0), 0u) << line;
            EXPECT_NE(line.rfind("error: ", 0), 0u) << line;
        }
        set_ostrana_logger(core_log.stream());
    }

    void TearDown() override { pembrix::install_default_log_sink(nullptr); }

    pembrix::status evaluate(const json& configuration)
    {
        return ostrana::callable_builder().evaluate(root, configuration);
    }

    // The run's own messages, without the builder's heading line.
    static strings messages(const pembrix::status& status)
    {
        strings all = status.contextual_messages();
        if (!all.empty() && all.front().rfind("Failure(s) when evaluating callable", 0) == 0)
            all.erase(all.begin());
        return all;
    }

    // Lines that the core logger (where the plug-in's log table writes) wrote at one level.
    strings logged(const std::string& level) const { return core_log.messages_starting_with(level + ": "); }

    ostrana_testing::log_capture load_log{"loading"};
    ostrana_testing::log_capture core_log{"ostrana"};
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    ostrana::data_store store;
    ostrana::data_group root = store.root();
};

} // namespace data_modifier_testing
