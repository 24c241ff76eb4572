// What both forms of the Butterworth design start from: the analog prototype's poles and the
// frequencies pre-warped for the bilinear transform.
#pragma once

#include <ostrana/signal/butterworth_design.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace ostrana::signal::detail {

using complex = std::complex<double>;

inline constexpr double pi = 3.141592653589793;

// Poles j exp(j pi (2k - 1) / (2N)), k = 1 .. N, of the analog prototype with cut-off 1 rad/s;
// poles k and N + 1 - k are conjugates, and the middle one of an odd N is -1.
inline std::vector<complex> prototype_poles(std::int32_t order)
{
    std::vector<complex> poles;
    poles.reserve(static_cast<std::size_t>(std::max(order, 0)));
    for (std::int32_t k = 1; k <= order; ++k)
        poles.push_back(complex(0.0, 1.0) * std::exp(complex(0.0, pi * (2.0 * k - 1.0) / (2.0 * order))));
    return poles;
}

// The analog frequencies of the digital ones for a sampling frequency of 2: the centre wo (the
// cut-off for low and high pass, the geometric mean of the band edges of band forms) and the
// band width bw (band forms only).
struct analog_band
{
    double wo = 0.0;
    double bw = 0.0;
};

inline analog_band prewarp(const std::array<double, 2>& frequencies, bandform form)
{
    const double w0 = 4.0 * std::tan(pi * frequencies[0] / 2.0);
    const double w1 = 4.0 * std::tan(pi * frequencies[1] / 2.0);
    return {is_band(form) ? std::sqrt(w1 * w0) : w0, w1 - w0};
}

// Whether a form is one of the four and its second frequency is as the form requires.
inline bool accepts(const std::array<double, 2>& frequencies, bandform form)
{
    if (form == bandform::low_pass || form == bandform::high_pass)
        return frequencies[1] == no_second_frequency;
    return is_band(form);
}

} // namespace ostrana::signal::detail
