// Butterworth designs against scipy.signal.butter for the four band forms, and the properties
// of the design that SciPy does not state: the order rule, sizes, and the per-rate cache.
#include "signal_fixtures.h"

#include <ostrana/signal/butterworth_design.h>
#include <ostrana/signal/design_cache.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>

namespace {

using namespace ostrana::signal;
using signal_testing::bandform_named;
using signal_testing::doubles;
using signal_testing::load_fixture;

// Relative 1e-9, with a floor relative to the largest coefficient: SciPy's band-pass numerators
// hold exact zeros where the polynomial route leaves about 1e-17.
void expect_coefficients(const std::vector<double>& actual, const std::vector<double>& expected,
                         const std::string& what)
{
    // Has to stop the function on a mismatch, since the loop indexes both vectors by the size of
    // the first.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // With a largest coefficient of 1, an expected 0 accepts up to 1e-12. A purely relative
    // tolerance would be 0 there and refuse the 1e-17.
    const double floor = 1e-12 * signal_testing::scale_of(expected);
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9 * std::abs(expected[i]) + floor) << what << " coefficient " << i;
}

filter_parameters low_pass(double cutoff, std::int32_t order)
{
    // A low pass has a single frequency, so its band width is 0.
    return {cutoff, order, 0.0, bandform::low_pass};
}

TEST(ButterworthDesign, TheCorrectionForTwoPasses)
{
    EXPECT_DOUBLE_EQ(two_pass_correction(), load_fixture("butterworth_designs.json")["correction"].get<double>());
    // Two passes square the gain, so a second-order design would fall to 1/2 at its cut-off
    // instead of 1/sqrt(2). Moving the cut-off out by (sqrt(2) - 1)^(-1/4) = 1.2465 restores it.
    // The literal also keeps a wrong fixture value from passing.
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
        // The frequencies are fractions of the Nyquist frequency with the correction already
        // applied, and are passed to the design as they are.
        const std::array<double, 2> frequencies = normalised_frequencies(parameters, entry["rate"].get<double>());
        const std::vector<double> wn = doubles(entry["wn"]);
        EXPECT_NEAR(frequencies[0], wn[0], 1e-15) << what;
        // The reference lists one frequency or two. For one, the second slot must hold the marker
        // exactly, because the design refuses any real second frequency for a low or high pass.
        if (wn.size() == 2)
            EXPECT_NEAR(frequencies[1], wn[1], 1e-15) << what;
        else
            EXPECT_EQ(frequencies[1], no_second_frequency) << what;

        butterworth_design design;
        // The order in the parameters counts both passes; design_order halves it, so order 4
        // designs a filter of order 2.
        ASSERT_TRUE(design_butterworth(design_order(parameters.order), frequencies, parameters.form, design)) << what;
        expect_coefficients(design.b, doubles(entry["b"]), what + ", numerator");
        expect_coefficients(design.a, doubles(entry["a"]), what + ", denominator");
        // Compared exactly: the denominator is normalised to a leading 1, not merely close to it.
        EXPECT_EQ(design.a[0], 1.0) << what;
    }
}

TEST(ButterworthDesign, LowPassHasUnitGainAtZeroFrequency)
{
    butterworth_design design;
    const filter_parameters parameters = low_pass(6.0, 4);
    const std::array<double, 2> frequencies = normalised_frequencies(parameters, 100.0);
    // 6 Hz over a Nyquist frequency of 50 Hz is 0.12, and 0.1496 once corrected.
    EXPECT_NEAR(frequencies[0], 0.12 * 1.246504702770927, 1e-15);
    ASSERT_TRUE(design_butterworth(design_order(4), frequencies, bandform::low_pass, design));
    ASSERT_EQ(design.b.size(), 3u);
    ASSERT_EQ(design.a.size(), 3u);
    // At zero frequency z is 1 and the gain is the sum of b over the sum of a, so equal sums mean
    // a gain of 1.
    EXPECT_NEAR(std::accumulate(design.b.begin(), design.b.end(), 0.0),
                std::accumulate(design.a.begin(), design.a.end(), 0.0), 1e-15);
}

