// ostrana::callable_pipeline_loader: reads a pipeline written in YAML into a callable_pipeline.
//
//   details:                       # required map
//     publisher: acme              # required strings: the name is publisher.extension.id
//     extension: gait
//     id: clean
//     version: 1.0.0               # required, strict SemVer 2.0.0
//     name: Clean gait             # required string: the display name
//   parameters:                    # optional sequence
//     - name: Gain                 # required string
//       type: number               # required: the type part of a property declaration
//       default: 2.5               # optional, of the declared type; a sequence for a list type
//   steps:                         # required sequence, may be empty
//     - task: acme.filter@1        # required: a callable name or a pipeline identifier
//       displayName: Filter        # optional string
//       condition: ${{ ... }}      # optional template text; false skips the step
//       inputs: {Gain: "${{ parameters.Gain }}", Names: [a, b]}   # optional map
//       continueOnError: true      # optional boolean
//
// Keys are matched with letter case; other keys are ignored. Registering the pipeline is left
// to the caller. The loader keeps no state.
#pragma once

#include <ostrana/export.h>
#include <ostrana/fwd.h>

#include <pembrix/status.h>
#include <pembrix/yaml.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrana {

class callable_pipeline_builder;

class OSTRANA_API callable_pipeline_loader
{
public:
    // Parses the NUL-terminated text and loads it as parse_yaml_tree does. A null text or
    // unreadable YAML gives parser_exception (the reader's messages). The text ends at its first
    // NUL: a text that may hold one is given whole to the overload below.
    pembrix::status load(const char* text, callable_pipeline& pipeline);
    // The same for the whole text, whatever its bytes: a NUL byte anywhere in it is refused with
    // parser_exception and its line and column ("file:{line}:{column} ({offset}B): ..."), as is
    // YAML whose aliases expand to many times the text's size or whose maps repeat a key.
    pembrix::status load(std::string_view text, callable_pipeline& pipeline);
    // The same for the whole content of a file. A path that leads to anything but a regular
    // file (a FIFO, a socket, a device, a folder) is refused without being opened, and a file
    // that cannot be read is refused with the system's reason; both with parser_exception.
    pembrix::status load_file(const std::filesystem::path& path, callable_pipeline& pipeline);
    // Checks the document and hands it to a pipeline builder, whose finalize writes the
    // pipeline. Every refusal before that gives specification_exception and leaves the pipeline
    // as it was; finalize's status is returned as it comes.
    pembrix::status parse_yaml_tree(pembrix::yaml::ryml_wrapper& root, callable_pipeline& pipeline);

private:
    // parse_yaml_tree's checks; what they throw, parse_yaml_tree turns into a refusal.
    pembrix::status parse_checked_tree(pembrix::yaml::ryml_wrapper& root, callable_pipeline& pipeline);
    // Each appends its messages and returns false on a refusal.
    bool parse_yaml_parameters(pembrix::yaml::ryml_wrapper& node, callable_pipeline_builder& builder,
                               std::vector<std::string>& errors);
    // The default is the YAML value as YAML 1.2's core schema reads it (a quoted scalar is a text,
    // a plain one a number only when all of it is one; a list item by item), refused when it is
    // not of the parameter's declared type. An integer parameter's default also gives the exact
    // JSON integers the run puts into the context (context_value; null for other types).
    bool parse_parameter_default_value(pembrix::yaml::ryml_wrapper& node, flow_property_pimpl& parameter,
                                       nlohmann::json& context_value, std::vector<std::string>& errors);
    bool parse_task(const pembrix::yaml::ryml_wrapper& node, callable_pipeline_builder& builder,
                    std::vector<std::string>& errors);
};

} // namespace ostrana
