// Forward-backward filtering of float32 signals run by run. Each stage's difference equation runs
// in place over one extended buffer per stretch, with a loop specialised for each common length
// of the coefficient vectors so that the state stays in registers.
#include <ostrana/signal/zero_lag_filter.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ostrana::signal {
namespace {

constexpr double epsilon = 2.220446049250313e-16;

// Coefficients padded to one length n and divided by a[0] unless it is already 1.
void normalise_and_pad(std::vector<double>& b, std::vector<double>& a, bool strictly_above_epsilon)
{
    const std::size_t n = std::max(b.size(), a.size());
    b.resize(n, 0.0);
    a.resize(n, 0.0);
    const double distance = std::abs(a[0] - 1.0);
    if (strictly_above_epsilon ? distance > epsilon : distance >= epsilon)
    {
        const double lead = a[0];
        for (double& value : b)
            value /= lead;
        for (double& value : a)
            value /= lead;
    }
}

// The state that a constant input keeps constant: (I - Ct) zi = b[1:] - a[1:] b[0], Ct the
// transposed companion matrix of a.
std::vector<double> steady_state(const std::vector<double>& b, const std::vector<double>& a)
{
    const std::size_t n = b.size();
    if (n < 2)
        return {};
    if (n == 2)
        return {(b[1] - a[1] * b[0]) / (a[1] + 1.0)};
    const Eigen::Index m = static_cast<Eigen::Index>(n - 1);
    Eigen::MatrixXd system = Eigen::MatrixXd::Identity(m, m);
    Eigen::VectorXd right(m);
    for (Eigen::Index i = 0; i < m; ++i)
    {
        system(i, 0) += a[i + 1];
        if (i + 1 < m)
            system(i, i + 1) = -1.0;
        right(i) = b[i + 1] - a[i + 1] * b[0];
    }
    const Eigen::VectorXd solution = system.partialPivLu().solve(right);
    return std::vector<double>(solution.data(), solution.data() + m);
}

// One pass over count values from first, stepping by step (1 forward, -1 backward), each
// output overwriting its input. The first n - 1 outputs come from the transposed direct form II
// and its initial state; by then the state holds nothing but past inputs and outputs, so the
// rest runs as the direct form I of the same difference equation, where the recurrence from one
// output to the next is a single multiply and subtract (the other terms are known a step ahead).
template <std::size_t n>
void pass_fixed(double* first, std::ptrdiff_t count, std::ptrdiff_t step, const double* b_in, const double* a_in,
                const double* zi, double scale)
{
    std::array<double, n> b;
    std::array<double, n> a;
    std::array<double, n - 1> z;
    for (std::size_t k = 0; k < n; ++k)
    {
        b[k] = b_in[k];
        a[k] = a_in[k];
    }
    for (std::size_t k = 0; k + 1 < n; ++k)
        z[k] = zi[k] * scale;
    // Past inputs and outputs: index j holds the value j steps back.
    std::array<double, n> xs{};
    std::array<double, n> ys{};
    auto remember = [&](double x, double y) {
        for (std::size_t j = n - 1; j > 1; --j)
        {
            xs[j] = xs[j - 1];
            ys[j] = ys[j - 1];
        }
        xs[1] = x;
        ys[1] = y;
    };

    double* p = first;
    const std::ptrdiff_t head = std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(n - 1));
    for (std::ptrdiff_t m = 0; m < head; ++m, p += step)
    {
        const double x = *p;
        const double y = b[0] * x + z[0];
        for (std::size_t k = 0; k + 2 < n; ++k)
            z[k] = z[k + 1] + b[k + 1] * x - a[k + 1] * y;
        z[n - 2] = b[n - 1] * x - a[n - 1] * y;
        *p = y;
        remember(x, y);
    }
    for (std::ptrdiff_t m = head; m < count; ++m, p += step)
    {
        const double x = *p;
        double inputs = b[0] * x;
        for (std::size_t j = 1; j < n; ++j)
            inputs += b[j] * xs[j];
        double outputs = 0.0;
        for (std::size_t j = 2; j < n; ++j)
            outputs += a[j] * ys[j];
        const double y = (inputs - outputs) - a[1] * ys[1];
        *p = y;
        remember(x, y);
    }
}

