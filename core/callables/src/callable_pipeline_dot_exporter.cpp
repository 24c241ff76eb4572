// The DOT graph of a pipeline: lines, labels, numbering of nested steps and the edge chain.
#include <ostrana/callable_pipeline_dot_exporter.h>

#include "pipeline_path.h"

#include <ostrana/callable_pipeline.h>
#include <ostrana/callable_pipeline_callable_task.h>
#include <ostrana/callable_pipeline_factory.h>
#include <ostrana/callable_pipeline_task.h>
#include <ostrana/callable_task_sub_pipeline.h>
#include <ostrana/logger.h>

#include <pembrix/log_stream.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <ios>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrana {

namespace {

// Joins the items of a list default as "[a,b]", each item formatted by `item`.
template <typename T, typename F>
std::string bracketed(const std::vector<T>& items, F item)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            text += ',';
        text += item(items[i]);
    }
    return text + "]";
}

// A value as the graph shows it; kinds that have no short text read "NA".
std::string format_raw_value(const flow_property_value& value)
{
    // A value left without alternative by a failed assignment has nothing to show either.
    if (value.valueless_by_exception())
        return "NA";
    switch (static_cast<flow_property_kind>(value.index()))
    {
    case flow_property_kind::string:
        return std::get<std::string>(value);
    case flow_property_kind::integer:
        return std::to_string(std::get<std::int64_t>(value));
    case flow_property_kind::number:
        return fmt::format("{:f}", std::get<double>(value));
    case flow_property_kind::boolean:
        return std::get<bool>(value) ? "1" : "0";
    case flow_property_kind::string_list:
        return bracketed(std::get<std::vector<std::string>>(value), [](const std::string& s) { return s; });
    case flow_property_kind::integer_list:
        return bracketed(std::get<std::vector<std::int64_t>>(value), [](std::int64_t i) { return std::to_string(i); });
    case flow_property_kind::number_list:
        return bracketed(std::get<std::vector<double>>(value), [](double d) { return fmt::format("{}", d); });
    case flow_property_kind::boolean_list:
        return bracketed(std::get<std::vector<bool>>(value), [](bool b) { return std::string(b ? "true" : "false"); });
    default:
        return "NA";
    }
}

// What DOT reads specially inside a quoted string: the quote ends it and a backslash starts an
// escape (a lone one before the closing quote would swallow it).
constexpr std::string_view quoted_special = "\"\\";
// Inside a record label the field structure adds <, >, {, } and |.
constexpr std::string_view record_special = "\"\\<>{}|";
// Input values also escape the "$" of their templates.
constexpr std::string_view input_special = "\"\\<>{}|$";

// Puts a backslash before each character of `special` in text. A NUL, which no DOT text may
// hold (dot stops reading the file there), is shown as an escaped backslash and 0.
std::string escaped(std::string_view text, std::string_view special)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\0')
        {
            out += "\\\\0";
            continue;
        }
        if (special.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// "Name: value" for each property that has an input, separated by label line breaks and
// escaped for a record label, the "$" of input templates included.
std::string property_label(callable_pipeline_task& task)
{
    const auto& properties = task.properties();
    const task_input_map& values = task.property_raw_values();
    std::string label;
    for (std::size_t i = 0; i < properties.size(); ++i)
    {
        const auto value = values.find(properties[i].name());
        if (value == values.end())
            continue;
        label += escaped(properties[i].name() + ": " + format_raw_value(value->second), input_special);
        if (i + 1 < properties.size())
            label += "\\n";
    }
    return label;
}

// A condition as a record label: a text of five characters or more loses its first three and
// last two, which for a condition written as one "${{ ... }}" expression are the delimiters;
// shorter texts are kept whole. The characters that DOT records treat as structure are escaped
// in both, so that any condition gives a graph that DOT reads.
std::string escape_record_label(const std::string& text)
{
    const std::string_view whole(text);
    const std::string_view shown = text.size() < 5 ? whole : whole.substr(3, text.size() - 5);
    return escaped(shown, record_special);
}

} // namespace

