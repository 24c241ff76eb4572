// Forward-backward filtering of signals run by run. Each stage's difference equation runs in place
// over one extended buffer of doubles per stretch, with a loop specialised for each common length
// of the coefficient vectors so that the state stays in registers.
#include <ostrana/signal/zero_lag_filter.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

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

// Passes over K stretches at once (K = 1 or 2), stepping by step (1 forward, -1 backward), each
// output overwriting its input, for a difference equation of n coefficients; stretch k has
// counts[k] values from firsts[k] and starts from the initial state zi times scales[k]. The first
// n - 1 outputs of a stretch come from the transposed direct form II and its initial state; by
// then the state holds nothing but past inputs and outputs, so the rest runs as the direct form I
// of the same difference equation, where the recurrence from one output to the next is a single
// multiply and subtract (the other terms are known a step ahead). Each stretch is computed exactly
// as it would be alone: side by side, the recurrences of two overlap in the processor, where one
// alone waits on its multiply and subtract. All state lives in local arrays whose address never
// escapes, so that the compiler keeps it in registers across the stores of the outputs.
template <std::size_t n, std::size_t K>
void pass_fixed(const std::array<double*, K>& firsts, const std::array<std::ptrdiff_t, K>& counts,
                std::ptrdiff_t step, const double* b_in, const double* a_in, const double* zi,
                const std::array<double, K>& scales)
{
    std::array<double, n> b;
    std::array<double, n> a;
    for (std::size_t k = 0; k < n; ++k)
    {
        b[k] = b_in[k];
        a[k] = a_in[k];
    }
    // Past inputs and outputs of each stretch: index j holds the value j steps back.
    std::array<std::array<double, n>, K> xs{};
    std::array<std::array<double, n>, K> ys{};
    std::array<double*, K> p = firsts;
    const auto put = [&](std::size_t k, double x, double y) {
        *p[k] = y;
        p[k] += step;
        for (std::size_t j = n - 1; j > 1; --j)
        {
            xs[k][j] = xs[k][j - 1];
            ys[k][j] = ys[k][j - 1];
        }
        xs[k][1] = x;
        ys[k][1] = y;
    };
    const auto advance = [&](std::size_t k) {
        const double x = *p[k];
        double inputs = b[0] * x;
        for (std::size_t j = 1; j < n; ++j)
            inputs += b[j] * xs[k][j];
        double outputs = 0.0;
        for (std::size_t j = 2; j < n; ++j)
            outputs += a[j] * ys[k][j];
        put(k, x, (inputs - outputs) - a[1] * ys[k][1]);
    };

    std::array<std::ptrdiff_t, K> left{};
    for (std::size_t k = 0; k < K; ++k)
    {
        std::array<double, n - 1> z;
        for (std::size_t i = 0; i + 1 < n; ++i)
            z[i] = zi[i] * scales[k];
        const std::ptrdiff_t head = std::min<std::ptrdiff_t>(counts[k], static_cast<std::ptrdiff_t>(n - 1));
        for (std::ptrdiff_t m = 0; m < head; ++m)
        {
            const double x = *p[k];
            const double y = b[0] * x + z[0];
            for (std::size_t i = 0; i + 2 < n; ++i)
                z[i] = z[i + 1] + b[i + 1] * x - a[i + 1] * y;
            z[n - 2] = b[n - 1] * x - a[n - 1] * y;
            put(k, x, y);
        }
        left[k] = counts[k] - head;
    }
    const std::ptrdiff_t together = *std::min_element(left.begin(), left.end());
    for (std::ptrdiff_t m = 0; m < together; ++m)
        for (std::size_t k = 0; k < K; ++k)
            advance(k);
    for (std::size_t k = 0; k < K; ++k)
        for (std::ptrdiff_t m = together; m < left[k]; ++m)
            advance(k);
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
    case 2: pass_fixed<2, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
    case 3: pass_fixed<3, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
    case 4: pass_fixed<4, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
    case 5: pass_fixed<5, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
    case 6: pass_fixed<6, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
    case 7: pass_fixed<7, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
    case 8: pass_fixed<8, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
    case 9: pass_fixed<9, 1>({first}, {count}, step, b.data(), a.data(), zi.data(), {scale}); break;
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

// Two stretches with the same coefficients, each as pass runs it.
void pass_pair(double* first, std::ptrdiff_t count, double* second, std::ptrdiff_t second_count,
               std::ptrdiff_t step, const filter_stage& stage, double scale, double second_scale)
{
    const double* b = stage.b.data();
    const double* a = stage.a.data();
    const double* zi = stage.zi.data();
    const std::array<double*, 2> firsts{first, second};
    const std::array<std::ptrdiff_t, 2> counts{count, second_count};
    const std::array<double, 2> scales{scale, second_scale};
    switch (stage.b.size())
    {
    case 2: pass_fixed<2, 2>(firsts, counts, step, b, a, zi, scales); break;
    case 3: pass_fixed<3, 2>(firsts, counts, step, b, a, zi, scales); break;
    case 4: pass_fixed<4, 2>(firsts, counts, step, b, a, zi, scales); break;
    case 5: pass_fixed<5, 2>(firsts, counts, step, b, a, zi, scales); break;
    default:
        pass(first, count, step, stage.b, stage.a, stage.zi, scale);
        pass(second, second_count, step, stage.b, stage.a, stage.zi, second_scale);
        break;
    }
}

// Around x[0] .. x[N-1], already in extended from index edge on (N + 2 edge values):
// 2 x0 - x[edge] .. 2 x0 - x[1] before, 2 x[N-1] - x[N-2] .. 2 x[N-1] - x[N-1-edge] after.
void reflect_ends(std::size_t length, std::size_t edge, double* extended)
{
    double* middle = extended + edge;
    const double first = middle[0];
    const double last = middle[length - 1];
    for (std::size_t i = 0; i < edge; ++i)
        extended[i] = 2.0 * first - middle[edge - i];
    for (std::size_t i = 0; i < edge; ++i)
        middle[length + i] = 2.0 * last - middle[length - 2 - i];
}

// x[0] .. x[N-1] from value(i) = x[i], extended by odd reflection at both ends.
template <typename Value>
void extend_odd(Value value, std::size_t length, std::size_t edge, std::vector<double>& extended)
{
    extended.resize(length + 2 * edge);
    for (std::size_t i = 0; i < length; ++i)
        extended[edge + i] = value(i);
    reflect_ends(length, edge, extended.data());
}

// Whether both roots of z^2 + a[1] z + a[2] (a section's denominator) lie strictly inside the
// unit circle: the stability triangle. A NaN coefficient fails it.
bool section_poles_inside_unit_circle(const std::vector<double>& a)
{
    return std::abs(a[2]) < 1.0 && std::abs(a[1]) < 1.0 + a[2];
}

// The sum of the magnitudes of the cascade's response to a unit impulse from rest, taken until the
// stages' states have died away next to it; infinity when they have not within 2^20 samples.
double impulse_response_magnitude(const std::vector<filter_stage>& stages)
{
    constexpr std::size_t limit = std::size_t{1} << 20;
    std::vector<std::vector<double>> states;
    for (const filter_stage& stage : stages)
        states.emplace_back(stage.b.size() - 1, 0.0);
    double total = 0.0;
    for (std::size_t m = 0; m < limit; ++m)
    {
        double x = m == 0 ? 1.0 : 0.0;
        double remaining = 0.0;
        for (std::size_t s = 0; s < stages.size(); ++s)
        {
            const std::vector<double>& b = stages[s].b;
            const std::vector<double>& a = stages[s].a;
            std::vector<double>& z = states[s];
            const std::size_t n = b.size();
            const double y = b[0] * x + (n > 1 ? z[0] : 0.0);
            for (std::size_t k = 0; k + 2 < n; ++k)
                z[k] = z[k + 1] + b[k + 1] * x - a[k + 1] * y;
            if (n > 1)
                z[n - 2] = b[n - 1] * x - a[n - 1] * y;
            for (double value : z)
                remaining += std::abs(value);
            x = y;
        }
        total += std::abs(x);
        if (!std::isfinite(total) || !std::isfinite(remaining))
            break;
        if (remaining <= 1e-15 * total)
            return total;
    }
    return std::numeric_limits<double>::infinity();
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
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::size_t k = 0; k < b.size(); ++k)
    {
        numerator += b[k];
        denominator += a[k];
    }
    stages_.push_back({std::move(b), std::move(a), std::move(zi)});
    set_gains(numerator / denominator);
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
    set_gains(scale);
    if (!stable)
        condition_ = filter_condition::unstable;
    else if (!finite)
        condition_ = filter_condition::no_steady_state;
}

