// The values a C3D file can keep.
#include "binding.h"

#include <fmt/format.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace qvt {

std::string single_precision_bounds(std::string_view keeper)
{
    // FLT_MAX goes in as a float and prints in its shortest form, 3.4028235e+38; as a double it
    // would print as 3.4028234663852886e+38.
    return fmt::format("greater than {} and less than {}, which {} keeps as the nearest single-precision number (at "
                       "most {} in magnitude)",
                       -pembrix::float32_rounding_limit, pembrix::float32_rounding_limit, keeper, FLT_MAX);
}

namespace {

std::string rate_rules(double samples_per_frame)
{
    // Dividing by the samples per frame gives the highest point rate whose analog rate still fits:
    // with 10 samples, about 3.4e37 frames per second.
    return fmt::format("A point rate must be a finite number of frames per second from {} to {}: the file keeps the "
                       "point rate and the analog rate ({} samples per frame times the point rate) in single "
                       "precision",
                       std::numeric_limits<float>::denorm_min(), static_cast<double>(FLT_MAX) / samples_per_frame,
                       samples_per_frame);
}

} // namespace

void check_point_rate(double rate, double samples_per_frame, float start_time)
{
    // The order matters: converting to float is defined only for a number in range, so the first
    // test guards the second. The second refuses negative rates and those so small that they
    // become 0, such as 1e-46. The third catches a rate that fits alone but not times the samples:
    // 1e38 with 10 samples gives 1e39.
    const bool allowed = rounds_to_finite_float32(rate) && static_cast<float>(rate) > 0.0f &&
                         rounds_to_finite_float32(rate * samples_per_frame);
    if (!allowed)
        throw swig_error(runtime_error, fmt::format("Invalid point rate: {}. {}", rate, rate_rules(samples_per_frame)));
    // The first frame is the start time times the rate: it must stay a number the file can keep.
    const float first_frame = start_time * static_cast<float>(rate);
    // A product too large for a float becomes an infinity, as with 10 s at 1e38 frames per second.
    // The message works it out again in double and so can show 1e+39.
    if (!std::isfinite(first_frame))
        throw swig_error(runtime_error,
                         fmt::format("Invalid point rate: {}. The acquisition starts at {} s: at this rate its first "
                                     "frame would be {:g}, beyond the single-precision numbers the file keeps it in",
                                     rate, start_time, static_cast<double>(start_time) * rate));
}

void check_samples_per_frame(int samples_per_frame, float point_rate)
{
    if (samples_per_frame < 1)
        throw swig_error(runtime_error, "Ratio cannot be lower than 1");
    // Worked out in double, where even the largest float times the largest int stays finite, so
    // the check sees the true size.
    const double analog_rate = static_cast<double>(point_rate) * samples_per_frame;
    if (!rounds_to_finite_float32(analog_rate))
        throw swig_error(runtime_error,
                         fmt::format("Invalid number of analog samples per frame: {}. At the point rate {} the analog "
                                     "rate would be {:g}, beyond the single-precision number the file keeps it in",
                                     samples_per_frame, point_rate, analog_rate));
}

float checked_event_time(double time)
{
    if (!rounds_to_finite_float32(time))
        throw swig_error(runtime_error, fmt::format("Invalid event time: {}. An event time must be a number of seconds {}",
                                                    time, single_precision_bounds("the file")));
    // The check above keeps this conversion defined; rounding can still change the value: 0.1
    // gives about 0.10000000149.
    return static_cast<float>(time);
}

void check_channel_value(double value, std::string_view channel)
{
    // NaN and the infinities have float forms and pass; only a finite number that would turn into
    // an infinity, such as 1e39, is refused.
    if (std::isfinite(value) && !rounds_to_finite_float32(value))
        throw swig_error(runtime_error,
                         fmt::format("Invalid value of the channel '{}': {}. A channel value must be NaN, an infinity "
                                     "or a number {}",
                                     channel, value, single_precision_bounds("the file")));
}

void check_event_id(int id)
{
    constexpr int lowest = std::numeric_limits<std::int16_t>::min();
    constexpr int highest = std::numeric_limits<std::int16_t>::max();
    // Tested as an int, before any narrowing: cut to 16 bits, 40000 would turn into -25536.
    if (id < lowest || id > highest)
        throw swig_error(runtime_error,
                         fmt::format("Invalid event id: {}. An event id must be from {} to {}, the 16 bits the file "
                                     "keeps it in (-1 for none)",
                                     id, lowest, highest));
}

void check_channel_count(int count, const char* what)
{
    // Both ends are allowed: 0 and 65535 pass, 65536 does not.
    if (count < 0 || count > max_file_channels)
        throw swig_error(runtime_error, fmt::format("Invalid number of {} channels: {}. The number must be from 0 to "
                                                    "{}, the channels a C3D file can hold",
                                                    what, count, max_file_channels));
}

void check_interpolation_gap(int gap)
{
    constexpr int highest = std::numeric_limits<std::uint16_t>::max();
    // The range is unsigned, unlike that of the event id: 40000 passes here, while -1 is refused,
    // as it would wrap to 65535 in the file's word.
    if (gap < 0 || gap > highest)
        throw swig_error(runtime_error, fmt::format("Invalid maximum interpolation gap: {}. The gap must be from 0 to "
                                                    "{} frames, the 16 bits the file keeps it in",
                                                    gap, highest));
}

} // namespace qvt