struct callable_pipeline_dot_exporter::pimpl
{
    const callable_pipeline* pipeline;
    dot_export_mode mode;
    std::ostream* out = nullptr;
    std::int32_t indent = 0;
    // One counter per nesting level of steps.
    std::vector<std::int32_t> ids;
    // The sub-pipeline cluster that compound edges into its first step end at.
    std::string cluster_name;
    // Set by each callable step, so that the next sub-pipeline step names the cluster.
    bool cluster_pending = true;
    // Node names and edge attributes, in visiting order.
    std::vector<std::pair<std::string, std::string>> chain;
    std::string font_colour;
    // While set, steps are counted, not written.
    bool counting = false;
    std::size_t counted = 0;
};

callable_pipeline_dot_exporter::callable_pipeline_dot_exporter(const callable_pipeline* pipeline, dot_export_mode mode)
    : pimpl_(std::make_unique<pimpl>())
{
    pimpl_->pipeline = pipeline;
    pimpl_->mode = mode;
    pimpl_->font_colour = mode == dot_export_mode::simple ? "lightgrey" : "black";
}

callable_pipeline_dot_exporter::~callable_pipeline_dot_exporter() = default;

void callable_pipeline_dot_exporter::write_graph(std::ostream& out)
{
    pimpl_->out = &out;
    if (!pimpl_->pipeline)
        return;
    const pipeline_path_entry entry(pipeline_walk::drawing, *pimpl_->pipeline);
    if (exceeds_step_bound())
    {
        get_ostrana_logger()->error("Pipeline {} is not drawn: its graph would hold more than {} steps (each step of "
                                    "a sub-pipeline counts wherever it is drawn), the most a graph may hold",
                                    pimpl_->pipeline->identifier(), max_dot_graph_steps);
        out.setstate(std::ios::failbit);
        return;
    }
    write_line("digraph G {");
    pimpl_->indent = 1;
    if (pimpl_->mode == dot_export_mode::compound)
        write_line("compound=True");
    write_line("subgraph cluster_steps {");
    pimpl_->indent = 2;
    write_pipeline_label(pimpl_->pipeline);
    write_line("style=outline;");
    write_line("color=lightgrey;");
    write_line("node [shape=Mrecord, style=filled, fillcolor=lightgrey];");
    write_line("");
    write_line(R"(start[shape="underline", style=none label="trial"])");
    pimpl_->ids.push_back(1);
    write_parameters(pimpl_->pipeline);
    write_tasks(pimpl_->pipeline);
    write_chain_edges();
    pimpl_->indent = 1;
    write_line("}");
    pimpl_->indent = 0;
    write_line("}");
}

void callable_pipeline_dot_exporter::write_callable_task(callable_pipeline_callable_task* task)
{
    if (pimpl_->counting)
    {
        ++pimpl_->counted;
        return;
    }
    const callable_operation_info& record = task->info();
    std::string label = escaped(record.display_name, record_special);
    if (!label.empty())
        label += "\\n";
    label += "\\<" + escaped(record.task + "@" + record.version, record_special) + "\\>";
    const std::string properties = property_label(*task);
    if (!properties.empty())
        label += "|" + properties;
    const std::string condition = escape_record_label(record.condition);
    std::string style;
    if (!condition.empty())
    {
        label += "|" + condition;
        style = R"(style="dashed, filled")";
    }
    if (!properties.empty() || !condition.empty())
        label = "{" + label + "}";

    const std::string node = "task" + current_number();
    std::string attributes;
    if (pimpl_->mode == dot_export_mode::compound && pimpl_->ids.size() > 1 && pimpl_->ids.back() == 1)
        attributes = fmt::format("lhead={} minlen=2", pimpl_->cluster_name);
    pimpl_->chain.emplace_back(node, attributes);
    write_line(node + "[label=\"" + label + "\" " + style + "]");
    ++pimpl_->ids.back();
    pimpl_->cluster_pending = true;
}

