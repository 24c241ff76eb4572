// One ready filter per distinct sample rate of a run, so that every set of a rate shares it.
#pragma once

#include <ostrana/signal/butterworth_design.h>
#include <ostrana/signal/zero_lag_filter.h>

#include <span>
#include <unordered_map>

namespace ostrana::signal {

class design_cache
{
public:
    // Designs the filter of that rate unless there is one; NaN and infinite rates get none.
    void add(float sample_rate, const filter_parameters& parameters);
    // Null when the rate has no filter.
    const zero_lag_filter* find(float sample_rate) const;
    std::size_t size() const { return filters_.size(); }

private:
    // Keys compare with ==: 0.0 and -0.0 are one key.
    std::unordered_map<float, zero_lag_filter> filters_;
};

// The filter of parameters for a sample rate (a float32 attribute, taken as a double), in
// second-order sections. Its condition() says whether it can run at that rate.
zero_lag_filter make_filter(const filter_parameters& parameters, float sample_rate);

design_cache build_design_cache(std::span<const float> sample_rates, const filter_parameters& parameters);

} // namespace ostrana::signal