TEST(ButterworthDesign, AnOddOrderDesignsAsTheEvenOrderBelowIt)
{
    // Halving drops the remainder, so 3 and 2 both give 1. The coefficients below must then be
    // identical, not just close.
    EXPECT_EQ(design_order(3), design_order(2));
    const zero_lag_filter three = make_filter(low_pass(6.0, 3), 100.0f);
    const zero_lag_filter two = make_filter(low_pass(6.0, 2), 100.0f);
    ASSERT_EQ(three.stages().size(), two.stages().size());
    for (std::size_t i = 0; i < two.stages().size(); ++i)
    {
        EXPECT_EQ(three.stages()[i].b, two.stages()[i].b);
        EXPECT_EQ(three.stages()[i].a, two.stages()[i].a);
    }
}

TEST(ButterworthDesign, DesignOrderZeroPassesTheSignal)
{
    butterworth_design design;
    // Order 1 halves to 0, which leaves a single 1 above and below: the output is the input. The
    // callable refuses this order before it gets here.
    ASSERT_TRUE(design_butterworth(design_order(1), {0.1, no_second_frequency}, bandform::low_pass, design));
    EXPECT_EQ(design.b, std::vector<double>{1.0});
    EXPECT_EQ(design.a, std::vector<double>{1.0});
}

TEST(ButterworthDesign, BandFormsHaveTwiceTheDesignOrderPlusOneCoefficients)
{
    for (bandform form : {bandform::band_pass, bandform::band_stop})
    {
        butterworth_design design;
        // The step from low pass to band doubles the order: 4 halves to 2, becomes 4 poles, and so
        // 5 coefficients.
        ASSERT_TRUE(design_butterworth(design_order(4), {0.1, 0.2}, form, design));
        EXPECT_EQ(design.b.size(), 5u);
        EXPECT_EQ(design.a.size(), 5u);
    }
}

TEST(ButterworthDesign, RefusesASecondFrequencyForOneFrequencyFormsAndUnknownForms)
{
    // Starts with coefficients in place, so finding both vectors empty shows that a refused design
    // clears what it was given.
    butterworth_design design{{1.0}, {1.0}};
    EXPECT_FALSE(design_butterworth(2, {0.1, 0.2}, bandform::low_pass, design));
    EXPECT_TRUE(design.a.empty() && design.b.empty());
    EXPECT_FALSE(design_butterworth(2, {0.1, 0.2}, bandform::high_pass, design));
    // 4 is outside the four band forms, and no form may be assumed for it.
    EXPECT_FALSE(design_butterworth(2, {0.1, 0.2}, static_cast<bandform>(4), design));
    EXPECT_TRUE(design.a.empty() && design.b.empty());
}

TEST(DesignCache, OneDesignPerFiniteRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> rates{100.0f, 200.0f, 100.0f, nan, std::numeric_limits<float>::infinity()};
    const design_cache cache = build_design_cache(rates, low_pass(10.0, 4));
    // Five rates give two designs: 100 Hz is listed twice, and NaN and infinity get none.
    EXPECT_EQ(cache.size(), 2u);
    ASSERT_NE(cache.find(100.0f), nullptr);
    ASSERT_NE(cache.find(200.0f), nullptr);
    EXPECT_EQ(cache.find(nan), nullptr);
    // A finite rate that was not in the list is not found either: looking up does not design.
    EXPECT_EQ(cache.find(50.0f), nullptr);
    EXPECT_NE(cache.find(100.0f)->stages()[0].b, cache.find(200.0f)->stages()[0].b);
}

// The response of a cascade at z = exp(j w).
std::complex<double> response(const zero_lag_filter& filter, double w)
{
    // The coefficients belong to powers of z^-1, so the sums below start at 1 and multiply by this
    // value at each step.
    const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -w)); // z^-1
    std::complex<double> h(1.0);
    for (const filter_stage& stage : filter.stages())
    {
        std::complex<double> numerator(0.0);
        std::complex<double> denominator(0.0);
        std::complex<double> power(1.0);
        // One index serves both vectors, so a stage must hold as many a as b.
        for (std::size_t k = 0; k < stage.b.size(); ++k, power *= z1)
        {
            numerator += stage.b[k] * power;
            denominator += stage.a[k] * power;
        }
        // Stages run one after the other, so the response of the cascade is the product of theirs.
        h *= numerator / denominator;
    }
    return h;
}

