// Clearing values by a filter's amplification.
#include <ostrana/signal/value_survey.h>
#include <ostrana/signal/whole_numbers.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace ostrana::signal {

template <typename T>
value_survey<T>::value_survey(const zero_lag_filter& filter) : filter_(filter)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // The largest T not above the largest value over the amplification: a magnitude below it
        // stays below the largest value once filtered.
        const double safe_below = static_cast<double>(std::numeric_limits<T>::max()) / filter.amplification();
        threshold_ = static_cast<T>(safe_below);
        if (static_cast<double>(threshold_) > safe_below)
            threshold_ = std::nextafter(threshold_, T{0});
    }
}

template <typename T>
void value_survey<T>::add(const T* values, std::uint64_t count)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // Comparisons and an or: a loop the compiler turns into vector instructions. NaN and
        // infinities compare false.
        bool reached = false;
        for (std::uint64_t i = 0; i < count; ++i)
        {
            const T magnitude = std::abs(values[i]);
            reached |= (magnitude >= threshold_) & (magnitude <= std::numeric_limits<T>::max());
        }
        reached_ = reached_ || reached;
    }
    else if (count > 0)
    {
        T lowest = values[0];
        T highest = values[0];
        for (std::uint64_t i = 1; i < count; ++i)
        {
            lowest = std::min(lowest, values[i]);
            highest = std::max(highest, values[i]);
        }
        lowest_ = any_ ? std::min<__int128>(lowest_, lowest) : lowest;
        highest_ = any_ ? std::max<__int128>(highest_, highest) : highest;
        any_ = true;
    }
}

template <typename T>
bool value_survey<T>::fits() const
{
    if constexpr (std::is_floating_point_v<T>)
        return !reached_;
    else
    {
        if (!any_)
            return true;
        // Filtered around each signal's first value when the gain is whole, around 0 otherwise.
        const std::optional<__int128> gain = filter_.whole_constant_gain();
        const __int128 spread = gain ? highest_ - lowest_ : std::max(-lowest_, highest_);
        // A filtered difference of at most amplification x spread rounds to at most this.
        const double reach = std::floor(filter_.amplification() * static_cast<double>(spread) + 0.5);
        if (!(reach < 0x1p100))
            return false;
        const auto deviation = static_cast<__int128>(reach);
        const __int128 low = gain ? std::min(*gain * lowest_, *gain * highest_) : 0;
        const __int128 high = gain ? std::max(*gain * lowest_, *gain * highest_) : 0;
        return whole_number_as<T>(low - deviation) && whole_number_as<T>(high + deviation);
    }
}

template class value_survey<std::int8_t>;
template class value_survey<std::uint8_t>;
template class value_survey<std::int16_t>;
template class value_survey<std::uint16_t>;
template class value_survey<std::int32_t>;
template class value_survey<std::uint32_t>;
template class value_survey<std::int64_t>;
template class value_survey<std::uint64_t>;
template class value_survey<float>;
template class value_survey<double>;

} // namespace ostrana::signal