// Any length n; z holds the initial state and is left holding the final one.
void pass_any(double* first, std::ptrdiff_t count, std::ptrdiff_t step, const std::vector<double>& b,
              const std::vector<double>& a, std::vector<double>& z)
{
    const std::size_t n = b.size();
    for (std::ptrdiff_t m = 0; m < count; ++m, first += step)
    {
        const double x = *first;
        if (n == 1)
        {
            *first = b[0] * x; // no state
            continue;
        }
        const double y = b[0] * x + z[0];
        for (std::size_t k = 0; k + 2 < n; ++k)
            z[k] = z[k + 1] + b[k + 1] * x - a[k + 1] * y;
        z[n - 2] = b[n - 1] * x - a[n - 1] * y;
        *first = y;
    }
}

void pass(double* first, std::ptrdiff_t count, std::ptrdiff_t step, const std::vector<double>& b,
          const std::vector<double>& a, const std::vector<double>& zi, double scale)
{
    switch (b.size())
    {
    case 2: pass_fixed<2>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    case 3: pass_fixed<3>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    case 4: pass_fixed<4>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    case 5: pass_fixed<5>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    case 6: pass_fixed<6>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    case 7: pass_fixed<7>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    case 8: pass_fixed<8>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    case 9: pass_fixed<9>(first, count, step, b.data(), a.data(), zi.data(), scale); break;
    default:
    {
        std::vector<double> z(zi);
        for (double& value : z)
            value *= scale;
        pass_any(first, count, step, b, a, z);
        break;
    }
    }
}

// [2 x0 - x[edge] .. 2 x0 - x[1], x[0] .. x[N-1], 2 x[N-1] - x[N-2] .. 2 x[N-1] - x[N-1-edge]].
template <typename Value>
void extend_odd(Value value, std::size_t length, std::size_t edge, std::vector<double>& extended)
{
    extended.resize(length + 2 * edge);
    const double first = value(0);
    const double last = value(length - 1);
    for (std::size_t i = 0; i < edge; ++i)
        extended[i] = 2.0 * first - value(edge - i);
    for (std::size_t i = 0; i < length; ++i)
        extended[edge + i] = value(i);
    for (std::size_t i = 0; i < edge; ++i)
        extended[edge + length + i] = 2.0 * last - value(length - 2 - i);
}

// Whether both roots of z^2 + a[1] z + a[2] (a section's denominator) lie strictly inside the
// unit circle: the stability triangle. A NaN coefficient fails it.
bool section_poles_inside_unit_circle(const std::vector<double>& a)
{
    return std::abs(a[2]) < 1.0 && std::abs(a[1]) < 1.0 + a[2];
}

bool all_finite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

} // namespace

zero_lag_filter::zero_lag_filter(const butterworth_design& design)
{
    std::vector<double> b = design.b;
    std::vector<double> a = design.a;
    if (b.empty())
        b.push_back(0.0);
    if (a.empty())
        a.push_back(0.0);
    taps_ = std::max(b.size(), a.size());
    const bool lead_usable = a[0] != 0.0 && std::isfinite(a[0]);
    normalise_and_pad(b, a, false);
    std::vector<double> zi = lead_usable ? steady_state(b, a) : std::vector<double>(b.size() - 1, 0.0);
    stages_.push_back({std::move(b), std::move(a), std::move(zi)});
    if (!lead_usable)
        condition_ = filter_condition::zero_leading_denominator;
}

zero_lag_filter::zero_lag_filter(const butterworth_sections& design) : taps_(design.taps)
{
    // The step reaching each stage is the input step scaled by the gain of the stages before it.
    double scale = 1.0;
    bool finite = true;
    bool stable = true;
    for (const second_order_section& section : design.sections)
    {
        std::vector<double> b(section.b.begin(), section.b.end());
        std::vector<double> a(section.a.begin(), section.a.end());
        finite = finite && all_finite(b) && all_finite(a);
        stable = stable && section_poles_inside_unit_circle(a);
        std::vector<double> zi = steady_state(b, a);
        for (double& value : zi)
            value *= scale;
        finite = finite && all_finite(zi);
        scale *= (b[0] + b[1] + b[2]) / (a[0] + a[1] + a[2]);
        stages_.push_back({std::move(b), std::move(a), std::move(zi)});
    }
    if (!stable)
        condition_ = filter_condition::unstable;
    else if (!finite)
        condition_ = filter_condition::no_steady_state;
}

