// Demonstration program: the typical request end to end. It sets up file logging the way a host
// does, turns the operation history on, loads a plug-in by path, evaluates its callable from JSON
// configurations on a group of an in-memory store, runs a YAML pipeline of that callable (with a
// sub-pipeline) on another group, draws the pipeline as a DOT graph rendered to SVG, imports a
// C3D file through the C3D plug-in and detects its events, splits its points and analogs into
// channel sets, computes the ground reaction wrenches of its force platforms, filters one of its
// markers, and dumps the store to an HDF5 file.
#include <ostrana/callable_builder.h>
#include <ostrana/callable_pipeline.h>
#include <ostrana/callable_pipeline_dot_exporter.h>
#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/callable_pipeline_loader.h>
#include <ostrana/data_attribute.h>
#include <ostrana/data_importer.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>
#include <ostrana/history_observer.h>
#include <ostrana/history_storage_buffer.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/version.h>

#include <pembrix/io_file.h>
#include <pembrix/log.h>
#include <pembrix/status.h>
#include <pembrix/uuid.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Loads a pipeline file and registers the pipeline in the process-wide factory.
bool register_pipeline_file(const std::filesystem::path& path)
{
    auto pipeline = std::make_unique<ostrana::callable_pipeline>();
    pembrix::status status = ostrana::callable_pipeline_loader().load_file(path, *pipeline);
    if (status)
    {
        std::cout << "Pipeline " << pipeline->identifier() << " loaded from " << path.filename().string() << "\n";
        status = ostrana::get_callable_pipeline_factory().register_pipeline(std::move(pipeline));
    }
    if (!status)
        std::cout << "Could not load " << path.string() << ":\n\t" << status.message("\n\t - ") << "\n";
    return static_cast<bool>(status);
}

// A path as a program's argument: a relative one starts with "./", so that a folder named "-out"
// or "--help" is never read as an option.
std::string argument_path(const std::filesystem::path& path)
{
    return path.is_absolute() ? path.string() : (std::filesystem::path(".") / path).string();
}

// Graphviz's dot renders the graph to SVG; it is started directly, without a shell, so that no
// path is ever read as a command. Its warnings (it knows no "outline" style) go to a file.
bool render_svg(const std::filesystem::path& dot, const std::filesystem::path& svg,
                const std::filesystem::path& warnings)
{
    std::vector<std::string> words = {"dot", "-Tsvg", argument_path(dot), "-o", argument_path(svg)};
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, warnings.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "dot", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(svg);
}

// The history as the program's own short listing: which evaluation each engine operation ran in.
void print_history(ostrana::history_observer& observer)
{
    const auto history = observer.retrieve_history();
    if (!history)
        return;
    std::cout << "History:\n";
    for (const ostrana::history_operation& operation : *history)
    {
        std::cout << "  " << operation.name() << "  id " << pembrix::to_string(operation.id());
        if (!operation.parent_id().is_nil())
            std::cout << "  parent " << pembrix::to_string(operation.parent_id());
        std::cout << "\n    options " << operation.options() << "\n";
        if (!operation.status().empty())
            std::cout << "    status " << operation.status() << "\n";
    }
}

