// Imports a C3D file through the C3D plug-in as a host does, runs the plug-in's callables on the
// result (after the analog split the binding makes), and prints the store as JSON: for the
// comparison with the independent Python reader.
//   c3d_store_dump <plug-in> <file>
// Each group is {"attributes": {...}, "groups": {...}, "sets": {...}}; a set or an attribute is
// {"type": code, "shape": [...], "values": [...]} in row-major order (NaN as null). The root's
// "warnings" lists the warnings the import logged, in order.
#include "c3d_test_support.h"

#include <ostrana/data_errc.h>

#include <ostrana_testing/log_capture.h>

#include <pembrix/logger_registry.h>

#include <iostream>

namespace {

using nlohmann::json;

template <typename T>
json numbers(const std::vector<T>& values)
{
    json out = json::array();
    for (const T& v : values)
        out.push_back(v);
    return out;
}

json shape_of(const ostrana::data_shape& shape)
{
    return shape.dimensions();
}

json attribute_json(const ostrana::data_attribute& a)
{
    json out{{"type", static_cast<int>(a.type())}, {"shape", shape_of(a.shape())}};
    if (a.type() == ostrana::dt_string)
    {
        std::vector<std::string> texts;
        a.read_values(texts);
        out["values"] = texts;
    }
    else if (a.type() == ostrana::dt_float32 || a.type() == ostrana::dt_float64)
    {
        std::vector<double> values;
        a.read_values(values);
        out["values"] = numbers(values);
    }
    else
    {
        std::vector<std::int64_t> values;
        a.read_values(values);
        out["values"] = numbers(values);
    }
    return out;
}

template <typename Object>
json attributes_json(const Object& object)
{
    json out = json::object();
    for (const auto& name : object.list_attributes_name())
        out[name] = attribute_json(object.retrieve_attribute(name));
    return out;
}

json group_json(const ostrana::data_group& group)
{
    json out{{"attributes", attributes_json(group)}, {"groups", json::object()}, {"sets", json::object()}};
    for (const auto& name : group.list_set_children_name())
    {
        const ostrana::data_set set = group.retrieve_set(name);
        std::vector<double> values;
        set.read_values(values);
        out["sets"][name] = {{"type", static_cast<int>(set.type())},
                             {"shape", shape_of(set.shape(false))},
                             {"values", numbers(values)},
                             {"attributes", attributes_json(set)}};
    }
    for (const auto& name : group.list_group_children_name())
        out["groups"][name] = group_json(group.retrieve_group(name));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: c3d_store_dump <plug-in> <file>\n";
        return 2;
    }
    // The plug-in's streams take the default sink when it is loaded.
    ostrana_testing::log_capture streams("streams");
    pembrix::install_default_log_sink(streams.sink());
    pembrix::set_default_log_level(pembrix::log_level::warning);
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    if (!manager.load(&handle, argv[1]))
    {
        std::cerr << "cannot load the plug-in " << argv[1] << "\n";
        return 2;
    }
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    const pembrix::status imported = ostrana_testing::import_c3d_file(root, argv[2]);
    const std::vector<std::string> warnings = streams.messages_starting_with("warning: ");
    if (!imported)
    {
        std::cerr << imported.message("\n - ") << "\n";
        return 1;
    }
    json callables = json::object();
    c3d_testing::split_analogs(root);
    callables["events"] = c3d_testing::detect_events(root).value();
    callables["rotations"] = c3d_testing::detect_rotations(root).value();
    std::int32_t platforms = 0;
    const ostrana::data_group metadata = root.retrieve_group("Format/Metadata");
    if (metadata.exists_group("FORCE_PLATFORM"))
        metadata.retrieve_group("FORCE_PLATFORM").retrieve_attribute("USED").read(platforms);
    for (int n = 1; n <= platforms; ++n)
        callables["platforms"].push_back(c3d_testing::detect_platform(root, n).value());
    json out = group_json(root);
    out["callables"] = callables;
    out["warnings"] = warnings;
    std::cout << out.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    pembrix::install_default_log_sink(nullptr);
    return 0;
}
