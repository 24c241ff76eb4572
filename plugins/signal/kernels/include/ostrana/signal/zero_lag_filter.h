// Zero-lag filtering of signals of any numeric type: each stretch of valid values is extended by
// odd reflection and filtered forward and backward from the steady state, in double precision.
// NaN values split a floating-point signal into stretches that are filtered separately; integer
// signals have none, and their results are rounded to the nearest whole number of their type.
#pragma once

#include <ostrana/signal/butterworth_design.h>
#include <ostrana/signal/signal_values.h>
#include <ostrana/signal/whole_numbers.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ostrana::signal {

// Room reused from one signal to the next.
struct filter_workspace
{
    // Extended stretches, two at a time when signals are filtered together.
    std::vector<double> extended;
    run_table runs;
    // The stretches of the signals filtered together: the signal's index, and its run.
    std::vector<std::pair<std::size_t, valid_run>> stretches;
};

// One signal: length values, one every stride elements from values.
template <typename T>
struct signal_view
{
    T* values = nullptr;
    std::size_t length = 0;
    std::ptrdiff_t stride = 1;
};

// One difference equation of a cascade: b and a of one length n (a[0] = 1), and the state that
// keeps its output steady while a unit step at the cascade's input has run for ever (n - 1
// values; the stages before it scale that step by their gain at zero frequency).
struct filter_stage
{
    std::vector<double> b;
    std::vector<double> a;
    std::vector<double> zi;
};

// Whether a filter can run: only a usable one is applied to a set. A transfer function is taken
// as it is (only its leading coefficient is checked, as filtfilt runs whatever it is given); a
// cascade of sections is checked in full.
enum class filter_condition
{
    usable,
    zero_leading_denominator, // a[0] is 0: nothing can be filtered
    unstable,                 // a pole on or outside the unit circle: the output grows without bound
    no_steady_state,          // a coefficient or an initial state that is not a finite number
};

// What filtering one float32 or float64 signal did.
struct signal_filtering
{
    // Some stretch was filtered (and the values around the filtered stretches became NaN); false
    // when the signal is as it was.
    bool changed = false;
    // False when a stretch of finite values gave a value that is not a finite number of the
    // signal's type (the values are then as the filter left them).
    bool finite = true;
};

// What filtering one integer signal did.
struct integer_signal_filtering
{
    // The signal holds its filtered values; false when it is as it was.
    bool changed = false;
    // False when some filtered value, rounded to the nearest whole number, is not a value of the
    // signal's type; the signal is then as it was.
    bool fits = true;
    // The first such value (none when it is not a finite number).
    std::optional<__int128> unfit;
};

// A design ready to run as a cascade of stages, the steady-state initial states solved once for
// every stretch it will filter.
class zero_lag_filter
{
public:
    // One stage: the transfer function as it is; its condition() tells only a zero a[0].
    explicit zero_lag_filter(const butterworth_design& design);
    // One stage per section.
    explicit zero_lag_filter(const butterworth_sections& design);

    const std::vector<filter_stage>& stages() const { return stages_; }
    filter_condition condition() const { return condition_; }
    // The number of coefficients n of the filter in transfer-function form.
    std::size_t taps() const { return taps_; }
    // 3 n - 1: shorter stretches are left as they are.
    std::int64_t minimum_run() const;
    // What filtering can do to magnitudes: no value that filtering a stretch u gives exceeds
    // amplification() times the largest magnitude in u. It is 3 ||h||_1^2 with a margin of 2, h
    // being the cascade's response to an impulse: the odd extension at most triples magnitudes,
    // and each pass, started as if its first value had run for ever, multiplies them by at most
    // ||h||_1. Infinity when that response does not die away within about a million samples.
    double amplification() const { return amplification_; }
    // What both passes make of a constant, when that is a whole multiple of it (1 for a low pass
    // or band stop, 0 for a high pass or band pass) within rounding.
    std::optional<__int128> whole_constant_gain() const { return whole_constant_gain_; }

    // Filters one signal in place: every stretch of at least minimum_run() values, each result
    // rounded to the signal's type (float64 results are the double ones); the values before the
    // first and after the last such stretch become written_nan() (as a double in a float64
    // signal). A signal without one is left unchanged. Values are read every stride elements.
    signal_filtering filter_signal(float* values, std::size_t length, filter_workspace& workspace,
                                   std::ptrdiff_t stride = 1) const;
    signal_filtering filter_signal(double* values, std::size_t length, filter_workspace& workspace,
                                   std::ptrdiff_t stride = 1) const;

    // Filters several signals in place, each exactly as filter_signal does, two stretches at a
    // time (two recurrences side by side run faster than one after the other); results[i] tells
    // what became of signals[i].
    void filter_signals(std::span<const signal_view<float>> signals, std::span<signal_filtering> results,
                        filter_workspace& workspace) const;
    void filter_signals(std::span<const signal_view<double>> signals, std::span<signal_filtering> results,
                        filter_workspace& workspace) const;

    // Filters one integer signal in place when it holds at least minimum_run() values (it has no
    // NaN: it is one stretch), in double, and writes each result as the nearest whole number
    // (halves to even), but only when T holds every one of them. When the filter passes or stops
    // a constant outright (its gain at zero frequency is 1 or 0 within rounding, as every
    // Butterworth design's is), the signal's first value is taken out before filtering and put
    // back exactly afterwards, so that values beyond 2^53 keep their precision and a constant
    // comes back as it was. Defined for the integer element types.
    template <whole_number_type T>
    integer_signal_filtering filter_integer_signal(T* values, std::size_t length, filter_workspace& workspace,
                                                   std::ptrdiff_t stride = 1) const;

    // The same in double, out as long as x; x must hold at least minimum_run() values.
    std::vector<double> filtfilt(const std::vector<double>& x) const;

private:
    // Forward then backward over an extended stretch of count values, in place; or over two at
    // once.
    void run_both_passes(double* extended, std::ptrdiff_t count) const;
    void run_both_passes(double* one, std::ptrdiff_t count, double* two, std::ptrdiff_t second_count) const;
    template <typename T>
    void filter_floating(std::span<const signal_view<T>> signals, std::span<signal_filtering> results,
                         filter_workspace& workspace) const;
    // Records the gain of both passes at zero frequency, and whether it is a whole number, and
    // the amplification of the stages.
    void set_gains(double one_pass);

    std::vector<filter_stage> stages_;
    std::size_t taps_ = 1;
    filter_condition condition_ = filter_condition::usable;
    std::optional<__int128> whole_constant_gain_;
    double amplification_ = 0.0;
};

// A forward-backward filter of one stretch, steady-state start and odd extension of
// 3 (n - 1) values at both ends: scipy.signal.filtfilt(b, a, x, padtype='odd',
// padlen=3 (n - 1)). x must hold at least 3 n - 2 values.
std::vector<double> filtfilt(const std::vector<double>& b, const std::vector<double>& a, const std::vector<double>& x);

// The transposed direct form II difference equation from the state z (n - 1 values, left
// holding the final state). A zero a[0] writes one line to standard error and gives x back.
std::vector<double> lfilter(const std::vector<double>& b, const std::vector<double>& a, const std::vector<double>& x,
                            std::vector<double>& z);

} // namespace ostrana::signal
