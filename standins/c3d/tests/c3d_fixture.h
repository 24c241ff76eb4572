// The fixture of the tests that run the plug-in through the host: log lines captured (the
// handlers' and callables' streams go to the default sink), the plug-in loaded, a store in memory.
#pragma once

#include "c3d_test_support.h"

#include <ostrana/logger.h>

#include <ostrana_testing/log_capture.h>

#include <pembrix/logger_registry.h>

#include <gtest/gtest.h>

namespace c3d_testing {

class plugin_fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pembrix::install_default_log_sink(streams_log.sink());
        pembrix::set_default_log_level(pembrix::log_level::trace);
        set_ostrana_logger(core_log.stream());
        ASSERT_TRUE(manager.load(&handle, C3D_PLUGIN));
    }

    void TearDown() override { pembrix::install_default_log_sink(nullptr); }

    template <typename T>
    static std::vector<T> values(const ostrana::data_attribute& a)
    {
        std::vector<T> out;
        a.read_values(out);
        return out;
    }

    static std::vector<float> values(const ostrana::data_set& s)
    {
        std::vector<float> out;
        s.read_values(out);
        return out;
    }

    ostrana_testing::log_capture streams_log{"streams"};
    ostrana_testing::log_capture core_log{"ostrana"};
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    ostrana::data_store store;
};

} // namespace c3d_testing
