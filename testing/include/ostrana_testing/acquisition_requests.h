// The callable configurations with which the Python module reshapes an imported acquisition (its
// point and analog splits) and rebuilds a force platform from the split analog channels, each
// evaluated on the acquisition's root group.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ostrana_testing {

// The reader's point groups under "Format/Data" and the point type each receives, in its order.
inline const std::pair<const char*, const char*> point_groups[] = {
    {"Angles", "angle"}, {"Forces", "force"}, {"Markers", "marker"}, {"Moments", "moment"}, {"Powers", "power"}};

// The reader's label filter for one point type: the label of every channel of that type, in
// channel order (a label shared by two such channels is listed twice).
inline std::vector<std::string> labels_of_type(const std::vector<std::string>& labels,
                                               const std::vector<std::string>& types, const std::string& type)
{
    std::vector<std::string> filter;
    for (std::size_t j = 0; j < std::min(labels.size(), types.size()); ++j)
        if (types[j] == type)
            filter.push_back(labels[j]);
    return filter;
}

// One point group: the channels whose labels the filter lists, into "Format/Data/<group>".
inline nlohmann::json point_split_request(const std::string& group, const std::vector<std::string>& labels_filter)
{
    return {{"callable_unit", "zandok.data-modifier.split-set"},
            {"SourceSet", "Format/Data/Points"},
            {"LabelsFilter", labels_filter},
            {"DestinationGroup", "Format/Data/" + group},
            {"SourceAttributesSplit", std::vector<std::string>{"Units", "Unit", "Types", "MetricType", "Labels",
                                                               "Label", "Descriptions", "Description"}}};
}

// Every analog channel, into "Format/Data/AnalogsExport".
inline nlohmann::json analog_split_request()
{
    return {{"callable_unit", "zandok.data-modifier.split-set"},
            {"SourceSet", "Format/Data/Analogs"},
            {"SourceAttributesSplit",
             std::vector<std::string>{"Units", "Unit", "Gain", "Gain", "Scales", "Scale", "Descriptions",
                                      "Description", "Labels", "Label", "Scale", "Scale", "Offsets", "Offset",
                                      "Types", "MetricType"}},
            {"DestinationGroup", "Format/Data/AnalogsExport"}};
}

// Platform n (from 1) of FORCE_PLATFORM, built from the split analog channels into
// "Devices/ForcePlate/FP<n>".
inline nlohmann::json platform_detect_request(int n)
{
    return {{"callable_unit", "org.c3d.forceplate-detect"},
            {"SourceGroup", "Format/Data/AnalogsExport"},
            {"MetadataSourceGroup", ""},
            {"DestinationGroup", "Devices/ForcePlate/FP" + std::to_string(n)},
            {"ForceplateIndex", n - 1}};
}

} // namespace ostrana_testing
