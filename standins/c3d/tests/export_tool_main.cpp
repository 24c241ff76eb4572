// Lays out an acquisition as the Python module does, exports it through the C3D plug-in, and
// prints as JSON what the written file must hold, for check_export_with_reader.py:
//   c3d_export_tool <c3d plug-in> <data-modifier plug-in> <output.c3d> <case>
// case: "scripted" (a new acquisition as a script fills it), "many-channels" (more than 255
// points and analog channels), or the path of a C3D file, read as the module reads it (the JSON
// is then {}: the checker compares the output with that file).
#include "acquisition_layout.h"

#include <iostream>

namespace {

using nlohmann::json;
using namespace c3d_testing;

json number(double v)
{
    return std::isnan(v) ? json(nullptr) : json(v);
}

// What the plan puts in the acquisition, independently of the store and the exporter.
json expected(const scripted_acquisition& a)
{
    json points = json::array();
    for (int p = 0; p < a.markers + a.angles; ++p)
    {
        const bool marker = p < a.markers;
        json values = json::array();
        for (int f = 0; f < a.frames; ++f)
        {
            json xyz = json::array();
            for (int c = 0; c < 3; ++c)
                xyz.push_back(number(point_value(static_cast<std::size_t>(p), c, static_cast<std::uint64_t>(f))));
            values.push_back(xyz);
        }
        points.push_back({{"label", marker ? numbered("M", p) : numbered("A", p - a.markers)},
                          {"description", "point " + std::to_string(p)},
                          {"unit", marker ? "mm" : "deg"},
                          {"kind", marker ? "marker" : "angle"},
                          {"values", values}});
    }
    json analogs = json::array();
    for (int i = 0; i < a.analogs; ++i)
    {
        json values = json::array();
        for (int s = 0; s < a.frames * a.ratio; ++s)
            values.push_back(analog_value(static_cast<std::size_t>(i), static_cast<std::uint64_t>(s)));
        analogs.push_back({{"label", numbered("EMG", i)},
                           {"description", "muscle " + std::to_string(i)},
                           {"unit", "V"},
                           {"gain", i % 6},
                           {"values", values}});
    }
    json events = json::array();
    for (const auto& ev : scripted_events)
    {
        // The label the set's name keeps: underscores go with the naming.
        std::string label = ev.label;
        std::erase(label, '_');
        events.push_back({{"context", ev.context},
                          {"label", label},
                          {"time", ev.time},
                          {"subject", ev.subject},
                          {"description", ev.description},
                          {"icon", ev.id}});
    }
    return {{"points", points},
            {"analogs", analogs},
            {"point_rate", a.rate},
            {"analog_rate", a.rate * a.ratio},
            {"ratio", a.ratio},
            {"frames", a.frames},
            {"first_frame", a.first_frame + 1},
            {"events", events}};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: c3d_export_tool <c3d plug-in> <data-modifier plug-in> <output.c3d> <case>\n";
        return 2;
    }
    ostrana::plugin_manager manager;
    ostrana::plugin_handle c3d;
    ostrana::plugin_handle modifier;
    if (!manager.load(&c3d, argv[1]) || !manager.load(&modifier, argv[2]))
    {
        std::cerr << "cannot load the plug-ins\n";
        return 2;
    }
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    const std::string which = argv[4];
    json out = json::object();
    if (which == "scripted" || which == "many-channels")
    {
        const scripted_acquisition plan = which == "many-channels" ? many_channels : scripted_acquisition{};
        build_scripted_acquisition(root, plan);
        out = expected(plan);
    }
    else if (const pembrix::status s = read_acquisition(root, which); !s)
    {
        std::cerr << "reading " << which << " failed: " << s.message("\n - ") << "\n";
        return 1;
    }
    if (const pembrix::status s = export_file(root, argv[3]); !s)
    {
        std::cerr << "the export failed: " << s.message("\n - ") << "\n";
        return 1;
    }
    std::cout << out.dump() << "\n";
    return 0;
}
