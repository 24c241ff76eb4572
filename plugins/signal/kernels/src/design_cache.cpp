// Filters designed once per sample rate.
#include <ostrana/signal/design_cache.h>

#include <cmath>

namespace ostrana::signal {

// Designs one zero-lag filter per distinct finite sample rate, ahead of use. build_design_cache
// feeds each rate to add, which calls make_filter for new ones, and find then hands out a pointer
// into the cache, or null.
zero_lag_filter make_filter(const filter_parameters& parameters, float sample_rate)
{
    butterworth_sections design;
    design_butterworth_sections(design_order(parameters.order), normalised_frequencies(parameters, sample_rate),
                                parameters.form, design);
    return zero_lag_filter(design);
}

void design_cache::add(float sample_rate, const filter_parameters& parameters)
{
    // A rate already present keeps its first filter, even if the parameters now differ.
    if (!std::isfinite(sample_rate) || filters_.contains(sample_rate))
        return;
    filters_.emplace(sample_rate, make_filter(parameters, sample_rate));
}

const zero_lag_filter* design_cache::find(float sample_rate) const
{
    const auto found = filters_.find(sample_rate);
    return found == filters_.end() ? nullptr : &found->second;
}

design_cache build_design_cache(std::span<const float> sample_rates, const filter_parameters& parameters)
{
    design_cache cache;
    for (float rate : sample_rates)
        cache.add(rate, parameters);
    return cache;
}

} // namespace ostrana::signal