void callable_pipeline_dot_exporter::write_sub_pipeline_task(callable_task_sub_pipeline* task)
{
    const callable_task_summary_info& record = task->info();
    const callable_pipeline* found = nullptr;
    // A repeat, or a pipeline past the nesting limit, would not run: it is left out.
    if (!get_callable_pipeline_factory().lookup_pipeline(&found, record.task) ||
        pipeline_path_entry::contains(pipeline_walk::drawing, *found) || pipeline_path_entry::full(pipeline_walk::drawing))
        return;
    const pipeline_path_entry entry(pipeline_walk::drawing, *found);
    if (pimpl_->counting)
    {
        ++pimpl_->counted;
        write_tasks(found);
        return;
    }

    if (pimpl_->cluster_pending)
    {
        pimpl_->cluster_name = "cluster_task" + current_number();
        pimpl_->cluster_pending = false;
    }
    const std::string condition = escape_record_label(record.condition);
    if (!condition.empty())
    {
        open_cluster();
        write_line("label=\"" + condition + "\"");
        write_line("fontcolor=" + pimpl_->font_colour);
        write_line("color=black");
        write_line(R"(bgcolor="#CCCCCC64")");
        write_line(R"(style="rounded, dashed")");
    }
    open_cluster();
    write_pipeline_label(found);
    write_line(R"(bgcolor="#FFFF9F64")");
    write_line("fontcolor=" + pimpl_->font_colour);
    write_tasks(found);
    close_cluster();
    if (!condition.empty())
        close_cluster();
}

void callable_pipeline_dot_exporter::write_line(const std::string& text)
{
    for (std::int32_t i = 0; i < pimpl_->indent; ++i)
        *pimpl_->out << '\t';
    *pimpl_->out << text << '\n';
}

void callable_pipeline_dot_exporter::write_pipeline_label(const callable_pipeline* pipeline)
{
    std::string label = escaped(pipeline->display_name(), quoted_special);
    if (!label.empty())
        label += "\\n";
    label += "<" + escaped(pipeline->name() + "@" + pipeline->version_string(), quoted_special) + ">";
    write_line("label = \"" + label + "\";");
}

void callable_pipeline_dot_exporter::write_parameters(const callable_pipeline* pipeline)
{
    const auto& parameters = pipeline->exposed_options();
    if (parameters.empty())
        return;
    pimpl_->chain.emplace_back("parameters", "arrowhead=none");
    write_line("subgraph cluster_parameters {");
    ++pimpl_->indent;
    write_line("label=\"\"");
    std::string record = "{";
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        if (i > 0)
            record += '|';
        std::string entry = parameters[i].name() + ":" + parameters[i].type();
        if (parameters[i].has_default_value())
            entry += " = " + format_raw_value(parameters[i].default_value());
        record += escaped(entry, record_special);
    }
    record += "}";
    write_line(R"(parameters[style=none color=none shape="record", label=")" + record + "\"]");
    --pimpl_->indent;
    write_line("}");
}

void callable_pipeline_dot_exporter::write_tasks(const callable_pipeline* pipeline)
{
    for (const auto& task : pipeline->operation_specifications())
    {
        // Once the count is past the bound, the rest cannot bring it back.
        if (pimpl_->counting && pimpl_->counted > max_dot_graph_steps)
            return;
        task->export_dot(this);
    }
}

bool callable_pipeline_dot_exporter::exceeds_step_bound()
{
    pimpl_->counting = true;
    pimpl_->counted = 0;
    write_tasks(pimpl_->pipeline);
    pimpl_->counting = false;
    return pimpl_->counted > max_dot_graph_steps;
}

void callable_pipeline_dot_exporter::write_chain_edges()
{
    std::string previous = "start";
    for (const auto& [node, attributes] : pimpl_->chain)
    {
        std::string line = fmt::format("{} -> {}", previous, node);
        if (!attributes.empty())
            line += " [" + attributes + "]";
        write_line(line);
        previous = node;
    }
}

void callable_pipeline_dot_exporter::open_cluster()
{
    write_line("subgraph cluster_task" + current_number() + "{");
    pimpl_->ids.push_back(1);
    ++pimpl_->indent;
}

void callable_pipeline_dot_exporter::close_cluster()
{
    pimpl_->ids.pop_back();
    ++pimpl_->ids.back();
    --pimpl_->indent;
    write_line("}");
}

std::string callable_pipeline_dot_exporter::current_number() const
{
    return fmt::format("{}", fmt::join(pimpl_->ids, "_"));
}

} // namespace ostrana
