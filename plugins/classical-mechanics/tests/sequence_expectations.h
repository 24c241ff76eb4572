// Float32 sample sequences in the tests: constant ones, and comparisons with reference values
// that may hold NaN.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace classical_mechanics_testing {

// n samples of one vector, as the values of a (3, 1, n) set: x run, y run, z run.
inline std::vector<float> constant_vectors(std::int64_t n, const std::array<float, 3>& v)
{
    std::vector<float> out;
    for (const float c : v)
        out.insert(out.end(), static_cast<std::size_t>(n), c);
    return out;
}

// Element by element: NaN where the reference has NaN, within the tolerance elsewhere.
inline void expect_sequence_near(const std::vector<float>& actual, const std::vector<float>& expected,
                                 double tolerance, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i << ": " << actual[i];
        else
            EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
    }
}

// What float32 arithmetic leaves of a finite-difference stencil: a few units in the last place of
// the largest sample, divided by the time step to the order of the derivative.
inline double rounding_allowance(const std::vector<float>& x, float dt, int order)
{
    double largest = 0.0;
    for (const float v : x)
        if (!std::isnan(v))
            largest = std::max(largest, std::fabs(static_cast<double>(v)));
    return 16.0 * std::numeric_limits<float>::epsilon() * largest / std::pow(static_cast<double>(dt), order);
}

} // namespace classical_mechanics_testing
