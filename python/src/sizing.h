// Sizing an acquisition: the frame counts of the channel groups with their channel sets, and
// the number of point and analog channels. Shared by new acquisitions and the frame and count
// setters of the point, analog and frame families.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/data_store.h>

#include <cstdint>

namespace qvt {

// Every point group under "Format/Data" gets frames as "NumSamples" and its channel sets the
// dimensions (3, 1, frames): new frames hold the fill value (NaN), frames beyond the count are
// dropped. Sets the store cannot resize (sets of region references) keep their size, the store
// logging why. Throws the group message when "Format/Data" is missing, and
// swig_error(runtime_error, "The number of frames cannot be negative") before any change.
void resize_point_channels(ostrana::data_store store, int frames);
// The same for one group, whose components follow its "DeviceType".
void resize_group_channels(ostrana::data_group group, std::uint64_t frames);
// Throws the negative-count message of resize_point_channels for frames below 0, so that a
// caller can refuse the count before any other change.
void check_frame_count(int frames);

// A count computed in floating point, truncated toward zero; negative values and NaN give 0,
// values beyond the signed 64-bit range its largest value.
std::int64_t whole_count(double count);

// Writes samples into the "NumSamples" of "Format/Data/AnalogsExport" (the group message when
// it is missing) and resizes its channel sets to (1, 1, samples) as resize_group_channels does:
// new samples hold the fill value (NaN), samples beyond the count are dropped.
void set_analogs_export_samples(ostrana::data_store store, std::uint64_t samples);

// The change of qvtSetPointNumber: with more point channels than count, deletes those whose
// index is at least count; otherwise appends to "Markers" the unnamed points of the indices from
// the current count up to count - 1. Throws, before any change, the message of
// check_channel_count for a count no file holds, then the group message when "Format/Data" is
// missing and the messages of create_channel.
void set_point_count(ostrana::data_store store, int count);

// Creates in markers the point channels "unamed_<i>" of the indices first to end - 1, each with
// an empty description and "MetricType" "marker"; channels made before a failure stay.
void create_unnamed_point_channels(ostrana::data_group markers, int first, int end);

// Creates on an analog channel, after the attributes of create_channel and in this order, the
// scalar attributes "Gain" (int32) 0, "Offset" (float32) 0, "Scale" (float32) 1 and
// "MetricType" "Analog".
void create_analog_attributes(ostrana::data_set channel);

// Creates in the analog group the channels "unamed_<i>" of the indices current to
// requested - 1, each with "Gain" (int32) 0, "Offset" (float32) 0, "Scale" (float32) 1 and
// "MetricType" "Analog" after the attributes of create_channel; channels made before a failure
// stay.
void append_unnamed_channels(ostrana::data_group analogs, int current, int requested);

} // namespace qvt
