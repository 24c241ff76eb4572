// Reading the SciPy reference values committed beside the generating script
// (fixtures/generate_fixtures.py). NaN is stored as null.
#pragma once

#include <ostrana/signal/butterworth_design.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace signal_testing {

inline nlohmann::json load_fixture(const std::string& name)
{
    const std::string path = std::string(OSTRANA_SOURCE_DIR) + "/plugins/signal/tests/fixtures/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    return nlohmann::json::parse(in, nullptr, false);
}

inline std::vector<double> doubles(const nlohmann::json& values)
{
    std::vector<double> out;
    for (const auto& value : values)
        out.push_back(value.is_null() ? std::numeric_limits<double>::quiet_NaN() : value.get<double>());
    return out;
}

// Inputs are float32 values; NaN as the plain quiet NaN (0x7FC00000).
inline std::vector<float> floats(const nlohmann::json& values)
{
    std::vector<float> out;
    for (double value : doubles(values))
        out.push_back(static_cast<float>(value));
    return out;
}

// The bandform of a "Bandform" property value.
inline ostrana::signal::bandform bandform_named(const std::string& name)
{
    using ostrana::signal::bandform;
    if (name == "ZeroLagHighPass")
        return bandform::high_pass;
    if (name == "ZeroLagBandPass")
        return bandform::band_pass;
    if (name == "ZeroLagBandStop")
        return bandform::band_stop;
    return bandform::low_pass;
}

inline std::uint32_t bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The largest magnitude of the finite values: the scale float32 precision is relative to.
inline double scale_of(const std::vector<double>& values)
{
    double scale = 0.0;
    for (double value : values)
        if (std::isfinite(value))
            scale = std::max(scale, std::abs(value));
    return scale;
}

// Float32 results against double references: a few units in the last place of the signal's
// scale (rounding to float32 alone costs half of one), NaN where the reference has NaN.
inline void expect_float_precision(const std::vector<float>& actual, const std::vector<double>& expected,
                                   const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    const double tolerance = std::ldexp(scale_of(expected), -21);
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i << ": " << actual[i];
        else
            EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
    }
}

// Exact equality with the reference (float32 values stored as doubles), NaN where it has NaN.
inline void expect_same_values(const std::vector<float>& actual, const std::vector<double>& expected,
                               const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i << ": " << actual[i];
        else
            EXPECT_EQ(actual[i], static_cast<float>(expected[i])) << what << " at " << i;
    }
}

// Within ulps units in the last place of the float32 reference, NaN where it has NaN.
inline void expect_within_ulps(const std::vector<float>& actual, const std::vector<double>& expected, int ulps,
                               const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        if (std::isnan(expected[i]))
        {
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i << ": " << actual[i];
            continue;
        }
        const auto reference = static_cast<float>(expected[i]);
        const float ulp = std::nextafter(std::abs(reference), std::numeric_limits<float>::infinity()) -
                          std::abs(reference);
        EXPECT_LE(std::abs(static_cast<double>(actual[i]) - reference), ulps * static_cast<double>(ulp))
            << what << " at " << i << ": " << actual[i] << " instead of " << reference;
    }
}

} // namespace signal_testing
