// Finite differences run by run: where runs lie, the stencils at run ends and inside, the two
// second-derivative methods, and the NumPy references.
#include "fixtures.h"
#include "sequence_expectations.h"

#include <ostrana/classical_mechanics/finite_differences.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using cm::finite_difference_method;
using cm::sample_run;
using classical_mechanics_testing::floats;
using classical_mechanics_testing::floats_with_gaps;
using classical_mechanics_testing::load_fixture;
using classical_mechanics_testing::rounding_allowance;
using runs = std::vector<sample_run>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Integer division: 21 values in 3 components make 7 samples, and an empty sequence has 0. The
// size has to be a multiple of components, or the remainder is dropped silently.
std::int64_t samples_of(const std::vector<float>& sequence, std::int64_t components)
{
    return static_cast<std::int64_t>(sequence.size()) / components;
}

std::vector<float> first(const std::vector<float>& x, std::int64_t components, float dt)
{
    // Filled with -1 so that an element the kernel leaves unwritten cannot pass for a NaN or a 0
    // that a test expects.
    std::vector<float> out(x.size(), -1.0f);
    cm::first_derivative(out.data(), x.data(), components, samples_of(x, components), dt);
    return out;
}

std::vector<float> second(finite_difference_method method, const std::vector<float>& x, std::int64_t components,
                          float dt)
{
    // Either method is handed the first derivative of the same samples with the same dt, so an
    // error in first() can also show up in a second-derivative check.
    const std::vector<float> v = first(x, components, dt);
    std::vector<float> out(x.size(), -1.0f);
    cm::second_derivative_by(method, out.data(), x.data(), v.data(), components, samples_of(x, components), dt);
    return out;
}

// Three components with the same values.
std::vector<float> repeated(const std::vector<float>& component)
{
    std::vector<float> out;
    // Whole components follow one another, so sample i of component c sits at c * n + i: {1, 4, 9}
    // becomes {1, 4, 9, 1, 4, 9, 1, 4, 9}.
    for (int c = 0; c < 3; ++c)
        out.insert(out.end(), component.begin(), component.end());
    return out;
}

std::vector<float> component(const std::vector<float>& sequence, std::int64_t components, std::int64_t c)
{
    const std::int64_t n = samples_of(sequence, components);
    // With 21 values in 3 components, c = 1 takes elements 7 to 13. A c outside 0 to components -
    // 1 would reach past the sequence.
    return {sequence.begin() + c * n, sequence.begin() + (c + 1) * n};
}

void expect_values(const std::vector<float>& actual, const std::vector<float>& expected, const char* what,
                   double tolerance = 1e-5)
{
    classical_mechanics_testing::expect_sequence_near(actual, expected, tolerance, what);
}

TEST(ValidRuns, AreTheStretchesWithoutNaNThatAreLongEnough)
{
    // The stretches start at 1, 6 and 9 with lengths 3, 2 and 4. The infinities count as numbers,
    // and the last stretch is closed by the end of the data instead of a NaN.
    const std::vector<float> values {nan, 1, 2, 3, nan, nan, 4, 5, nan, inf, -inf, 6, 7};
    EXPECT_EQ(cm::find_valid_runs(values, 3), (runs {{1, 3}, {9, 4}}));
    // The minimum length is inclusive: 1 lets the pair at 6 in, 3 still keeps the run of exactly
    // three samples, and 4 drops it.
    EXPECT_EQ(cm::find_valid_runs(values, 1), (runs {{1, 3}, {6, 2}, {9, 4}}));
    EXPECT_EQ(cm::find_valid_runs(values, 4), (runs {{9, 4}}));
    EXPECT_EQ(cm::find_valid_runs({}, 3), runs {});
    EXPECT_EQ(cm::find_valid_runs(std::vector<float>(5, nan), 1), runs {});
    // More runs than the first room the list has.
    std::vector<float> many;
    for (int i = 0; i < 25; ++i)
        many.insert(many.end(), {1, 2, 3, nan});
    EXPECT_EQ(cm::find_valid_runs(many, 3).size(), 25u);
    // Each block has four values, so the 25th run starts at 24 * 4 = 96.
    EXPECT_EQ(cm::find_valid_runs(many, 3).back(), (sample_run {96, 3}));
}

TEST(FiniteDifferences, AreExactOnASquareAtRunEndsAndInside)
{
    std::vector<float> squares;
    for (int n = 0; n < 10; ++n)
        squares.push_back(static_cast<float>(n * n));
    const std::vector<float> x = repeated(squares);
    std::vector<float> slope;
    for (int n = 0; n < 10; ++n)
        slope.push_back(2.0f * n);
    // The ends tell the stencils apart: at n = 0 a two-point difference would give 1 and at n = 9
    // it would give 17, whereas the slopes are 0 and 18. Small whole numbers are exact in float,
    // hence the zero tolerance.
    expect_values(first(x, 3, 1.0f), repeated(slope), "first", 0.0);
    expect_values(second(finite_difference_method::direct, x, 3, 1.0f), std::vector<float>(30, 2.0f), "direct", 0.0);
    expect_values(second(finite_difference_method::cascade, x, 3, 1.0f), std::vector<float>(30, 2.0f), "cascade", 0.0);
}

