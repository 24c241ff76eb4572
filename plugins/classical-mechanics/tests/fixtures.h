// Reading the committed NumPy fixtures of the plug-in's tests (written by
// fixtures/generate_fixtures.py).
#pragma once

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace classical_mechanics_testing {

inline nlohmann::json load_fixture(const std::string& name)
{
    const std::string path = std::string(OSTRANA_SOURCE_DIR) + "/plugins/classical-mechanics/tests/fixtures/" + name;
    std::ifstream in(path);
    if (!in)
    {
        ADD_FAILURE() << "missing fixture " << path;
        return {};
    }
    return nlohmann::json::parse(in);
}

// Values as float32, flattening rows of a matrix one after the other (component-major for the
// wrench rows).
inline std::vector<float> floats(const nlohmann::json& values)
{
    std::vector<float> out;
    if (values.is_array() && !values.empty() && values[0].is_array())
    {
        for (const auto& row : values)
            for (const auto& v : row)
                out.push_back(v.get<float>());
        return out;
    }
    for (const auto& v : values)
        out.push_back(v.get<float>());
    return out;
}

// As floats, with null (how the fixtures write NaN) read as NaN.
inline std::vector<float> floats_with_gaps(const nlohmann::json& values)
{
    std::vector<float> out;
    const auto add = [&out](const nlohmann::json& v) {
        out.push_back(v.is_null() ? std::nanf("") : v.get<float>());
    };
    for (const auto& item : values)
    {
        if (item.is_array())
            for (const auto& v : item)
                add(v);
        else
            add(item);
    }
    return out;
}

// Expects two wrench sequences of n samples (component-major) to agree: forces relative to their
// size, moments and positions with the absolute tolerances float32 arithmetic leaves them.
inline void expect_wrench_near(const std::vector<float>& actual, const std::vector<float>& expected, std::int64_t n,
                               const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    const double tolerance[3] = {1e-4, 2e-3, 1e-5}; // force (N), moment (N m), position (m), beside 1e-5 relative
    for (std::int64_t k = 0; k < 9; ++k)
        for (std::int64_t i = 0; i < n; ++i)
        {
            const double e = expected[k * n + i];
            const double a = actual[k * n + i];
            EXPECT_NEAR(a, e, tolerance[k / 3] + 1e-5 * std::fabs(e)) << what << ": component " << k << ", sample " << i;
        }
}

} // namespace classical_mechanics_testing
