// Butterworth designs against scipy.signal.butter for the four band forms, and the properties
// of the design that SciPy does not state: the order rule, sizes, and the per-rate cache.
#include "signal_fixtures.h"

#include <ostrana/signal/butterworth_design.h>
#include <ostrana/signal/design_cache.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using namespace ostrana::signal;
using signal_testing::doubles;
using signal_testing::load_fixture;

bandform bandform_named(const std::string& name)
{
    if (name == "ZeroLagHighPass")
        return bandform::high_pass;
    if (name == "ZeroLagBandPass")
        return bandform::band_pass;
    if (name == "ZeroLagBandStop")
        return bandform::band_stop;
    return bandform::low_pass;
}

// Relative 1e-9, with a floor relative to the largest coefficient: SciPy's band-pass numerators
// hold exact zeros where the polynomial route leaves about 1e-17.
void expect_coefficients(const std::vector<double>& actual, const std::vector<double>& expected,
                         const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    const double floor = 1e-12 * signal_testing::scale_of(expected);
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9 * std::abs(expected[i]) + floor) << what << " coefficient " << i;
}

filter_parameters low_pass(double cutoff, std::int32_t order)
{
    return {cutoff, order, 0.0, bandform::low_pass};
}

TEST(ButterworthDesign, TheCorrectionForTwoPasses)
{
    EXPECT_DOUBLE_EQ(two_pass_correction(), load_fixture("butterworth_designs.json")["correction"].get<double>());
    EXPECT_NEAR(two_pass_correction(), 1.246504702770927, 1e-15);
}

TEST(ButterworthDesign, CoefficientsEqualSciPysForEveryBandForm)
{
    const nlohmann::json fixture = load_fixture("butterworth_designs.json");
    ASSERT_FALSE(fixture["cases"].empty());
    for (const auto& entry : fixture["cases"])
    {
        const filter_parameters parameters{entry["cutoff"].get<double>(), entry["order"].get<std::int32_t>(),
                                           entry["band_width"].get<double>(),
                                           bandform_named(entry["bandform"].get<std::string>())};
        const std::string what = entry["bandform"].get<std::string>() + " order " + std::to_string(parameters.order) +
                                 " at " + std::to_string(entry["rate"].get<double>()) + " Hz";
        const std::array<double, 2> frequencies = normalised_frequencies(parameters, entry["rate"].get<double>());
        const std::vector<double> wn = doubles(entry["wn"]);
        EXPECT_NEAR(frequencies[0], wn[0], 1e-15) << what;
        if (wn.size() == 2)
            EXPECT_NEAR(frequencies[1], wn[1], 1e-15) << what;
        else
            EXPECT_EQ(frequencies[1], no_second_frequency) << what;

        butterworth_design design;
        ASSERT_TRUE(design_butterworth(design_order(parameters.order), frequencies, parameters.form, design)) << what;
        expect_coefficients(design.b, doubles(entry["b"]), what + ", numerator");
        expect_coefficients(design.a, doubles(entry["a"]), what + ", denominator");
        EXPECT_EQ(design.a[0], 1.0) << what;
    }
}

TEST(ButterworthDesign, LowPassHasUnitGainAtZeroFrequency)
{
    butterworth_design design;
    const filter_parameters parameters = low_pass(6.0, 4);
    const std::array<double, 2> frequencies = normalised_frequencies(parameters, 100.0);
    EXPECT_NEAR(frequencies[0], 0.12 * 1.246504702770927, 1e-15);
    ASSERT_TRUE(design_butterworth(design_order(4), frequencies, bandform::low_pass, design));
    ASSERT_EQ(design.b.size(), 3u);
    ASSERT_EQ(design.a.size(), 3u);
    EXPECT_NEAR(std::accumulate(design.b.begin(), design.b.end(), 0.0),
                std::accumulate(design.a.begin(), design.a.end(), 0.0), 1e-15);
}

TEST(ButterworthDesign, AnOddOrderDesignsAsTheEvenOrderBelowIt)
{
    EXPECT_EQ(design_order(3), design_order(2));
    const auto three = make_filter(low_pass(6.0, 3), 100.0f).design();
    const auto two = make_filter(low_pass(6.0, 2), 100.0f).design();
    EXPECT_EQ(three.b, two.b);
    EXPECT_EQ(three.a, two.a);
}

TEST(ButterworthDesign, DesignOrderZeroPassesTheSignal)
{
    butterworth_design design;
    ASSERT_TRUE(design_butterworth(design_order(1), {0.1, no_second_frequency}, bandform::low_pass, design));
    EXPECT_EQ(design.b, std::vector<double>{1.0});
    EXPECT_EQ(design.a, std::vector<double>{1.0});
}

TEST(ButterworthDesign, BandFormsHaveTwiceTheDesignOrderPlusOneCoefficients)
{
    for (bandform form : {bandform::band_pass, bandform::band_stop})
    {
        butterworth_design design;
        ASSERT_TRUE(design_butterworth(design_order(4), {0.1, 0.2}, form, design));
        EXPECT_EQ(design.b.size(), 5u);
        EXPECT_EQ(design.a.size(), 5u);
    }
}

TEST(ButterworthDesign, RefusesASecondFrequencyForOneFrequencyFormsAndUnknownForms)
{
    butterworth_design design{{1.0}, {1.0}};
    EXPECT_FALSE(design_butterworth(2, {0.1, 0.2}, bandform::low_pass, design));
    EXPECT_TRUE(design.a.empty() && design.b.empty());
    EXPECT_FALSE(design_butterworth(2, {0.1, 0.2}, bandform::high_pass, design));
    EXPECT_FALSE(design_butterworth(2, {0.1, 0.2}, static_cast<bandform>(4), design));
    EXPECT_TRUE(design.a.empty() && design.b.empty());
}

TEST(DesignCache, OneDesignPerFiniteRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> rates{100.0f, 200.0f, 100.0f, nan, std::numeric_limits<float>::infinity()};
    const design_cache cache = build_design_cache(rates, low_pass(10.0, 4));
    EXPECT_EQ(cache.size(), 2u);
    ASSERT_NE(cache.find(100.0f), nullptr);
    ASSERT_NE(cache.find(200.0f), nullptr);
    EXPECT_EQ(cache.find(nan), nullptr);
    EXPECT_EQ(cache.find(50.0f), nullptr);
    EXPECT_NE(cache.find(100.0f)->design().b, cache.find(200.0f)->design().b);
}

} // namespace