void zero_lag_filter::set_gains(double one_pass)
{
    // An exact Butterworth filter passes a constant unchanged or removes it; its coefficients do
    // so within rounding. The bound keeps a whole gain times any 64-bit value within 2^126.
    const double both = one_pass * one_pass;
    const double whole = std::round(both);
    if (std::abs(both - whole) <= 1e-9 && std::abs(whole) <= 0x1p20)
        whole_constant_gain_ = static_cast<__int128>(whole);
    else
        whole_constant_gain_.reset();
    const double response = impulse_response_magnitude(stages_);
    amplification_ = 2.0 * 3.0 * response * response;
}

std::int64_t zero_lag_filter::minimum_run() const
{
    return 3 * static_cast<std::int64_t>(taps()) - 1;
}

void zero_lag_filter::run_both_passes(double* extended, std::ptrdiff_t count) const
{
    const double first = extended[0];
    for (const filter_stage& stage : stages_)
        pass(extended, count, 1, stage.b, stage.a, stage.zi, first);
    const double last = extended[count - 1];
    for (const filter_stage& stage : stages_)
        pass(extended + count - 1, count, -1, stage.b, stage.a, stage.zi, last);
}

void zero_lag_filter::run_both_passes(double* one, std::ptrdiff_t count, double* two,
                                      std::ptrdiff_t second_count) const
{
    const double first = one[0];
    const double second_first = two[0];
    for (const filter_stage& stage : stages_)
        pass_pair(one, count, two, second_count, 1, stage, first, second_first);
    const double last = one[count - 1];
    const double second_last = two[second_count - 1];
    for (const filter_stage& stage : stages_)
        pass_pair(one + count - 1, count, two + second_count - 1, second_count, -1, stage, last, second_last);
}

