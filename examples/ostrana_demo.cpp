// Demonstration program: the typical request end to end. It sets up file logging the way a host
// does, turns the operation history on, loads a plug-in by path, evaluates its callable from JSON
// configurations on a group of an in-memory store, runs a YAML pipeline of that callable (with a
// sub-pipeline) on another group, draws the pipeline as a DOT graph rendered to SVG, imports a
// C3D file through the C3D plug-in and detects its events, and dumps the store to an HDF5 file.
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

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Loads a pipeline file and registers the pipeline in the process-wide factory.
bool register_pipeline_file(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    auto pipeline = std::make_unique<ostrana::callable_pipeline>();
    pembrix::status status = file ? ostrana::callable_pipeline_loader().load(text.str().c_str(), *pipeline)
                                  : pembrix::status(ENOENT, std::generic_category(), {path.string()});
    if (status)
    {
        std::cout << "Pipeline " << pipeline->identifier() << " loaded from " << path.filename().string() << "\n";
        status = ostrana::get_callable_pipeline_factory().register_pipeline(std::move(pipeline));
    }
    if (!status)
        std::cout << "Could not load " << path.string() << ":\n\t" << status.message("\n\t - ") << "\n";
    return static_cast<bool>(status);
}

// Graphviz's dot renders the graph to SVG; it is started directly, without a shell, so that no
// path is ever read as a command. Its warnings (it knows no "outline" style) go to a file.
bool render_svg(const std::filesystem::path& dot, const std::filesystem::path& svg,
                const std::filesystem::path& warnings)
{
    std::vector<std::string> words = {"dot", "-Tsvg", dot.string(), "-o", svg.string()};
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

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path out = argc > 1 ? argv[1] : "ostrana-demo-output";
    const std::string plugin_path = argc > 2 ? argv[2] : OSTRANA_DEMO_PLUGIN;
    const std::filesystem::path pipelines = argc > 3 ? argv[3] : OSTRANA_DEMO_PIPELINES;
    const std::filesystem::path c3d_file = argc > 4 ? argv[4] : OSTRANA_DEMO_C3D_FILE;
    const std::string c3d_plugin = argc > 5 ? argv[5] : OSTRANA_DEMO_C3D_PLUGIN;
    std::filesystem::create_directories(out);
    const auto log_path = out / "trace.log";
    const auto store_path = out / "demo-store.h5";

    // A host installs its sink and level before the libraries make their loggers.
    pembrix::install_default_log_sink(std::make_shared<pembrix::log_sink_file_threaded>(log_path, true));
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
    const bool acquired = import_acquisition(plugins, c3d_plugin, c3d_file, store.root().create_group("Acquisition"));
    const bool dumped = store.dump(store_path.string());
    log->flush();

    if (dumped)
        std::cout << "Store dumped to " << std::filesystem::absolute(store_path).string() << "\n";
    std::cout << "Log written to " << std::filesystem::absolute(log_path).string() << "\n";
    // The two evaluations meant to succeed must have succeeded, the pipeline must have run and
    // been drawn, the C3D file must have been imported, and the store must be on disk.
    return dumped && succeeded == 2 && pipeline_ran && drawn && acquired ? 0 : 1;
}
