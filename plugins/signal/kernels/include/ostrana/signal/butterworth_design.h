// Digital Butterworth filters: the analog prototype moved to the requested band and made digital
// by the bilinear transform, with the frequencies corrected so that the forward-backward pass
// keeps the cut-off at -3 dB. The transfer-function form loses precision as the order grows (its
// denominator's roots leave the unit circle long before the filter itself is unstable); the
// filters that run are built as cascades of second-order sections from the poles themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrana::signal {

enum class bandform : std::uint32_t
{
    low_pass = 0,
    high_pass = 1,
    band_pass = 2,
    band_stop = 3,
};

// Band pass and band stop take a band of two frequencies; low and high pass take one.
inline bool is_band(bandform form)
{
    return form == bandform::band_pass || form == bandform::band_stop;
}

// The validated properties of a filtering request.
struct filter_parameters
{
    double cutoff_frequency = 0.0; // Hz; the centre of the band for band filters
    std::int32_t order = 0;        // of the forward-backward filter: the design order is half of it
    double band_width = 0.0;       // Hz, band filters only
    bandform form = bandform::low_pass;
};

// Coefficient k multiplies z^-k; a[0] is 1. N + 1 coefficients each for low and high pass,
// 2N + 1 for band pass and band stop (N the design order).
struct butterworth_design
{
    std::vector<double> a;
    std::vector<double> b;
};

// b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2; a first-order section has b2 = a2 = 0.
struct second_order_section
{
    std::array<double, 3> b{};
    std::array<double, 3> a{};
};

// The same filter as butterworth_design, as a cascade of sections: one per pair of conjugate
// poles (a first-order one for the real pole of an odd low or high pass), each with its zeros
// beside its poles and its share of the gain, the poles nearest the unit circle last. The two
// sections that a band form makes of one prototype pole (one near each band edge) follow each
// other, so that what one lifts the other lowers before the next sections run.
struct butterworth_sections
{
    std::vector<second_order_section> sections;
    // The length of the transfer-function form: N + 1 for low and high pass, 2N + 1 for band
    // pass and band stop. The forward-backward filter pads and keeps runs by it.
    std::size_t taps = 1;
};

// Marks the missing second frequency of low and high pass.
inline constexpr double no_second_frequency = -1.0;

// 1 / (2^0.5 - 1)^0.25: two passes of order N are 3 dB down where one pass of the corrected
// frequency would be.
double two_pass_correction();

// The design order of the forward-backward filter's order (truncated half).
std::int32_t design_order(std::int32_t order);

// Frequencies normalised to half the sample rate and corrected for the two passes: the cut-off
// and no_second_frequency for low and high pass, the two band edges for band filters.
std::array<double, 2> normalised_frequencies(const filter_parameters& parameters, double sample_rate);

// False, leaving the design empty, for a bandform out of range or a low or high pass given a
// second frequency. Frequencies are not checked: callers refuse those outside ]0, 1[.
bool design_butterworth(std::int32_t order, const std::array<double, 2>& frequencies, bandform form,
                        butterworth_design& design);

// The same design in second-order sections, with the same refusals. Design order 0 gives one
// section that passes the signal.
bool design_butterworth_sections(std::int32_t order, const std::array<double, 2>& frequencies, bandform form,
                                 butterworth_sections& design);

} // namespace ostrana::signal
