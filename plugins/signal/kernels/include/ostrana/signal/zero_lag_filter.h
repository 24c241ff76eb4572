// Zero-lag filtering of float32 signals: each stretch of valid values is extended by odd
// reflection and filtered forward then backward from the steady state, in double precision.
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

// A design ready to run: coefficients normalised and padded to one length n, and the
// steady-state initial state solved once for every stretch it will filter.
class zero_lag_filter
{
public:
    explicit zero_lag_filter(const butterworth_design& design);

    const butterworth_design& design() const { return design_; }
    // The number of coefficients n of the longer vector.
    std::size_t taps() const { return b_.size(); }
    // 3 n - 1: shorter stretches are left as they are.
    std::int64_t minimum_run() const;

    // Filters one signal in place: every stretch of at least minimum_run() values; the values
    // before the first and after the last such stretch become written_nan(). A signal without
    // one is left unchanged.
    void filter_signal(float* values, std::size_t length, filter_workspace& workspace,
                       std::ptrdiff_t stride = 1) const;

    // The same in double, out as long as x; x must hold at least minimum_run() values.
    std::vector<double> filtfilt(const std::vector<double>& x) const;

private:
    // Forward then backward over the extended stretch, in place.
    void run_both_passes(std::vector<double>& extended) const;

    butterworth_design design_;
    std::vector<double> b_;
    std::vector<double> a_;
    std::vector<double> zi_;
    bool usable_ = true; // false when a[0] is 0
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