template <typename T>
void zero_lag_filter::filter_floating(std::span<const signal_view<T>> signals, std::span<signal_filtering> results,
                                      filter_workspace& workspace) const
{
    std::vector<std::pair<std::size_t, valid_run>>& stretches = workspace.stretches;
    stretches.clear();
    for (std::size_t k = 0; k < signals.size(); ++k)
    {
        find_valid_runs(signals[k].values, signals[k].length, minimum_run(), signals[k].stride, workspace.runs);
        for (const valid_run& run : workspace.runs)
            stretches.emplace_back(k, run);
        results[k] = {!workspace.runs.empty(), true};
    }
    const std::size_t edge = 3 * (taps() - 1);
    // A value is finite when its magnitude does not exceed the largest finite one (NaN compares
    // false): a comparison the compiler turns into vector instructions on contiguous values.
    const auto finite_value = [](T value) { return std::abs(value) <= std::numeric_limits<T>::max(); };
    const auto extended_size = [&](std::size_t s) {
        return static_cast<std::size_t>(stretches[s].second.length) + 2 * edge;
    };
    // The stretch extended from extended on; whether its values are all finite.
    const auto load = [&](std::size_t s, double* extended) {
        const signal_view<T>& view = signals[stretches[s].first];
        const T* first = view.values + stretches[s].second.start * view.stride;
        const auto length = static_cast<std::size_t>(stretches[s].second.length);
        bool finite = true;
        double* middle = extended + edge;
        if (view.stride == 1)
            for (std::size_t i = 0; i < length; ++i)
            {
                finite &= finite_value(first[i]);
                middle[i] = static_cast<double>(first[i]);
            }
        else
            for (std::size_t i = 0; i < length; ++i)
            {
                const T value = first[static_cast<std::ptrdiff_t>(i) * view.stride];
                finite &= finite_value(value);
                middle[i] = static_cast<double>(value);
            }
        reflect_ends(length, edge, extended);
        return finite;
    };
    const auto store = [&](std::size_t s, const double* extended, bool finite_input) {
        const signal_view<T>& view = signals[stretches[s].first];
        T* first = view.values + stretches[s].second.start * view.stride;
        const auto length = static_cast<std::size_t>(stretches[s].second.length);
        const double* middle = extended + edge;
        bool finite_output = true;
        if (view.stride == 1)
            for (std::size_t i = 0; i < length; ++i)
            {
                first[i] = static_cast<T>(middle[i]);
                finite_output &= finite_value(first[i]);
            }
        else
            for (std::size_t i = 0; i < length; ++i)
            {
                const auto value = static_cast<T>(middle[i]);
                finite_output &= finite_value(value);
                first[static_cast<std::ptrdiff_t>(i) * view.stride] = value;
            }
        signal_filtering& result = results[stretches[s].first];
        result.finite = result.finite && (finite_output || !finite_input);
    };
    if (condition_ == filter_condition::zero_leading_denominator)
    {
        for (std::size_t s = 0; s < stretches.size(); ++s)
            std::fputs("Impossible to filter the signal, the first element of the denominator is equal to 0.\n",
                       stderr);
    }
    else
        for (std::size_t s = 0; s < stretches.size(); s += 2)
        {
            // One buffer for both stretches of a pair: one allocation, kept from pair to pair.
            const std::size_t size = extended_size(s);
            const std::size_t second_size = s + 1 < stretches.size() ? extended_size(s + 1) : 0;
            workspace.extended.resize(std::max(workspace.extended.size(), size + second_size));
            double* one = workspace.extended.data();
            double* two = one + size;
            const bool finite = load(s, one);
            if (second_size == 0)
            {
                run_both_passes(one, static_cast<std::ptrdiff_t>(size));
                store(s, one, finite);
                break;
            }
            const bool second_finite = load(s + 1, two);
            run_both_passes(one, static_cast<std::ptrdiff_t>(size), two, static_cast<std::ptrdiff_t>(second_size));
            store(s, one, finite);
            store(s + 1, two, second_finite);
        }
    // Before the first and after the last stretch of each signal (its stretches follow each other).
    // The float32 NaN widened keeps its sign and quiet bits: 0xFFF8000000000000 as a double.
    const auto nan = static_cast<T>(written_nan());
    for (std::size_t s = 0; s < stretches.size(); ++s)
    {
        const signal_view<T>& view = signals[stretches[s].first];
        const auto position = [&](std::size_t i) -> T& { return view.values[static_cast<std::ptrdiff_t>(i) * view.stride]; };
        if (s == 0 || stretches[s - 1].first != stretches[s].first)
            for (std::size_t i = 0; i < static_cast<std::size_t>(stretches[s].second.start); ++i)
                position(i) = nan;
        if (s + 1 == stretches.size() || stretches[s + 1].first != stretches[s].first)
            for (auto i = static_cast<std::size_t>(stretches[s].second.start + stretches[s].second.length);
                 i < view.length; ++i)
                position(i) = nan;
    }
}

