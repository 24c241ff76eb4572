// The acquisition's static tables and the tree of a new acquisition.
#include "binding.h"

namespace qvt::layout {

const std::map<std::string, std::string>& point_type_groups()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The map sorts by type name, which sets the order of every table derived from it.
    static const std::map<std::string, std::string> table = {
        {"angle", angles}, {"force", forces}, {"marker", markers}, {"moment", moments}, {"power", powers},
    };
    return table;
}

const std::map<std::string, std::string>& group_point_types()
{
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> inverse;
        // The order survives the inversion only because the group names sort as their types do.
        // Were two types to share a group, emplace would keep the first.
        for (const auto& [type, group] : point_type_groups())
            inverse.emplace(group, type);
        return inverse;
    }();
    return table;
}

const std::array<std::string, 5>& point_group_names()
{
    static const std::array<std::string, 5> names = [] {
        std::array<std::string, 5> in_order;
        std::size_t i = 0;
        // at() throws if the table outgrows the array, so a sixth point type also needs a larger
        // array here and in the header.
        for (const auto& entry : point_type_groups())
            in_order.at(i++) = entry.second;
        return in_order;
    }();
    return names;
}

const std::map<std::string, ostrana::data_type>& format_type_table()
{
    // Not the exact inverse of format_name_of: an int32 is named "Integer", but "Integer" leads
    // back to int16, so going through the name can narrow the type.
    static const std::map<std::string, ostrana::data_type> table = {
        {"Integer", ostrana::dt_int16},
        {"Byte", ostrana::dt_int8},
        {"Char", ostrana::dt_string},
        {"Real", ostrana::dt_float32},
    };
    return table;
}

std::string format_name_of(ostrana::data_type type)
{
    // Codes 101 to 112 are the set-of-references types, each 100 above its base type: 112 becomes
    // 12. Code 100 and codes above 112 stay as they are.
    const auto base = type > 100 && type <= 112 ? static_cast<ostrana::data_type>(type - 100) : type;
    switch (base)
    {
    case ostrana::dt_boolean:
    case ostrana::dt_int8:
    case ostrana::dt_uint8: return "Byte";
    case ostrana::dt_int16:
    case ostrana::dt_uint16:
    case ostrana::dt_int32:
    case ostrana::dt_uint32:
    case ostrana::dt_int64:
    case ostrana::dt_uint64: return "Integer";
    case ostrana::dt_float32:
    case ostrana::dt_float64: return "Real";
    case ostrana::dt_string: return "Char";
    default: return "UNKNOWN";
    }
}

const std::map<std::int32_t, double>& analog_gain_ranges()
{
    // Code 0 has range 0.0, so a caller dividing by the range must treat it apart. Ranges halve
    // from code 1 to 4, but code 5 breaks the pattern, so a table is needed.
    static const std::map<std::int32_t, double> table = {
        {0, 0.0}, {1, 10000.0}, {2, 5000.0}, {3, 2500.0}, {4, 1250.0}, {5, 1000.0},
    };
    return table;
}

const std::array<std::int32_t, 4>& analog_resolutions()
{
    static const std::array<std::int32_t, 4> bits = {8, 12, 14, 16};
    return bits;
}

const std::map<std::int32_t, std::string>& event_type_names()
{
    static const std::map<std::int32_t, std::string> table = {
        {0, "General"}, {1, "Foot Strike"}, {2, "Foot Off"},
    };
    return table;
}

const std::array<std::string, 4>& foot_strike_aliases()
{
    // The last spelling equals the name of event type 1 in event_type_names, so the type's own
    // name also counts as a label for it.
    static const std::array<std::string, 4> aliases = {"Foot_Strike", "FS", "FootStrike", "Foot Strike"};
    return aliases;
}

const std::array<std::string, 4>& foot_off_aliases()
{
    static const std::array<std::string, 4> aliases = {"Foot_Off", "FO", "FootOff", "Foot Off"};
    return aliases;
}

ostrana::data_group create_channel_group(ostrana::data_group parent, const std::string& name,
                                         const std::string& device)
{
    ostrana::data_group group = parent.create_group(name);
    create_scalar_attribute(group, device_type, device);
    // The argument's type decides the stored element type: the braces make this int64, and 0.0
    // below makes float64.
    create_scalar_attribute(group, num_samples, std::int64_t{0});
    create_scalar_attribute(group, sample_rate, 0.0);
    create_scalar_attribute(group, start_time, 0.0);
    return group;
}

void create_acquisition_layout(ostrana::data_store store)
{
    ostrana::data_group root = store.root();
    root.create_group(format_group);
    // Kept because the channel groups below are made under it by their short names, while the
    // other paths here start at the root.
    ostrana::data_group data = root.create_group(data_group);
    root.create_group(metadata_group);
    create_scalar_attribute(root.create_group(analog_metadata_group), analog_bits, std::int32_t{default_analog_bits});
    ostrana::data_group header = root.create_group(header_group);
    create_scalar_attribute(header, analog_samples_per_frame, std::int32_t{0});
    create_scalar_attribute(header, max_interpolation_gap, std::int32_t{0});
    create_scalar_attribute(header, total_analog_samples, std::int32_t{0});
    // The events group takes only the device type, not the sample count, rate and start time, so
    // create_channel_group is not used.
    create_scalar_attribute(root.create_group(events_group), device_type, events_device);
    for (const auto& group : point_group_names())
        create_channel_group(data, group, mocap_device);
    // Any device type but "Mocap" means one component per channel, so this group is kept out of
    // the loop above.
    create_channel_group(data, analogs_export, emg_device);
}

} // namespace qvt::layout