TEST(FiniteDifferences, OnlyComponentOneCutsRuns)
{
    const std::vector<float> x = repeated({1, 2, nan, 4, 5, 6, 7});
    const std::vector<float> v = first(x, 3, 1.0f);
    const std::vector<float> a = second(finite_difference_method::direct, x, 3, 1.0f);
    // The gap at sample 2 leaves runs of two and four samples. The first is too short and stays
    // NaN even where x is a number; the second is just long enough for the direct stencil too.
    expect_values(component(v, 3, 1), {nan, nan, nan, 1, 1, 1, 1}, "first", 0.0);
    expect_values(component(a, 3, 1), {nan, nan, nan, 0, 0, 0, 0}, "direct", 0.0);

    // A gap of component 0 inside a run poisons its neighbours by arithmetic only.
    std::vector<float> line(30);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = 3.0f * static_cast<float>(i);
    std::vector<float> gapped = repeated(line);
    gapped[5] = nan;
    const std::vector<float> w = first(gapped, 3, 1.0f);
    for (std::int64_t k = 0; k < 10; ++k)
    {
        // Samples 4 and 6 have the gap as a neighbour, and sample 5 reads it through its own
        // centre term, since 0 x NaN is NaN. Component 0 does not split the run, so samples
        // further away keep their values.
        EXPECT_EQ(std::isnan(w[static_cast<std::size_t>(k)]), k >= 4 && k <= 6) << k;
        EXPECT_EQ(w[static_cast<std::size_t>(10 + k)], 3.0f) << k;
        EXPECT_EQ(w[static_cast<std::size_t>(20 + k)], 3.0f) << k;
    }
}

TEST(FiniteDifferences, RunsTooShortStayNaN)
{
    // No samples at all, one run of two, and runs of two, two and one: none reaches the three
    // samples a first derivative needs.
    for (const auto& x : {std::vector<float> {}, repeated({1, 2}), repeated({1, 2, nan, 4, 5, nan, 7})})
    {
        const std::vector<float> all_nan(x.size(), nan);
        expect_values(first(x, 3, 0.01f), all_nan, "first");
        expect_values(second(finite_difference_method::direct, x, 3, 0.01f), all_nan, "direct");
        expect_values(second(finite_difference_method::cascade, x, 3, 0.01f), all_nan, "cascade");
    }
    // Three samples: the first derivative and the cascade are defined, the direct stencil is not.
    const std::vector<float> three = repeated({1, 4, 9});
    // The centre is (9 - 1) / 2 = 4; the ends are (-3 + 16 - 9) / 2 = 2 and (1 - 16 + 27) / 2 = 6.
    // Differentiating {2, 4, 6} again gives the cascade's 2.
    expect_values(first(three, 3, 1.0f), repeated({2, 4, 6}), "first of three", 0.0);
    expect_values(second(finite_difference_method::cascade, three, 3, 1.0f), std::vector<float>(9, 2.0f), "cascade of three", 0.0);
    expect_values(second(finite_difference_method::direct, three, 3, 1.0f), std::vector<float>(9, nan), "direct of three");
}

TEST(FiniteDifferences, MissingSamplesAreTheQuietNaNOfTheStore)
{
    const std::vector<float> x = repeated({1, 2, nan, 4, 5, 6, 7});
    // Compared by bits because NaN is unequal to itself and std::isnan would accept any payload or
    // sign. Element 0 lies in a run that is too short, element 2 is the gap itself.
    for (const float value : {first(x, 3, 1.0f)[0], second(finite_difference_method::direct, x, 3, 1.0f)[2]})
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0x7FC00000u);
}

TEST(FiniteDifferences, AnInfiniteSampleIsValidButGivesNaNBesideIt)
{
    const std::vector<float> x = repeated({0, 1, 2, inf, 4, 5, 6});
    const std::vector<float> v = component(first(x, 3, 1.0f), 3, 1);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 1.0f);
    // std::isinf takes either sign: sample 2 is (inf - 1) / 2, sample 4 is (5 - inf) / 2 and so
    // negative.
    EXPECT_TRUE(std::isinf(v[2]));
    EXPECT_TRUE(std::isnan(v[3])); // the weightless centre term: 0 x inf
    EXPECT_TRUE(std::isinf(v[4]));
    EXPECT_EQ(v[5], 1.0f);
}

TEST(FiniteDifferences, ANaNTimeStepGivesNaNEverywhere)
{
    // Five samples without a gap are enough for both derivatives, so the NaN can come from dt
    // alone.
    const std::vector<float> x = repeated({1, 2, 3, 4, 5});
    for (const float value : first(x, 3, nan))
        EXPECT_TRUE(std::isnan(value));
    for (const float value : second(finite_difference_method::direct, x, 3, nan))
        EXPECT_TRUE(std::isnan(value));
}

TEST(FiniteDifferences, TheDirectSecondDerivativeIsExactOnACubic)
{
    const nlohmann::json fixture = load_fixture("finite_differences.json")["cubic"];
    const float dt = fixture["dt"];
    // A cubic is the harder case at run ends: for n^3 at n = 0 a three-point difference gives 0 -
    // 2 + 8 = 6, but the second derivative there is 0.
    expect_values(second(finite_difference_method::direct, floats(fixture["x"]), 3, dt), floats(fixture["second"]),
                  "direct on a cubic", 0.0);
}

TEST(FiniteDifferences, AgreeWithNumPyRunByRun)
{
    const nlohmann::json fixture = load_fixture("finite_differences.json");
    const float dt = fixture["dt"];
    const std::vector<float> x = floats_with_gaps(fixture["x"]);
    // The last argument is the order of the derivative: dividing by dt magnifies rounding, and a
    // second derivative does so twice.
    expect_values(first(x, 3, dt), floats_with_gaps(fixture["first"]), "first", rounding_allowance(x, dt, 1));
    expect_values(second(finite_difference_method::cascade, x, 3, dt), floats_with_gaps(fixture["cascade"]),
                  "cascade", rounding_allowance(x, dt, 2));
    expect_values(second(finite_difference_method::direct, x, 3, dt), floats_with_gaps(fixture["direct"]), "direct",
                  rounding_allowance(x, dt, 2));
}

} // namespace
