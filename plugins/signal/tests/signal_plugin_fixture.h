// The built plug-in loaded by path into the real host, and an in-memory store to run its
// callables on, as a host runs them: from a JSON configuration on a group.
#pragma once

#include "signal_fixtures.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/history_operation.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>

#include <ostrana_testing/callable_through.h>
#include <ostrana_testing/group_contents.h>
#include <ostrana_testing/history_recording.h>
#include <ostrana_testing/log_capture.h>

#include <pembrix/logger_registry.h>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace signal_testing {

class SignalPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pembrix::install_default_log_sink(unit_log.sink());
        pembrix::set_default_log_level(pembrix::log_level::trace);
        set_ostrana_logger(core_log.stream());
        ASSERT_TRUE(manager.load(&handle, SIGNAL_PLUGIN));
    }

    void TearDown() override { pembrix::install_default_log_sink(nullptr); }

    pembrix::status evaluate(const nlohmann::json& configuration)
    {
        return ostrana::callable_builder().evaluate(trial, configuration);
    }

    // The callable under test run on the group as the callable builder runs it, but with another
    // engine: one that counts its calls, or one without the newest tables, as an earlier host's.
    pembrix::status evaluate_through(ostrana_engine_call_function engine, const nlohmann::json& configuration,
                                     const ostrana::data_group& group)
    {
        return ostrana_testing::evaluate_through(current_unit, engine, configuration, group, core_log.stream());
    }
    pembrix::status evaluate_through(ostrana_engine_call_function engine, const nlohmann::json& configuration)
    {
        return evaluate_through(engine, configuration, trial);
    }

    // The configuration with its "callable_unit": the identifier given, else the current one of
    // the callable under test.
    nlohmann::json request(nlohmann::json configuration, const char* identifier = nullptr) const
    {
        configuration["callable_unit"] = identifier != nullptr ? identifier : current_unit;
        return configuration;
    }

    // A request of the reducing callable under test on the group "Sources", with destination under
    // key unless the configuration names one.
    nlohmann::json reduction_request(nlohmann::json configuration, const char* key, const char* destination) const
    {
        configuration["SourceGroup"] = "Sources";
        if (!configuration.contains(key))
            configuration[key] = destination;
        return request(configuration);
    }

    // Runs each case of a fixture on a group of its own ("Case<i>" below the trial group), with the
    // case's own "callable_unit" or else the current and the legacy identifier in turn.
    // prepare(group, entry) makes what the case needs; check(path, item, name) then looks at each
    // item of the case's list named checked ("sets" by default), path being the item's "path"
    // from the trial group.
    template <typename Prepare, typename Check>
    void run_fixture_cases(const nlohmann::json& cases, Prepare&& prepare, Check&& check, const char* checked = "sets")
    {
        ASSERT_FALSE(cases.empty());
        int index = 0;
        for (const auto& entry : cases)
        {
            const std::string name = entry["name"].get<std::string>();
            const std::string group = "Case" + std::to_string(index);
            const char* identifier = index % 2 == 0 ? current_unit : legacy_unit;
            ++index;
            ostrana::data_group case_group = trial.create_group(group);
            prepare(case_group, entry);
            const nlohmann::json& configuration = entry["configuration"];
            const nlohmann::json configured =
                configuration.contains("callable_unit") ? configuration : request(configuration, identifier);
            const pembrix::status status = ostrana::callable_builder().evaluate(case_group, configured);
            ASSERT_TRUE(status) << name << ": " << status.message("\n - ");
            for (const auto& item : entry[checked])
                check(group + "/" + item["path"].get<std::string>(), item, name);
        }
    }

    // Makes each set of a fixture entry in the group, with the entry's "rate" (null for NaN)
    // unless without_rate.
    static void make_fixture_sets(ostrana::data_group& group, const nlohmann::json& entry, bool without_rate = false)
    {
        for (const auto& set : entry["sets"])
        {
            std::optional<float> rate;
            if (!without_rate)
                rate = set["rate"].is_null() ? std::numeric_limits<float>::quiet_NaN() : set["rate"].get<float>();
            make_set_in(group, set["path"].get<std::string>(), set["shape"].get<std::vector<std::int64_t>>(),
                        floats(set["input"]), rate);
        }
    }

    // Makes each of a fixture entry's "sources" as "Sources/<name>" in the group, without a rate.
    static void make_fixture_sources(ostrana::data_group& group, const nlohmann::json& entry)
    {
        for (const auto& source : entry["sources"])
            make_set_in(group, "Sources/" + source["name"].get<std::string>(),
                        source["shape"].get<std::vector<std::int64_t>>(), floats(source["input"]), std::nullopt);
    }

    // A float32 set below the group (the trial group unless another), its values row-major, with a
    // "SampleRate" unless none.
    void make_set(const std::string& path, const std::vector<std::int64_t>& shape, const std::vector<float>& values,
                  std::optional<float> sample_rate = 100.0f)
    {
        make_set_in(trial, path, shape, values, sample_rate);
    }

    static void make_set_in(ostrana::data_group& group, const std::string& path, const std::vector<std::int64_t>& shape,
                            const std::vector<float>& values, std::optional<float> sample_rate = 100.0f)
    {
        ostrana::data_set set = group.create_set(path, ostrana::data_shape(shape), ostrana::data_type::dt_float32);
        ASSERT_TRUE(set) << path;
        if (!values.empty())
        {
            ASSERT_TRUE(set.select(set.shape(false), false).write(values.data())) << path;
        }
        if (!sample_rate)
            return;
        set_float_attribute(set, "SampleRate", *sample_rate);
    }

    // A set of T below the trial group, its values row-major, with a "SampleRate" unless none.
    template <typename T>
    void make_typed_set(const std::string& path, const std::vector<std::int64_t>& shape, const std::vector<T>& values,
                        std::optional<float> sample_rate = 100.0f)
    {
        ostrana::data_set set = trial.create_set(path, ostrana::data_shape(shape), ostrana::data_type_of<T>());
        ASSERT_TRUE(set) << path;
        ASSERT_TRUE(set.select(set.shape(false), false).write_values(values)) << path;
        if (sample_rate)
            set_float_attribute(set, "SampleRate", *sample_rate);
    }

    // A set of one region reference into the set at source_path (offsets then counts), with a
    // "SampleRate" unless none, as the data modifier's slice-set makes them.
    void make_slice(const std::string& path, const std::string& source_path, const std::vector<std::uint64_t>& region,
                    std::optional<float> sample_rate = 100.0f)
    {
        const ostrana::data_selection block =
            trial.retrieve_set(source_path).select(region.data(), region.size(), true);
        ostrana::data_set set = trial.create_set(path, block);
        ASSERT_TRUE(set) << path;
        if (sample_rate)
            set_float_attribute(set, "SampleRate", *sample_rate);
    }

    template <typename T>
    std::vector<T> typed_values_of(const std::string& path) const
    {
        std::vector<T> values;
        EXPECT_TRUE(trial.retrieve_set(path).read_values(values)) << path;
        return values;
    }

    template <typename Object>
    static void set_float_attribute(Object object, const std::string& name, float value)
    {
        ASSERT_TRUE(object.create_attribute(name, ostrana::data_shape(), ostrana::data_type::dt_float32).write(value))
            << name;
    }

    template <typename Object>
    static void set_text_attribute(Object object, const std::string& name, const std::string& value)
    {
        ASSERT_TRUE(object.create_attribute(name, ostrana::data_shape(), ostrana::data_type::dt_string)
                        .write(value.c_str()))
            << name;
    }

    std::vector<float> values_of(const std::string& path) const
    {
        std::vector<float> values;
        EXPECT_TRUE(trial.retrieve_set(path).read_values(values)) << path;
        return values;
    }

    std::vector<std::int64_t> shape_of(const std::string& path) const
    {
        return trial.retrieve_set(path).shape(false).dimensions();
    }

    // A scalar attribute of a set or group below the trial group, read as T.
    template <typename T>
    T attribute_of(const std::string& path, const std::string& name) const
    {
        const ostrana::data_attribute attribute = trial.exists_set(path)
                                                      ? trial.retrieve_set(path).retrieve_attribute(name)
                                                      : trial.retrieve_group(path).retrieve_attribute(name);
        EXPECT_TRUE(attribute) << path << " " << name;
        return attribute ? attribute.read<T>() : T{};
    }

    // What a set holds, to compare before and after a run: its type, extents, the bytes of its
    // values in its own type (of the values it refers to, for a set of references) and its
    // attributes.
    struct stored_set
    {
        std::string path;
        ostrana::data_type type = ostrana::dt_invalid;
        std::vector<std::int64_t> extents;
        std::vector<std::byte> bytes;
        std::vector<std::string> attributes;
        bool operator==(const stored_set&) const = default;
    };

    // Every set below the trial group, depth first, without formatting the values: a set of ten
    // million values is compared by its bytes.
    std::vector<stored_set> stored_sets(const ostrana::data_group& group, const std::string& path = "") const
    {
        std::vector<stored_set> sets;
        for (const std::string& name : group.list_set_children_name())
        {
            const ostrana::data_set set = group.retrieve_set(name);
            stored_set stored{path + "/" + name, set.type(), set.shape(false).dimensions(), {}, {}};
            const auto read = [&]<typename T>(T) {
                std::vector<T> values;
                EXPECT_TRUE(set.read_values(values)) << stored.path;
                const auto* first = reinterpret_cast<const std::byte*>(values.data());
                stored.bytes.assign(first, first + values.size() * sizeof(T));
            };
            switch (static_cast<int>(set.type()) % 100)
            {
            case ostrana::dt_int8: read(std::int8_t{}); break;
            case ostrana::dt_uint8: read(std::uint8_t{}); break;
            case ostrana::dt_int16: read(std::int16_t{}); break;
            case ostrana::dt_uint16: read(std::uint16_t{}); break;
            case ostrana::dt_int32: read(std::int32_t{}); break;
            case ostrana::dt_uint32: read(std::uint32_t{}); break;
            case ostrana::dt_int64: read(std::int64_t{}); break;
            case ostrana::dt_uint64: read(std::uint64_t{}); break;
            case ostrana::dt_float32: read(float{}); break;
            case ostrana::dt_float64: read(double{}); break;
            default: ADD_FAILURE() << stored.path << ": no numeric set";
            }
            ostrana_testing::detail::append_attributes(stored.attributes, set, stored.path);
            sets.push_back(std::move(stored));
        }
        for (const std::string& name : group.list_group_children_name())
        {
            const std::vector<stored_set> below = stored_sets(group.retrieve_group(name), path + "/" + name);
            sets.insert(sets.end(), below.begin(), below.end());
        }
        return sets;
    }
    std::vector<stored_set> stored_sets() const { return stored_sets(trial); }

    // The full paths of the objects that runs changed with the operation, one entry per record.
    static std::vector<std::string> recorded_sets(const std::string& operation_name)
    {
        std::vector<std::string> sets;
        for (const ostrana::history_operation& operation : ostrana_testing::recorded_operations())
            if (operation.name() == operation_name)
                sets.push_back(nlohmann::json::parse(operation.options()).value("SetName", std::string()));
        return sets;
    }

    // The full paths of the sets that runs wrote into, one entry per recorded write.
    static std::vector<std::string> written_sets() { return recorded_sets("write_set_region"); }

    // The messages of a failed run, without the host's first line.
    static std::vector<std::string> run_messages(const pembrix::status& status)
    {
        std::vector<std::string> messages = status.contextual_messages();
        if (!messages.empty())
            messages.erase(messages.begin());
        return messages;
    }

    // Runs the callable under test and expects it to fail with exactly this message.
    void expect_refused(const nlohmann::json& configuration, const std::string& message)
    {
        const pembrix::status status = evaluate(request(configuration));
        EXPECT_EQ(status.value(), 32) << configuration.dump();
        EXPECT_THAT(run_messages(status), testing::ElementsAre(message)) << configuration.dump();
    }

    // Set by each callable's tests.
    const char* current_unit = "";
    const char* legacy_unit = "";

    ostrana_testing::log_capture core_log{"ostrana"};
    ostrana_testing::log_capture unit_log{"units"};
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
};

} // namespace signal_testing