signal_filtering zero_lag_filter::filter_signal(float* values, std::size_t length, filter_workspace& workspace,
                                                std::ptrdiff_t stride) const
{
    const signal_view<float> view{values, length, stride};
    signal_filtering result;
    filter_floating(std::span(&view, 1), std::span(&result, 1), workspace);
    return result;
}

signal_filtering zero_lag_filter::filter_signal(double* values, std::size_t length, filter_workspace& workspace,
                                                std::ptrdiff_t stride) const
{
    const signal_view<double> view{values, length, stride};
    signal_filtering result;
    filter_floating(std::span(&view, 1), std::span(&result, 1), workspace);
    return result;
}

void zero_lag_filter::filter_signals(std::span<const signal_view<float>> signals, std::span<signal_filtering> results,
                                     filter_workspace& workspace) const
{
    filter_floating(signals, results, workspace);
}

void zero_lag_filter::filter_signals(std::span<const signal_view<double>> signals,
                                     std::span<signal_filtering> results, filter_workspace& workspace) const
{
    filter_floating(signals, results, workspace);
}

template <whole_number_type T>
integer_signal_filtering zero_lag_filter::filter_integer_signal(T* values, std::size_t length,
                                                                filter_workspace& workspace,
                                                                std::ptrdiff_t stride) const
{
    if (static_cast<std::int64_t>(length) < minimum_run())
        return {};
    if (condition_ == filter_condition::zero_leading_denominator)
    {
        std::fputs("Impossible to filter the signal, the first element of the denominator is equal to 0.\n", stderr);
        return {};
    }
    const auto at = [&](std::size_t i) -> T& { return values[static_cast<std::ptrdiff_t>(i) * stride]; };
    // Whole numbers throughout, exactly: only the differences from the offset meet a double.
    const __int128 offset = whole_constant_gain_ ? static_cast<__int128>(at(0)) : 0;
    const __int128 passed = whole_constant_gain_ ? *whole_constant_gain_ * offset : 0;
    const std::size_t edge = 3 * (taps() - 1);
    extend_odd([&](std::size_t i) { return static_cast<double>(static_cast<__int128>(at(i)) - offset); }, length,
               edge, workspace.extended);
    run_both_passes(workspace.extended.data(), static_cast<std::ptrdiff_t>(workspace.extended.size()));
    // Every result is checked before the first one is written.
    for (std::size_t i = 0; i < length; ++i)
    {
        const std::optional<__int128> whole = nearest_whole_number(workspace.extended[edge + i]);
        if (!whole)
            return {false, false, std::nullopt};
        if (!whole_number_as<T>(passed + *whole))
            return {false, false, passed + *whole};
    }
    for (std::size_t i = 0; i < length; ++i)
        at(i) = static_cast<T>(passed + *nearest_whole_number(workspace.extended[edge + i]));
    return {true, true, std::nullopt};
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
    run_both_passes(extended.data(), static_cast<std::ptrdiff_t>(extended.size()));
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

template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::int8_t*, std::size_t, filter_workspace&,
                                                                         std::ptrdiff_t) const;
template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::uint8_t*, std::size_t, filter_workspace&,
                                                                         std::ptrdiff_t) const;
template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::int16_t*, std::size_t, filter_workspace&,
                                                                         std::ptrdiff_t) const;
template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::uint16_t*, std::size_t,
                                                                         filter_workspace&, std::ptrdiff_t) const;
template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::int32_t*, std::size_t, filter_workspace&,
                                                                         std::ptrdiff_t) const;
template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::uint32_t*, std::size_t,
                                                                         filter_workspace&, std::ptrdiff_t) const;
template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::int64_t*, std::size_t, filter_workspace&,
                                                                         std::ptrdiff_t) const;
template integer_signal_filtering zero_lag_filter::filter_integer_signal(std::uint64_t*, std::size_t,
                                                                         filter_workspace&, std::ptrdiff_t) const;

} // namespace ostrana::signal
