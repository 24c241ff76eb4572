// The values a C3D file can keep, checked where a script gives them: a value the export would
// change or refuse is refused before anything changes, naming the value and what is allowed.
// Each check throws swig_error(runtime_error, ...) (a RuntimeError).
#pragma once

#include <pembrix/float32_limits.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qvt {

// POINT:USED and ANALOG:USED are 16-bit words.
inline constexpr int max_file_channels = 65535;

// Whether a number is finite and rounds to a finite single-precision number (NaN and the
// infinities do not): below FLT_MAX plus half a unit in the last place in magnitude, the store and
// the file keep it as the nearest single-precision number; a larger one would become an infinity.
using pembrix::rounds_to_finite_float32;
// The finite numbers rounds_to_finite_float32 takes, as the refusals state them: "greater than
// -3.4028235677973366e+38 and less than 3.4028235677973366e+38, which <keeper> keeps as the
// nearest single-precision number (at most 3.4028235e+38 in magnitude)".
std::string single_precision_bounds(std::string_view keeper);

// A point rate: a finite number above 0 that the file's single-precision POINT:RATE keeps, whose
// analog rate (rate x samples_per_frame) ANALOG:RATE keeps too, and at which the acquisition's
// start time (in seconds) still gives a finite single-precision first frame.
void check_point_rate(double rate, double samples_per_frame, float start_time);
// A number of analog samples per frame: at least 1 ("Ratio cannot be lower than 1"), and whose
// analog rate (point_rate x samples_per_frame) ANALOG:RATE keeps.
void check_samples_per_frame(int samples_per_frame, float point_rate);

// An event time in seconds: a finite number that EVENT:TIMES keeps in single precision
// (rounds_to_finite_float32). Gives the nearest single-precision time.
float checked_event_time(double time);
// A value of a point or analog channel: NaN (no value), an infinity, or a finite number that the
// file keeps as the nearest single-precision number (rounds_to_finite_float32). channel names it in
// the refusal ("Invalid value of the channel '<channel>': <value>. ...").
void check_channel_value(double value, std::string_view channel);

// An event id: the 16 bits of EVENT:ICON_IDS.
void check_event_id(int id);

// A number of point or analog channels: 0 to max_file_channels. what names them ("point",
// "analog").
void check_channel_count(int count, const char* what);

// The header's maximum interpolation gap: an unsigned 16-bit word.
void check_interpolation_gap(int gap);

} // namespace qvt
