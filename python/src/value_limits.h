// The values a C3D file can keep, checked where a script gives them: a value the export would
// change or refuse is refused before anything changes, naming the value and what is allowed.
// Each check throws swig_error(runtime_error, ...) (a RuntimeError).
#pragma once

#include <cstdint>
#include <string_view>

namespace qvt {

// POINT:USED and ANALOG:USED are 16-bit words.
inline constexpr int max_file_channels = 65535;

// A point rate: a finite number above 0 that the file's single-precision POINT:RATE keeps, whose
// analog rate (rate x samples_per_frame) ANALOG:RATE keeps too, and at which the acquisition's
// start time (in seconds) still gives a finite single-precision first frame.
void check_point_rate(double rate, double samples_per_frame, float start_time);
// A number of analog samples per frame: at least 1 ("Ratio cannot be lower than 1"), and whose
// analog rate (point_rate x samples_per_frame) ANALOG:RATE keeps.
void check_samples_per_frame(int samples_per_frame, float point_rate);

// An event time in seconds: finite, within the single-precision range EVENT:TIMES keeps. Gives
// the time in single precision.
float checked_event_time(double time);
// A value of a point or analog channel: NaN (no value), an infinity, or a finite number within
// the single-precision range the file keeps coordinates and samples in. channel names it in the
// refusal ("Invalid value of the channel '<channel>': <value>. ...").
void check_channel_value(double value, std::string_view channel);

// An event id: the 16 bits of EVENT:ICON_IDS.
void check_event_id(int id);

// A number of point or analog channels: 0 to max_file_channels. what names them ("point",
// "analog").
void check_channel_count(int count, const char* what);

// The header's maximum interpolation gap: an unsigned 16-bit word.
void check_interpolation_gap(int gap);

} // namespace qvt
