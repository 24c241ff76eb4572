// Settings of organisation "Org" and application "App" under a temporary data folder, with the
// framework's log captured: the fixture of the settings tests.
#pragma once

#include <pembrix/application_core.h>
#include <pembrix/logger_registry.h>

#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct settings_fixture : ::testing::Test
{
    settings_fixture()
    {
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        app.set_organization_name("Org");
        app.set_application_name("App");
        set_pembrix_logger(capture.stream());
    }

    void store(const std::string& text) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream(file, std::ios::binary) << text;
    }

    std::string stored() const { return content_of(file); }

    // What a file holds; "" when there is none.
    static std::string content_of(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The warning of a sync that kept a file it could not read under the name aside.
    static std::string kept_line(const std::filesystem::path& aside)
    {
        return "warning: The settings file could not be read: it is kept as \"" + aside.string() +
               "\", and the new one holds only the values this process set.";
    }

    ostrana_testing::temp_dir dir;
    ostrana_testing::log_capture capture;
    pembrix::application_core app{0, nullptr};
    std::filesystem::path folder = dir / "data" / "Org" / "App";
    std::filesystem::path file = folder / "user.config";
};
