// Butterworth design in second-order sections: the prototype's poles moved to the requested band
// in the analog plane, mapped one by one through the bilinear transform (fs = 2, so s -> z =
// (4 + s) / (4 - s)), paired with their conjugates, and given the zeros the band form puts at
// z = -1, z = 1 or on the unit circle at the band-stop centre, each beside the poles nearest it.
// Each section carries the share of the gain that its own poles and zeros call for, so that no
// product of many small or large factors is ever formed.
#include <ostrana/signal/butterworth_design.h>

#include "butterworth_prototype.h"

#include <algorithm>
#include <cmath>

namespace ostrana::signal {
namespace {

using detail::complex;

complex to_digital(complex s)
{
    return (4.0 + s) / (4.0 - s);
}

// The section of two analog poles (a conjugate pair, or two real poles) over the zeros of
// numerator (coefficients of a monic quadratic in z^-1), scaled by gain / ((4 - s1)(4 - s2)),
// the bilinear transform's gain for them.
second_order_section pair_section(complex s1, complex s2, double gain, const std::array<double, 3>& numerator)
{
    const complex z1 = to_digital(s1);
    const complex z2 = to_digital(s2);
    const double g = (gain / ((4.0 - s1) * (4.0 - s2))).real();
    second_order_section section;
    section.a = {1.0, -(z1 + z2).real(), (z1 * z2).real()};
    for (std::size_t i = 0; i < 3; ++i)
        section.b[i] = g * numerator[i];
    return section;
}

// The section of one real analog pole, with its zero at z = -1 (sign 1) or z = 1 (sign -1).
second_order_section real_section(double s, double gain, double sign)
{
    const double g = gain / (4.0 - s);
    second_order_section section;
    section.a = {1.0, -(4.0 + s) / (4.0 - s), 0.0};
    section.b = {g, sign * g, 0.0};
    return section;
}

// Low pass: s = wo p, zeros at z = -1, gain wo per pole. High pass: s = wo / p, zeros at z = 1,
// gain 4 per pole (the analog zeros at s = 0).
void one_frequency_sections(const std::vector<complex>& poles, double wo, bool low, butterworth_sections& design)
{
    const std::size_t half = poles.size() / 2;
    const std::array<double, 3> numerator = low ? std::array<double, 3>{1.0, 2.0, 1.0}
                                                : std::array<double, 3>{1.0, -2.0, 1.0};
    const double per_pole = low ? wo : 4.0;
    for (std::size_t k = 0; k < half; ++k)
    {
        const complex s = low ? wo * poles[k] : wo / poles[k];
        design.sections.push_back(pair_section(s, std::conj(s), per_pole * per_pole, numerator));
    }
    if (poles.size() % 2 == 1)
    {
        const double s = low ? wo * poles[half].real() : wo / poles[half].real();
        design.sections.push_back(real_section(s, per_pole, low ? 1.0 : -1.0));
    }
}

// Each prototype pole p gives two analog poles s1, s2 = base -+ sqrt(base^2 - wo^2), base = p bw / 2
// for a band pass and (bw / 2) / p for a band stop, whose product is wo^2: s1 near the lower band
// edge, s2 near the upper one. The smaller is taken as wo^2 over the larger, which no
// cancellation blurs when the band is wide.
struct edge_poles
{
    complex lower;
    complex upper;
};

edge_poles split_band_pole(complex base, double wo)
{
    const complex root = std::sqrt(base * base - wo * wo);
    const complex plus = base + root;
    const complex minus = base - root;
    const complex upper = std::abs(plus) >= std::abs(minus) ? plus : minus;
    return {wo * wo / upper, upper};
}

// The poles of p and of its conjugate make two sections, each zero put beside the poles nearest
// it: for a band pass, the zeros at z = 1 (s = 0) go with the lower-edge poles (gain 16) and
// those at z = -1 with the upper-edge poles (gain bw^2); for a band stop, each section has the
// zeros at the centre exp(+-j theta) on the unit circle (gain 16 + wo^2). The two sections of one
// prototype pole follow each other: alone, a lower-edge section lifts one side of the band and
// an upper-edge one the other by a factor of up to (wo / edge)^2, and together they cancel, so no
// intermediate signal of the cascade grows by the product of many such factors (which would
// drown the output in rounding). The real middle pole of an odd order makes one section of its
// two poles, zeros at z = 1 and z = -1 for a band pass.
void band_sections(const std::vector<complex>& poles, double wo, double bw, bool pass, butterworth_sections& design)
{
    const complex centre = to_digital(complex(0.0, wo));
    const std::array<double, 3> notch{1.0, -2.0 * centre.real(), 1.0};
    const double notch_gain = 16.0 + wo * wo;
    const auto base_of = [&](complex p) { return pass ? p * (bw / 2.0) : (bw / 2.0) / p; };
    const std::size_t half = poles.size() / 2;
    if (poles.size() % 2 == 1)
    {
        const edge_poles middle = split_band_pole(complex(base_of(poles[half]).real(), 0.0), wo);
        design.sections.push_back(pass ? pair_section(middle.lower, middle.upper, 4.0 * bw, {1.0, 0.0, -1.0})
                                       : pair_section(middle.lower, middle.upper, notch_gain, notch));
    }
    // The poles furthest from the unit circle first, those nearest it last.
    for (std::size_t k = half; k-- > 0;)
    {
        const edge_poles edges = split_band_pole(base_of(poles[k]), wo);
        if (pass)
        {
            design.sections.push_back(pair_section(edges.lower, std::conj(edges.lower), 16.0, {1.0, -2.0, 1.0}));
            design.sections.push_back(pair_section(edges.upper, std::conj(edges.upper), bw * bw, {1.0, 2.0, 1.0}));
        }
        else
        {
            design.sections.push_back(pair_section(edges.lower, std::conj(edges.lower), notch_gain, notch));
            design.sections.push_back(pair_section(edges.upper, std::conj(edges.upper), notch_gain, notch));
        }
    }
}

// The largest pole magnitude of a section, from its denominator.
double pole_magnitude(const second_order_section& section)
{
    const double a1 = section.a[1];
    const double a2 = section.a[2];
    const double discriminant = a1 * a1 - 4.0 * a2;
    if (discriminant < 0.0)
        return std::sqrt(std::abs(a2));
    const double root = std::sqrt(discriminant);
    return std::max(std::abs(-a1 + root), std::abs(-a1 - root)) / 2.0;
}

} // namespace

bool design_butterworth_sections(std::int32_t order, const std::array<double, 2>& frequencies, bandform form,
                                 butterworth_sections& design)
{
    design = {};
    if (!detail::accepts(frequencies, form))
        return false;
    const bool band = is_band(form);
    const std::size_t n = static_cast<std::size_t>(std::max(order, 0));
    design.taps = band ? 2 * n + 1 : n + 1;
    const std::vector<complex> poles = detail::prototype_poles(order);
    if (poles.empty())
    {
        design.sections.push_back({{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
        return true;
    }
    const auto [wo, bw] = detail::prewarp(frequencies, form);
    if (band)
    {
        band_sections(poles, wo, bw, form == bandform::band_pass, design);
        return true;
    }
    one_frequency_sections(poles, wo, form == bandform::low_pass, design);
    std::stable_sort(design.sections.begin(), design.sections.end(),
                     [](const second_order_section& x, const second_order_section& y) {
                         return pole_magnitude(x) < pole_magnitude(y);
                     });
    return true;
}

} // namespace ostrana::signal