std::int64_t zero_lag_filter::minimum_run() const
{
    return 3 * static_cast<std::int64_t>(taps()) - 1;
}

void zero_lag_filter::run_both_passes(std::vector<double>& extended) const
{
    const auto count = static_cast<std::ptrdiff_t>(extended.size());
    const double first = extended.front();
    for (const filter_stage& stage : stages_)
        pass(extended.data(), count, 1, stage.b, stage.a, stage.zi, first);
    const double last = extended.back();
    for (const filter_stage& stage : stages_)
        pass(extended.data() + count - 1, count, -1, stage.b, stage.a, stage.zi, last);
}

bool zero_lag_filter::filter_signal(float* values, std::size_t length, filter_workspace& workspace,
                                    std::ptrdiff_t stride) const
{
    workspace.runs = find_valid_runs(values, length, minimum_run(), stride);
    if (workspace.runs.empty())
        return true;
    const std::size_t edge = 3 * (taps() - 1);
    bool finite_from_finite = true;
    for (const valid_run& run : workspace.runs)
    {
        float* first = values + run.start * stride;
        const auto run_length = static_cast<std::size_t>(run.length);
        if (condition_ == filter_condition::zero_leading_denominator)
        {
            std::fputs("Impossible to filter the signal, the first element of the denominator is equal to 0.\n",
                       stderr);
            continue;
        }
        bool finite_input = true;
        extend_odd(
            [&](std::size_t i) {
                const float value = first[static_cast<std::ptrdiff_t>(i) * stride];
                finite_input = finite_input && std::isfinite(value);
                return static_cast<double>(value);
            },
            run_length, edge, workspace.extended);
        run_both_passes(workspace.extended);
        bool finite_output = true;
        for (std::size_t i = 0; i < run_length; ++i)
        {
            const auto value = static_cast<float>(workspace.extended[edge + i]);
            finite_output = finite_output && std::isfinite(value);
            first[static_cast<std::ptrdiff_t>(i) * stride] = value;
        }
        finite_from_finite = finite_from_finite && (finite_output || !finite_input);
    }
    const float nan = written_nan();
    const auto head = static_cast<std::size_t>(workspace.runs.front().start);
    const auto tail = static_cast<std::size_t>(workspace.runs.back().start + workspace.runs.back().length);
    for (std::size_t i = 0; i < head; ++i)
        values[static_cast<std::ptrdiff_t>(i) * stride] = nan;
    for (std::size_t i = tail; i < length; ++i)
        values[static_cast<std::ptrdiff_t>(i) * stride] = nan;
    return finite_from_finite;
}

std::vector<double> zero_lag_filter::filtfilt(const std::vector<double>& x) const
{
    if (condition_ == filter_condition::zero_leading_denominator)
    {
        std::fputs("Impossible to filter the signal, the first element of the denominator is equal to 0.\n", stderr);
        return x;
    }
    const std::size_t edge = 3 * (taps() - 1);
    std::vector<double> extended;
    extend_odd([&](std::size_t i) { return x[i]; }, x.size(), edge, extended);
    run_both_passes(extended);
    return std::vector<double>(extended.begin() + static_cast<std::ptrdiff_t>(edge),
                               extended.begin() + static_cast<std::ptrdiff_t>(edge + x.size()));
}

std::vector<double> filtfilt(const std::vector<double>& b, const std::vector<double>& a, const std::vector<double>& x)
{
    return zero_lag_filter(butterworth_design{a, b}).filtfilt(x);
}

std::vector<double> lfilter(const std::vector<double>& b_in, const std::vector<double>& a_in,
                            const std::vector<double>& x, std::vector<double>& z)
{
    if (a_in.empty() || a_in[0] == 0.0)
    {
        std::fputs("Impossible to filter the signal, the first element of the denominator is equal to 0.\n", stderr);
        return x;
    }
    std::vector<double> b = b_in;
    std::vector<double> a = a_in;
    normalise_and_pad(b, a, true);
    z.resize(b.size() - 1, 0.0);
    std::vector<double> y = x;
    pass_any(y.data(), std::ssize(y), 1, b, a, z);
    return y;
}

} // namespace ostrana::signal
