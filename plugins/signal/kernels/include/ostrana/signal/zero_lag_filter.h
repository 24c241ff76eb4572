// Zero-lag filtering of float32 signals: each stretch of valid values is extended by odd
// reflection and filtered forward and backward from the steady state, in double precision.
// NaN values split a signal into stretches that are filtered separately.
#pragma once

#include <ostrana/signal/butterworth_design.h>
#include <ostrana/signal/signal_values.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrana::signal {

// Room reused from one signal to the next.
struct filter_workspace
{
    std::vector<double> extended;
    run_table runs;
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

    // Filters one signal in place: every stretch of at least minimum_run() values; the values
    // before the first and after the last such stretch become written_nan(). A signal without
    // one is left unchanged. False when a stretch of finite values gave a value that is not a
    // finite float32 (the values are then as the filter left them).
    bool filter_signal(float* values, std::size_t length, filter_workspace& workspace,
                       std::ptrdiff_t stride = 1) const;

    // The same in double, out as long as x; x must hold at least minimum_run() values.
    std::vector<double> filtfilt(const std::vector<double>& x) const;

private:
    // Forward then backward over the extended stretch, in place.
    void run_both_passes(std::vector<double>& extended) const;

    std::vector<filter_stage> stages_;
    std::size_t taps_ = 1;
    filter_condition condition_ = filter_condition::usable;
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
