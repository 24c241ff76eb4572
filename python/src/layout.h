// The acquisition's fixed tree: the paths, group and attribute names every family reads and
// writes, the static tables of names and codes that go with them, and the building of the tree
// of a new acquisition.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/data_store.h>
#include <ostrana/data_type.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace qvt::layout {

// Paths from the store's root ("/"-joined, no leading or trailing "/").
inline constexpr const char* format_group = "Format";
inline constexpr const char* data_group = "Format/Data";
inline constexpr const char* header_group = "Format/Header";
inline constexpr const char* events_group = "Format/Events";
inline constexpr const char* metadata_group = "Format/Metadata";
inline constexpr const char* analog_metadata_group = "Format/Metadata/ANALOG";
inline constexpr const char* analogs_export_group = "Format/Data/AnalogsExport";
inline constexpr const char* segments_group = "Format/Data/Skeleton/Segments";
// The poses of a segment group (one 4 x 4 matrix per sample).
inline constexpr const char* pose_set = "T_SCS";
inline constexpr const char* force_plates_group = "Devices/ForcePlate";
// The sets an import leaves with every point, respectively analog, channel of the file.
inline constexpr const char* imported_points_set = "Format/Data/Points";
inline constexpr const char* imported_analogs_set = "Format/Data/Analogs";
// The set an import leaves with the rotations of a file that has some.
inline constexpr const char* imported_rotations_set = "Format/Data/Rotations";

// Force platforms: their metadata, the devices group the rebuild fills and its platform groups
// ("FP" and the platform number from 1), and the wrench sets of a platform group.
inline constexpr const char* force_platform_metadata_group = "Format/Metadata/FORCE_PLATFORM";
inline constexpr const char* devices_group = "Devices";
inline constexpr const char* force_plates = "ForcePlate";
inline constexpr const char* force_plate_prefix = "FP";
inline constexpr const char* wrench_hardware_origin = "W_HO";
inline constexpr const char* wrench_hardware_origin_local = "W_HO^LCS";
inline constexpr const char* wrench_point_of_application = "W_POA";
inline constexpr const char* wrench_point_of_application_local = "W_POA^LCS";

// Group names under "Format/Data".
inline constexpr const char* markers = "Markers";
inline constexpr const char* angles = "Angles";
inline constexpr const char* forces = "Forces";
inline constexpr const char* moments = "Moments";
inline constexpr const char* powers = "Powers";
inline constexpr const char* analogs_export = "AnalogsExport";

// Attributes of the channel groups.
inline constexpr const char* device_type = "DeviceType";
inline constexpr const char* num_samples = "NumSamples";
inline constexpr const char* sample_rate = "SampleRate";
inline constexpr const char* start_time = "StartTime";

// Device types: "Mocap" groups hold three components per channel, any other one.
inline constexpr const char* mocap_device = "Mocap";
inline constexpr const char* emg_device = "EMG";
inline constexpr const char* imported_analog_device = "ADC";
inline constexpr const char* events_device = "EventToExport";
inline constexpr const char* metadata_device = "Metadata";

// Attributes of the channel sets.
inline constexpr const char* label = "Label";
inline constexpr const char* description = "Description";
inline constexpr const char* unit = "Unit";
inline constexpr const char* units = "Units";
inline constexpr const char* relative_set_index = "RelativeSetIndex";
inline constexpr const char* metric_type = "MetricType";
inline constexpr const char* gain = "Gain";
inline constexpr const char* offset = "Offset";
inline constexpr const char* scale = "Scale";
inline constexpr const char* devices_index = "DevicesIndex";
// On an analog channel a read made: the name the read gave its set (kept through relabels), by
// which FORCE_PLATFORM:CHANNEL, through ANALOG:LABELS, finds it. (A relabel in an acquisition
// with force platforms whose read did not write it writes it on the moved set.)
inline constexpr const char* original_name = "OriginalName";
// On the analog group of an acquisition whose read wrote "OriginalName" on every channel it
// made: a channel without one was made after the read and is never a force platform's.
inline constexpr const char* keeps_original_names = "KeepsOriginalNames";
// On an event set whose "Icons" holds the id as qvtSetEventId set it, 0 included: without it, 0
// stands for no id (what an append of -1 and a read store) unless "Type" is "General".
inline constexpr const char* explicit_icons = "ExplicitIcons";
// On a point group: the unit parameter of its type (POINT:UNITS for the markers, ANGLE_UNITS
// for the angles, ...) was set by a metadata edit. The C3D export makes that parameter from the
// unit of the type's first point when it has one: it then says so whenever the file will not hold
// the value set, whatever came after the edit (points appended, retyped or given units).
inline constexpr const char* unit_parameter_set = "UnitParameterSet";

// Values written into new channels.
inline constexpr const char* unknown_unit = "Unknown";
inline constexpr const char* analog_metric = "Analog";
// The name of an unnamed channel is this prefix and its index (the spelling is the format's).
inline constexpr const char* unnamed_prefix = "unamed_";

// Attributes of "Format/Header" and "Format/Metadata/ANALOG".
inline constexpr const char* analog_samples_per_frame = "NumberAnalogSamplesPerPointSample";
inline constexpr const char* max_interpolation_gap = "PointMaximumInterpolationGap";
inline constexpr const char* total_analog_samples = "TotalAnalogSamplesPer3dSample";
inline constexpr const char* analog_bits = "BITS";
inline constexpr int default_analog_bits = 12;

// The point type of the markers, the type unnamed points get.
inline constexpr const char* marker_type = "marker";

// Point type to point group ("angle" -> "Angles", ...). Iterating it gives the one order every
// walk over the point groups uses: Angles, Forces, Markers, Moments, Powers.
const std::map<std::string, std::string>& point_type_groups();
// Its inverse, in the same order.
const std::map<std::string, std::string>& group_point_types();
// The five point group names in that order.
const std::array<std::string, 5>& point_group_names();

// C3D parameter format name to element type: "Integer" int16, "Byte" int8, "Char" string,
// "Real" float32.
const std::map<std::string, ostrana::data_type>& format_type_table();
// The format name of an element type (a set-of-references type as its base type); "UNKNOWN"
// for the invalid and mixed-reference types.
std::string format_name_of(ostrana::data_type type);

// Gain code (0 to 5) to input range.
const std::map<std::int32_t, double>& analog_gain_ranges();
// The analog resolutions in bits a store may hold: 8, 12, 14, 16.
const std::array<std::int32_t, 4>& analog_resolutions();

// Event id to event type: 0 "General", 1 "Foot Strike", 2 "Foot Off".
const std::map<std::int32_t, std::string>& event_type_names();
// Labels that give the event type "Foot Strike", respectively "Foot Off".
const std::array<std::string, 4>& foot_strike_aliases();
const std::array<std::string, 4>& foot_off_aliases();

// Creates the group with its four attributes: DeviceType = device, NumSamples (int64) 0,
// SampleRate and StartTime (float64) 0.0.
ostrana::data_group create_channel_group(ostrana::data_group parent, const std::string& name,
                                         const std::string& device);

// The tree of a new acquisition: Format, Format/Data, Format/Metadata, Format/Metadata/ANALOG
// with BITS = 12, Format/Header with its three int32 counts at 0, Format/Events with its device
// type, then the five point groups ("Mocap") and the analog group ("EMG").
void create_acquisition_layout(ostrana::data_store store);

} // namespace qvt::layout
