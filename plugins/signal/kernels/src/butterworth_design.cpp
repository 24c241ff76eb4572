// Butterworth design on polynomials: prototype poles, polynomial from roots, the classic analog
// band transformations on the coefficient vectors (highest power first), then the bilinear
// transform for a normalised sampling frequency of 2.
#include <ostrana/signal/butterworth_design.h>

#include "butterworth_prototype.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

namespace ostrana::signal {
namespace {

using detail::complex;
using detail::prototype_poles;
using polynomial = std::vector<complex>;

// Exact for the small arguments of these designs: every partial product is an integer below 2^53.
double binomial(std::ptrdiff_t n, std::ptrdiff_t k)
{
    if (n < 0 || k < 0 || k > n)
        return 0.0;
    double result = 1.0;
    for (std::ptrdiff_t i = 1; i <= k; ++i)
        result = result * static_cast<double>(n - k + i) / static_cast<double>(i);
    return result;
}

double power(double base, std::ptrdiff_t exponent)
{
    return std::pow(base, static_cast<double>(exponent));
}

// The monic polynomial with these roots; [1] for none.
polynomial poly_from_roots(const std::vector<complex>& roots)
{
    polynomial p{complex(1.0)};
    for (const complex& root : roots)
    {
        p.push_back(complex(0.0));
        for (std::size_t i = p.size() - 1; i > 0; --i)
            p[i] -= root * p[i - 1];
    }
    return p;
}

// Drops leading zero denominator terms (keeping one), then divides both by the leading one.
template <typename T>
void normalize_coefficients(std::vector<T>& b, std::vector<T>& a)
{
    while (a.size() >= 2 && a.front() == T(0.0))
        a.erase(a.begin());
    const T lead = a.front();
    for (T& value : b)
        value /= lead;
    for (T& value : a)
        value /= lead;
}

void lp2lp(polynomial& b, polynomial& a, double wo)
{
    const std::ptrdiff_t n = std::ssize(b);
    const std::ptrdiff_t d = std::ssize(a);
    const std::ptrdiff_t m = std::max(n, d);
    std::vector<double> pwo(static_cast<std::size_t>(m));
    for (std::ptrdiff_t i = 0; i < m; ++i)
        pwo[i] = power(wo, m - 1 - i);
    const std::ptrdiff_t s1 = std::max<std::ptrdiff_t>(n - d, 0);
    const std::ptrdiff_t s2 = std::max<std::ptrdiff_t>(d - n, 0);
    for (std::ptrdiff_t i = 0; i < n; ++i)
        b[i] *= pwo[s1] / pwo[s2 + i];
    for (std::ptrdiff_t i = 0; i < d; ++i)
        a[i] *= pwo[s1] / pwo[s1 + i];
    normalize_coefficients(b, a);
}

// The same substitution in numerator and denominator, then the leading denominator term made 1.
template <typename Transform>
void transform_both(polynomial& b, polynomial& a, Transform transform)
{
    polynomial new_b = transform(b);
    polynomial new_a = transform(a);
    b = std::move(new_b);
    a = std::move(new_a);
    normalize_coefficients(b, a);
}

// s -> wo / s: both polynomials reversed and scaled, the shorter one padded with zeros.
void lp2hp(polynomial& b, polynomial& a, double wo)
{
    const std::size_t m = std::max(b.size(), a.size());
    transform_both(b, a, [&](const polynomial& p) {
        polynomial out(m, complex(0.0));
        for (std::size_t i = 0; i < p.size(); ++i)
            out[i] = p[p.size() - 1 - i] * power(wo, static_cast<std::ptrdiff_t>(i));
        return out;
    });
}

// s -> (s^2 + wo^2) / (s bw) on one polynomial of degree degree, for a result of degree
// degree + ma.
polynomial band_pass_of(const polynomial& p, std::ptrdiff_t ma, double wosq, double bw)
{
    const std::ptrdiff_t degree = std::ssize(p) - 1;
    const std::ptrdiff_t out_degree = degree + ma;
    polynomial out(static_cast<std::size_t>(out_degree + 1), complex(0.0));
    for (std::ptrdiff_t j = 0; j <= out_degree; ++j)
    {
        complex value(0.0);
        for (std::ptrdiff_t i = 0; i <= degree; ++i)
            for (std::ptrdiff_t k = 0; k <= i; ++k)
                if (ma - i + 2 * k == j)
                    value += binomial(i, k) * p[degree - i] * power(wosq, i - k) / power(bw, i);
        out[out_degree - j] = value;
    }
    return out;
}

void lp2bp(polynomial& b, polynomial& a, double wo, double bw)
{
    const std::ptrdiff_t ma = std::max(std::ssize(b), std::ssize(a)) - 1;
    transform_both(b, a, [&](const polynomial& p) { return band_pass_of(p, ma, wo * wo, bw); });
}

// s -> s bw / (s^2 + wo^2), results of degree 2 m.
polynomial band_stop_of(const polynomial& p, std::ptrdiff_t m, double wosq, double bw)
{
    const std::ptrdiff_t degree = std::ssize(p) - 1;
    polynomial out(static_cast<std::size_t>(2 * m + 1), complex(0.0));
    for (std::ptrdiff_t j = 0; j <= 2 * m; ++j)
    {
        complex value(0.0);
        for (std::ptrdiff_t i = 0; i <= degree; ++i)
            for (std::ptrdiff_t k = 0; k <= m - i; ++k)
                if (i + 2 * k == j)
                    value += binomial(m - i, k) * p[degree - i] * power(wosq, m - i - k) * power(bw, i);
        out[2 * m - j] = value;
    }
    return out;
}

void lp2bs(polynomial& b, polynomial& a, double wo, double bw)
{
    const std::ptrdiff_t m = std::max(std::ssize(b), std::ssize(a)) - 1;
    transform_both(b, a, [&](const polynomial& p) { return band_stop_of(p, m, wo * wo, bw); });
}

// s -> 2 fs (z - 1) / (z + 1), coefficient k of the result multiplying z^-k.
std::vector<double> bilinear_of(const polynomial& p, std::ptrdiff_t m, double fs)
{
    const std::ptrdiff_t degree = std::ssize(p) - 1;
    std::vector<double> out(static_cast<std::size_t>(m + 1), 0.0);
    for (std::ptrdiff_t j = 0; j <= m; ++j)
    {
        complex value(0.0);
        for (std::ptrdiff_t i = 0; i <= degree; ++i)
            for (std::ptrdiff_t k = 0; k <= i; ++k)
                for (std::ptrdiff_t l = 0; l <= m - i; ++l)
                    if (k + l == j)
                        value += binomial(i, k) * binomial(m - i, l) * p[degree - i] * power(2.0 * fs, i) *
                                 (k % 2 == 0 ? 1.0 : -1.0);
        out[j] = value.real();
    }
    return out;
}

void bilinear(const polynomial& b, const polynomial& a, double fs, butterworth_design& design)
{
    const std::ptrdiff_t m = std::max(std::ssize(b), std::ssize(a)) - 1;
    design.b = bilinear_of(b, m, fs);
    design.a = bilinear_of(a, m, fs);
    normalize_coefficients(design.b, design.a);
}

} // namespace

double two_pass_correction()
{
    return 1.0 / std::pow(std::pow(2.0, 0.5) - 1.0, 0.25);
}

std::int32_t design_order(std::int32_t order)
{
    return order / 2;
}

std::array<double, 2> normalised_frequencies(const filter_parameters& parameters, double sample_rate)
{
    const double c = two_pass_correction();
    if (!is_band(parameters.form))
        return {c * (2.0 * parameters.cutoff_frequency / sample_rate), no_second_frequency};
    return {c * (2.0 * parameters.cutoff_frequency - parameters.band_width) / sample_rate,
            c * (2.0 * parameters.cutoff_frequency + parameters.band_width) / sample_rate};
}

bool design_butterworth(std::int32_t order, const std::array<double, 2>& frequencies, bandform form,
                        butterworth_design& design)
{
    design = {};
    if (!detail::accepts(frequencies, form))
        return false;
    // Pre-warped for a sampling frequency of 2.
    const auto [wo, bw] = detail::prewarp(frequencies, form);

    polynomial b{complex(1.0)};
    polynomial a = poly_from_roots(prototype_poles(order));
    switch (form)
    {
    case bandform::low_pass: lp2lp(b, a, wo); break;
    case bandform::high_pass: lp2hp(b, a, wo); break;
    case bandform::band_pass: lp2bp(b, a, wo, bw); break;
    case bandform::band_stop: lp2bs(b, a, wo, bw); break;
    }
    bilinear(b, a, 2.0, design);
    return true;
}

} // namespace ostrana::signal
