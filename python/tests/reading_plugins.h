// A test of the module's reading and writing of files: the C3D and data modifier plug-ins loaded
// by the paths they are built at, for each test.
#pragma once

#include "embedded_python.h"

#include <ostrana/plugin_manager.h>

#include <gtest/gtest.h>

#include <vector>

class reading_plugins_test : public python_test
{
protected:
    void SetUp() override
    {
        for (const char* path : {QVT_C3D_PLUGIN, QVT_DATA_MODIFIER_PLUGIN})
        {
            handles.emplace_back();
            ASSERT_TRUE(manager.load(&handles.back(), path)) << path;
        }
    }

    ostrana::plugin_manager manager;
    std::vector<ostrana::plugin_handle> handles;
};