// Imports a C3D file into the group through the C3D plug-in, detects its events and prints what
// it holds: counts, rates and the first marker at the first frame.
bool import_acquisition(ostrana::plugin_manager& plugins, const std::string& plugin_path,
                        const std::filesystem::path& path, ostrana::data_group acquisition)
{
    ostrana::plugin_handle c3d;
    if (!plugins.load(&c3d, plugin_path))
    {
        std::cout << "Could not load the C3D plug-in " << plugin_path << "\n";
        return false;
    }
    pembrix::io_file file;
    file.open(path, pembrix::io_device::in);
    const pembrix::status imported = ostrana::data_importer(&file).read(acquisition);
    std::cout << "Imported " << path.filename().string() << ": "
              << (imported ? "success" : imported.message("\n\t - ")) << "\n";
    if (!imported)
        return false;
    const pembrix::status events = ostrana::callable_builder().evaluate(
        acquisition, {{"callable_unit", "org.c3d.events-detect"}, {"DestinationGroup", "Format/Events"}});

    const ostrana::data_set points = acquisition.retrieve_set("Format/Data/Points");
    const ostrana::data_set analogs = acquisition.retrieve_set("Format/Data/Analogs");
    const auto point_shape = points.shape(false).dimensions();
    const auto analog_shape = analogs.shape(false).dimensions();
    std::size_t event_count = 0;
    for (const std::string& name : acquisition.retrieve_group("Format/Events").list_set_children_name())
        event_count += static_cast<std::size_t>(
            acquisition.retrieve_set("Format/Events/" + name).shape(false).num_elements());
    std::int32_t platforms = 0;
    if (acquisition.exists_group("Format/Metadata/FORCE_PLATFORM"))
        acquisition.retrieve_group("Format/Metadata/FORCE_PLATFORM").retrieve_attribute("USED").read(platforms);
    std::cout << "  " << point_shape.at(1) << " points x " << point_shape.at(2) << " frames at "
              << points.retrieve_attribute("SampleRate").read<double>() << " Hz, " << analog_shape.at(1)
              << " analog channels x " << analog_shape.at(2) << " samples at "
              << analogs.retrieve_attribute("SampleRate").read<double>() << " Hz, " << platforms
              << " force platforms, " << event_count << " events ("
              << (events ? "detected" : events.message(" - ")) << ")\n";

    std::vector<std::string> labels;
    points.retrieve_attribute("Labels").read_values(labels);
    std::vector<float> values;
    points.read_values(values);
    if (labels.empty() || point_shape.at(2) == 0)
        return true;
    // Coordinate c of point 0 at frame 0 is element (c, 0, 0) of [3, points, frames].
    const auto stride = static_cast<std::size_t>(point_shape.at(1) * point_shape.at(2));
    std::vector<std::string> units;
    points.retrieve_attribute("Units").read_values(units);
    std::cout << "  First marker: " << labels.front() << " at frame 1: (" << values[0] << ", " << values[stride] << ", "
              << values[2 * stride] << ") " << (units.empty() ? "" : units.front()) << "\n";
    return true;
}

// The shipped plug-ins that process an imported acquisition, by path.
struct processing_plugins
{
    std::string data_modifier = OSTRANA_DEMO_DATA_MODIFIER_PLUGIN;
    std::string mechanics = OSTRANA_DEMO_MECHANICS_PLUGIN;
    std::string signal = OSTRANA_DEMO_SIGNAL_PLUGIN;
};

bool load_processing_plugins(ostrana::plugin_manager& plugins, const processing_plugins& paths)
{
    bool loaded = true;
    for (const std::string& path : {paths.data_modifier, paths.mechanics, paths.signal})
    {
        ostrana::plugin_handle handle;
        if (!plugins.load(&handle, path))
        {
            std::cout << "Could not load the plug-in " << path << "\n";
            loaded = false;
        }
    }
    return loaded;
}

pembrix::status evaluate(ostrana::data_group group, const nlohmann::json& configuration)
{
    return ostrana::callable_builder().evaluate(group, configuration);
}

template <typename T, typename Object>
std::vector<T> list_attribute(const Object& object, const std::string& name)
{
    std::vector<T> values;
    if (object.exists_attribute(name))
        object.retrieve_attribute(name).read_values(values);
    return values;
}

// The Python module's reading of an acquisition: one set per channel, the points in a group per
// point type under Format/Data (Markers, Angles, ...), the analogs in Format/Data/AnalogsExport.
bool split_channels(ostrana::data_group acquisition)
{
    const ostrana::data_set points = acquisition.retrieve_set("Format/Data/Points");
    const auto labels = list_attribute<std::string>(points, "Labels");
    const auto types = list_attribute<std::string>(points, "Types");
    bool split = true;
    std::cout << "Channels split:";
    for (const auto& [group, type] : {std::pair{"Angles", "angle"}, std::pair{"Forces", "force"},
                                      std::pair{"Markers", "marker"}, std::pair{"Moments", "moment"},
                                      std::pair{"Powers", "power"}})
    {
        std::vector<std::string> filter;
        for (std::size_t j = 0; j < std::min(labels.size(), types.size()); ++j)
            if (types[j] == type)
                filter.push_back(labels[j]);
        if (filter.empty())
            continue;
        const pembrix::status status =
            evaluate(acquisition, {{"callable_unit", "zandok.data-modifier.split-set"},
                                   {"SourceSet", "Format/Data/Points"},
                                   {"LabelsFilter", filter},
                                   {"DestinationGroup", std::string("Format/Data/") + group},
                                   {"SourceAttributesSplit",
                                    std::vector<std::string>{"Units", "Unit", "Types", "MetricType", "Labels", "Label",
                                                             "Descriptions", "Description"}}});
        split = split && status;
        std::cout << " " << group << " " << (status ? std::to_string(filter.size()) : status.message(" - "));
    }
    const pembrix::status analogs = evaluate(
        acquisition, {{"callable_unit", "zandok.data-modifier.split-set"},
                      {"SourceSet", "Format/Data/Analogs"},
                      {"SourceAttributesSplit",
                       std::vector<std::string>{"Units", "Unit", "Gain", "Gain", "Scales", "Scale", "Descriptions",
                                                "Description", "Labels", "Label", "Scale", "Scale", "Offsets",
                                                "Offset", "Types", "MetricType"}},
                      {"DestinationGroup", "Format/Data/AnalogsExport"}});
    std::cout << ", AnalogsExport "
              << (analogs ? std::to_string(acquisition.retrieve_group("Format/Data/AnalogsExport")
                                               .list_set_children_name()
                                               .size())
                          : analogs.message(" - "))
              << "\n";
    return split && analogs;
}