// Every order the callable accepts, at rates from a tenth of the cut-off's band to a thousand
// times it: stable sections, the length of the transfer-function form, and unit gain where the
// band form passes (zero frequency for low pass and band stop, Nyquist for high pass, the band
// centre for band pass).
TEST(ButterworthSections, EveryAcceptedOrderIsStableWithUnitGainInItsPassBand)
{
    const double pi = 3.141592653589793;
    for (std::int32_t order = 2; order <= 64; ++order)
        for (float rate : {50.0f, 100.0f, 1000.0f, 10000.0f})
        {
            const std::int32_t n = design_order(order);
            // Chosen to fit the lowest rate: at 50 Hz the upper edge of 12 Hz is corrected to
            // 14.96 Hz, below the 25 Hz Nyquist frequency.
            const filter_parameters forms[] = {
                {6.0, order, 0.0, bandform::low_pass},
                {6.0, order, 0.0, bandform::high_pass},
                {10.0, order, 4.0, bandform::band_pass},
                {10.0, order, 4.0, bandform::band_stop},
            };
            for (const filter_parameters& parameters : forms)
            {
                const std::string what = "order " + std::to_string(order) + " form " +
                                         std::to_string(static_cast<int>(parameters.form)) + " at " +
                                         std::to_string(rate) + " Hz";
                const zero_lag_filter filter = make_filter(parameters, rate);
                ASSERT_EQ(filter.condition(), filter_condition::usable) << what;
                const bool band = parameters.form == bandform::band_pass || parameters.form == bandform::band_stop;
                // Order 64 gives n = 32: 33 taps in 16 sections, or 65 taps in 32 sections for a
                // band. With n = 3 a low pass takes 2 sections, as the odd real pole needs its
                // own.
                EXPECT_EQ(filter.taps(), static_cast<std::size_t>(band ? 2 * n + 1 : n + 1)) << what;
                EXPECT_EQ(filter.stages().size(), static_cast<std::size_t>(band ? n : (n + 1) / 2)) << what;
                double w = 0.0;
                if (parameters.form == bandform::high_pass)
                    w = pi;
                else if (parameters.form == bandform::band_pass)
                {
                    const std::array<double, 2> edges = normalised_frequencies(parameters, rate);
                    // The gain peaks at the geometric mean of the band edges after the bilinear
                    // transform's tangent warping, not midway between them. The factor 4 cancels
                    // when the mean is mapped back to an angle.
                    const double w0 = 4.0 * std::tan(pi * edges[0] / 2.0);
                    const double w1 = 4.0 * std::tan(pi * edges[1] / 2.0);
                    w = 2.0 * std::atan(std::sqrt(w0 * w1) / 4.0);
                }
                EXPECT_NEAR(std::abs(response(filter, w)), 1.0, 1e-9) << what;
            }
        }
}

TEST(ButterworthSections, ARateNoDesignHoldsAtIsUnstable)
{
    // At 1e30 Hz the poles round onto z = 1: the steady state does not exist.
    EXPECT_EQ(make_filter(low_pass(6.0, 4), 1e30f).condition(), filter_condition::unstable);
    // The same parameters are usable at 100 Hz, so the rate alone is the cause: at 1e30 Hz the
    // normalised cut-off is about 1.5e-29, far below what a double can tell from 1.
    EXPECT_EQ(make_filter(low_pass(6.0, 4), 100.0f).condition(), filter_condition::usable);
}

TEST(ButterworthSections, DesignOrderZeroPassesTheSignal)
{
    butterworth_sections design;
    // Takes the design order itself, already halved. Order 0 still gives one section, so a cascade
    // has something to run.
    ASSERT_TRUE(design_butterworth_sections(0, {0.1, no_second_frequency}, bandform::low_pass, design));
    EXPECT_EQ(design.taps, 1u);
    ASSERT_EQ(design.sections.size(), 1u);
    EXPECT_EQ(design.sections[0].b, (std::array<double, 3>{1.0, 0.0, 0.0}));
    EXPECT_EQ(design.sections[0].a, (std::array<double, 3>{1.0, 0.0, 0.0}));
    // The design filled above is reused, so the empty sections show that a refusal clears them.
    EXPECT_FALSE(design_butterworth_sections(2, {0.1, 0.2}, bandform::low_pass, design));
    EXPECT_TRUE(design.sections.empty());
    EXPECT_FALSE(design_butterworth_sections(2, {0.1, 0.2}, static_cast<bandform>(4), design));
}

} // namespace
