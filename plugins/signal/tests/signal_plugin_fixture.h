// The built plug-in loaded by path into the real host, and an in-memory store to run its
// callables on, as a host runs them: from a JSON configuration on a group.
#pragma once

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/history_operation.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>

#include <ostrana_testing/history_recording.h>
#include <ostrana_testing/log_capture.h>

#include <pembrix/logger_registry.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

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

    // A float32 set below the trial group, its values row-major, with a "SampleRate" unless none.
    void make_set(const std::string& path, const std::vector<std::int64_t>& shape, const std::vector<float>& values,
                  std::optional<float> sample_rate = 100.0f)
    {
        ostrana::data_set set = trial.create_set(path, ostrana::data_shape(shape), ostrana::data_type::dt_float32);
        ASSERT_TRUE(set) << path;
        ASSERT_TRUE(set.select(set.shape(false), false).write(values.data())) << path;
        if (!sample_rate)
            return;
        ASSERT_TRUE(set.create_attribute("SampleRate", ostrana::data_shape(), ostrana::data_type::dt_float32)
                        .write(*sample_rate))
            << path;
    }

    std::vector<float> values_of(const std::string& path) const
    {
        std::vector<float> values;
        EXPECT_TRUE(trial.retrieve_set(path).read_values(values)) << path;
        return values;
    }

    // The full paths of the sets that runs wrote into, one entry per recorded write.
    static std::vector<std::string> written_sets()
    {
        std::vector<std::string> sets;
        for (const ostrana::history_operation& operation : ostrana_testing::recorded_operations())
            if (operation.name() == "write_set_region")
                sets.push_back(nlohmann::json::parse(operation.options()).value("SetName", std::string()));
        return sets;
    }

    ostrana_testing::log_capture core_log{"ostrana"};
    ostrana_testing::log_capture unit_log{"units"};
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
};

} // namespace signal_testing