// Components first to first + 2 of sample i, each a run of n samples.
std::string triple(const std::vector<float>& runs, std::size_t n, int first, std::size_t i, int decimals = 1)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << "(" << runs[first * n + i] << ", " << runs[(first + 1) * n + i]
        << ", " << runs[(first + 2) * n + i] << ")";
    return out.str();
}

// As the Python module rebuilds the force platforms: each built from its analog channels, then
// its wrench at the hardware origin and at the point of application, in the laboratory and in the
// platform's frame. Prints each platform's wrench at its peak vertical force.
bool compute_ground_reaction_wrenches(ostrana::data_group acquisition)
{
    std::int32_t platforms = 0;
    if (acquisition.exists_group("Format/Metadata/FORCE_PLATFORM"))
        acquisition.retrieve_group("Format/Metadata/FORCE_PLATFORM").retrieve_attribute("USED").read(platforms);
    if (platforms < 1)
    {
        std::cout << "No force platform to compute ground reaction wrenches on\n";
        return false;
    }
    std::cout << "Ground reaction wrenches of " << platforms << " force platforms (FzThreshold 10):\n";
    bool computed = true;
    for (int n = 1; n <= platforms; ++n)
    {
        const std::string platform = "ForcePlate/FP" + std::to_string(n);
        pembrix::status status = evaluate(acquisition, {{"callable_unit", "org.c3d.forceplate-detect"},
                                                        {"SourceGroup", "Format/Data/AnalogsExport"},
                                                        {"MetadataSourceGroup", ""},
                                                        {"DestinationGroup", "Devices/" + platform},
                                                        {"ForceplateIndex", n - 1}});
        ostrana::data_group devices = acquisition.retrieve_group("Devices");
        for (const auto& [location, global] : {std::pair{"hardware-origin", true}, std::pair{"hardware-origin", false},
                                               std::pair{"point-of-application", true},
                                               std::pair{"point-of-application", false}})
        {
            if (!status)
                break;
            status = evaluate(devices, {{"callable_unit", "classical-mechanics.ground-reaction-wrench"},
                                        {"SourceGroup", platform},
                                        {"DestinationGroup", platform},
                                        {"FzThreshold", 10.0},
                                        {"GlobalTransformation", global},
                                        {"Location", location}});
        }
        if (!status)
        {
            std::cout << "  FP" << n << ": " << status.message("\n\t - ") << "\n";
            computed = false;
            continue;
        }
        const ostrana::data_set poa = devices.retrieve_set(platform + "/W_POA");
        std::vector<float> w;
        poa.read_values(w);
        const std::size_t samples = w.size() / 9;
        if (samples == 0)
        {
            std::cout << "  FP" << n << ": no samples\n";
            continue;
        }
        std::size_t peak = 0;
        for (std::size_t i = 0; i < samples; ++i)
            if (std::fabs(w[2 * samples + i]) > std::fabs(w[2 * samples + peak]))
                peak = i;
        const double rate = poa.retrieve_attribute("SampleRate").read<double>();
        const double start = poa.retrieve_attribute("StartTime").read<double>();
        std::cout << "  FP" << n << ": W_HO, W_HO^LCS, W_POA and W_POA^LCS of " << samples << " samples at " << rate
                  << " Hz; at the peak vertical force (" << std::fixed << std::setprecision(3)
                  << start + static_cast<double>(peak) / rate << std::defaultfloat << " s) force "
                  << triple(w, samples, 0, peak) << ", moment " << triple(w, samples, 3, peak)
                  << " about the point of application " << triple(w, samples, 6, peak) << "\n";
    }
    return computed;
}

