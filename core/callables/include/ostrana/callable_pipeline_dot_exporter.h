// ostrana::callable_pipeline_dot_exporter: writes a pipeline as a Graphviz DOT graph, for
// drawing. The pipeline's steps sit in one cluster, its parameters in a record node, each
// callable step in a record node showing its callable, input values and condition, and each
// sub-pipeline step in a cluster of its own holding that pipeline's steps; one chain of edges
// runs through the nodes in execution order. Each task hands itself back to the exporter through
// its export_dot, so the exporter needs no knowledge of the kinds of task beyond these two.
#pragma once

#include <ostrana/export.h>
#include <ostrana/fwd.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

// simple: sub-pipeline clusters labelled in light grey. compound: the graph allows edges that end
// at a cluster's border, the first step inside a sub-pipeline is reached through its cluster,
// and cluster labels are black. Any value but simple labels in black; only compound adds the
// compound attributes.
enum class dot_export_mode : std::int32_t
{
    simple = 0,
    compound = 1,
};

namespace ostrana {

// The most steps a graph may draw: callable steps and sub-pipeline steps, each sub-pipeline's
// steps counted wherever it is drawn (a pipeline that two steps run is drawn twice). Some 20 s of
// writing and up to about a gigabyte of text, far more than Graphviz lays out; a graph past it
// would take memory and time without end when sub-pipelines share sub-pipelines (n levels of two
// steps each draw 2^n copies).
inline constexpr std::size_t max_dot_graph_steps = 4'000'000;

class OSTRANA_API callable_pipeline_dot_exporter
{
public:
    // The pipeline is read, not owned; it must outlive the exporter.
    callable_pipeline_dot_exporter(const callable_pipeline* pipeline, dot_export_mode mode);
    callable_pipeline_dot_exporter(const callable_pipeline_dot_exporter&) = delete;
    callable_pipeline_dot_exporter& operator=(const callable_pipeline_dot_exporter&) = delete;
    virtual ~callable_pipeline_dot_exporter();

    // Writes the whole graph; a null pipeline writes nothing. The stream's state is not tested.
    // A graph that would draw more than max_dot_graph_steps steps is not written at all: the
    // stream gets failbit and the core logger an error line that says why.
    void write_graph(std::ostream& out);

    // Called back by the tasks' export_dot while write_graph walks the steps.
    // The step's record node (its callable, input values and condition) and its place in the chain.
    void write_callable_task(callable_pipeline_callable_task* task);
    // The clusters of the step and of its pipeline, with that pipeline's steps inside. A pipeline
    // that the factory does not hold, that is already being drawn further out (it would
    // contain itself) or that would be drawn inside max_pipeline_nesting others, is left out.
    void write_sub_pipeline_task(callable_task_sub_pipeline* task);

private:
    void write_line(const std::string& text);
    void write_pipeline_label(const callable_pipeline* pipeline);
    void write_parameters(const callable_pipeline* pipeline);
    void write_tasks(const callable_pipeline* pipeline);
    void write_chain_edges();
    // Walks the steps as drawing them would, counting instead of writing, and stops once past
    // max_dot_graph_steps; true when the graph would be larger.
    bool exceeds_step_bound();
    // Opens a cluster one level deeper: its line, then the numbering and indentation inside it.
    void open_cluster();
    void close_cluster();
    // The current step number, the counters of each level joined by "_".
    std::string current_number() const;

    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace ostrana