// Filters the first marker of the acquisition in place, zero-lag low pass, and prints a few of its
// positions before and after.
bool filter_marker(ostrana::data_group acquisition)
{
    const ostrana::data_group markers = acquisition.retrieve_group("Format/Data/Markers");
    const auto names = markers.list_set_children_name();
    const ostrana::data_set points = acquisition.retrieve_set("Format/Data/Points");
    const auto labels = list_attribute<std::string>(points, "Labels");
    const auto types = list_attribute<std::string>(points, "Types");
    std::string marker;
    for (std::size_t j = 0; j < std::min(labels.size(), types.size()) && marker.empty(); ++j)
        if (types[j] == "marker" && std::find(names.begin(), names.end(), labels[j]) != names.end())
            marker = labels[j];
    if (marker.empty())
    {
        std::cout << "No marker to filter\n";
        return false;
    }
    const ostrana::data_set set = markers.retrieve_set(marker);
    std::vector<float> before, after;
    set.read_values(before);
    const nlohmann::json configuration = {{"callable_unit", "zandok.signal.apply-set-butterworth"},
                                          {"SourceSets", {"Format/Data/Markers/" + marker}},
                                          {"CutoffFrequency", 6.0},
                                          {"Order", 4},
                                          {"Bandform", "ZeroLagLowPass"}};
    const pembrix::status status = evaluate(acquisition, configuration);
    set.read_values(after);
    std::cout << "Filtered marker " << marker << " (" << configuration.dump() << "): "
              << (status ? "success" : status.message("\n\t - ")) << "\n";
    const std::size_t frames = before.size() / 3;
    if (!status || frames == 0 || after.size() != before.size())
        return false;
    // Five frames spread over those where the marker was seen.
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < frames; ++i)
        if (std::isfinite(before[i]))
            seen.push_back(i);
    const double rate = set.retrieve_attribute("SampleRate").read<double>();
    for (std::size_t k = 0; k < 5 && !seen.empty(); ++k)
    {
        const std::size_t i = seen[k * (seen.size() - 1) / 4];
        std::cout << "  frame " << i + 1 << " (" << std::fixed << std::setprecision(3) << static_cast<double>(i) / rate
                  << std::defaultfloat << " s): " << triple(before, frames, 0, i, 2) << " -> "
                  << triple(after, frames, 0, i, 2) << "\n";
    }
    // Changed in place, and not everywhere into gaps.
    bool changed = false;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed = changed || (std::isfinite(after[i]) && after[i] != before[i]);
    return changed;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path out = argc > 1 ? argv[1] : "ostrana-demo-output";
    const std::string plugin_path = argc > 2 ? argv[2] : OSTRANA_DEMO_PLUGIN;
    const std::filesystem::path pipelines = argc > 3 ? argv[3] : OSTRANA_DEMO_PIPELINES;
    const std::filesystem::path c3d_file = argc > 4 ? argv[4] : OSTRANA_DEMO_C3D_FILE;
    const std::string c3d_plugin = argc > 5 ? argv[5] : OSTRANA_DEMO_C3D_PLUGIN;
    const auto log_path = out / "trace.log";
    const auto store_path = out / "demo-store.h5";

    // The output folder is made and the log opened in it before anything else, so that a folder
    // that cannot be made or written ends the program at once, saying which and why.
    std::error_code made;
    std::filesystem::create_directories(out, made);
    if (made)
    {
        std::cerr << "Cannot make the output folder " << out.string() << ": " << made.message() << "\n";
        return 1;
    }
    std::shared_ptr<pembrix::log_sink> log_sink;
    try
    {
        log_sink = std::make_shared<pembrix::log_sink_file_threaded>(log_path, true);
    }
    catch (const std::exception& error)
    {
        std::cerr << "Cannot write the log into the output folder " << out.string() << ": " << error.what() << "\n";
        return 1;
    }

    // A host installs its sink and level before the libraries make their loggers.
    pembrix::install_default_log_sink(std::move(log_sink));
    pembrix::set_default_log_level(pembrix::log_level::trace);
    auto log = get_ostrana_logger();
    log->info("Demo started");

    std::optional<semver::version> version;
    for (const char* text : {"2025.3.2", "v1.2"})
    {
        const bool ok = ostrana::parse_version(text, version, false);
        log->info("Version {} read: {}", text, ok ? version->to_string() : "invalid");
    }

    // Recording is off until a host gives the observer a storage and activates it.
    ostrana::history_observer& history = ostrana::history_observer::instance();
    history.set_storage(std::make_unique<ostrana::history_storage_buffer>());
    history.activate();

    ostrana::plugin_manager plugins;
    ostrana::plugin_handle plugin;
    if (!plugins.load(&plugin, plugin_path))
    {
        std::cerr << "Could not load the plug-in " << plugin_path << " (see " << log_path.string() << ")\n";
        return 1;
    }
    std::cout << "Callable units:";
    for (const std::string& unit : ostrana::callable_builder::available_units())
        std::cout << " " << unit;
    std::cout << "\n";

    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial/ForcePlate1");
    const ostrana::callable_builder builder;
    const nlohmann::json configurations[] = {
        // FzThreshold left out: the declared default, 10, is used.
        {{"callable_unit", "test.threshold.detect"}, {"ResultName", "FzThresholdDefault"}},
        {{"callable_unit", "test.threshold.detect@1"}, {"ResultName", "FzThresholdGiven"}, {"FzThreshold", 25.5}},
        // A run that fails on request, and a unit that does not exist.
        {{"callable_unit", "test.threshold.detect"}, {"ResultName", "Unused"}, {"Fail", true}},
        {{"callable_unit", "test.threshold.missing"}},
    };
    int succeeded = 0;
    for (const nlohmann::json& configuration : configurations)
    {
        const pembrix::status status = builder.evaluate(trial, configuration);
        succeeded += status ? 1 : 0;
        std::cout << "Evaluated " << configuration.dump() << "\n  -> "
                  << (status ? "success" : status.message("\n\t - ")) << "\n";
    }

    for (const char* name : {"FzThresholdDefault", "FzThresholdGiven"})
        if (trial.exists_attribute(name))
            std::cout << trial.name() << "@" << name << " = " << trial.retrieve_attribute(name).read<double>() << "\n";

    // A pipeline of the same callable, loaded after the plug-in (so that the callable's
    // three-part name reads as a callable, not as a pipeline), its sub-pipeline registered too.
    bool pipeline_ran = false;
    bool drawn = false;
    const auto dot_path = out / "pipeline.dot";
    const auto svg_path = out / "pipeline.svg";
    if (register_pipeline_file(pipelines / "refine.yaml") &&
        register_pipeline_file(pipelines / "force-plate-thresholds.yaml"))
    {
        const ostrana::callable_pipeline* pipeline = nullptr;
        ostrana::get_callable_pipeline_factory().lookup_pipeline(&pipeline, std::string("test.threshold.force-plate"));
        const pembrix::status dependencies = pipeline->validate_dependencies();
        std::cout << "Dependencies of " << pipeline->identifier() << ": "
                  << (dependencies ? "present" : dependencies.message("\n\t - ")) << "\n";

        // Threshold is set; Refine and Strict keep their defaults (booleans arrive as 1.0 and 0.0).
        ostrana::data_group plate = store.root().create_group("Trial/ForcePlate2");
        const nlohmann::json context = {{"parameters", {{"Threshold", 18.5}}}};
        const pembrix::status status = pipeline->execute(plate, context);
        pipeline_ran = static_cast<bool>(status);
        std::cout << "Ran " << pipeline->identifier() << " with " << context.dump() << "\n  -> "
                  << (status ? "success" : status.message("\n\t - ")) << "\n";
        for (const std::string& name : plate.list_attributes_name())
            std::cout << plate.name() << "@" << name << " = " << plate.retrieve_attribute(name).read<double>() << "\n";

        {
            std::ofstream graph(dot_path);
            pipeline->dump(graph, dot_export_mode::compound);
        }
        drawn = render_svg(dot_path, svg_path, out / "dot-warnings.txt");
        std::cout << "Pipeline graph written to " << std::filesystem::absolute(dot_path).string();
        if (drawn)
            std::cout << " and drawn to " << std::filesystem::absolute(svg_path).string();
        else
            std::cout << " (Graphviz's dot could not draw it)";
        std::cout << "\n";
    }

    print_history(history);
    ostrana::data_group acquisition = store.root().create_group("Acquisition");
    const bool acquired = import_acquisition(plugins, c3d_plugin, c3d_file, acquisition);
    const bool processed = acquired && load_processing_plugins(plugins, processing_plugins()) &&
                           split_channels(acquisition) && compute_ground_reaction_wrenches(acquisition) &&
                           filter_marker(acquisition);
    const bool dumped = store.dump(store_path.string());
    log->flush();

    if (dumped)
        std::cout << "Store dumped to " << std::filesystem::absolute(store_path).string() << "\n";
    std::cout << "Log written to " << std::filesystem::absolute(log_path).string() << "\n";
    // The two evaluations meant to succeed must have succeeded, the pipeline must have run and
    // been drawn, the C3D file must have been imported, split, its platforms' wrenches computed
    // and a marker filtered, and the store must be on disk.
    return dumped && succeeded == 2 && pipeline_ran && drawn && acquired && processed ? 0 : 1;
}
