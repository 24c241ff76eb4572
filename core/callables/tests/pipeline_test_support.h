// Shared by the pipeline tests: declared properties from declaration text, a stub task whose
// run, dependencies and variables a test sets, and pipelines filled without the builder.
#pragma once

#include "callable_pipeline_pimpl.h"

#include <ostrana/callable_pipeline.h>
#include <ostrana/callable_pipeline_errc.h>
#include <ostrana/callable_pipeline_loader.h>
#include <ostrana/callable_pipeline_task.h>

#include <pembrix/status.h>

#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pipeline_testing {

using nlohmann::json;

// A property declared as a callable would declare it, e.g. "Gain: number = 2.5".
inline ostrana::flow_property declared(const char* declaration, bool required = false)
{
    ostrana::flow_property_pimpl record;
    std::vector<std::string> errors;
    EXPECT_TRUE(record.parse(declaration, "test.op", errors)) << declaration;
    record.required = required;
    return ostrana::flow_property(std::move(record));
}

// What the stub tasks of one test did, in order.
struct task_journal
{
    std::vector<std::string> ran;
    std::vector<json> contexts;
    // Which object each task was handed.
    std::vector<const json*> context_objects;
};

class stub_task : public ostrana::callable_pipeline_task
{
public:
    explicit stub_task(std::string name, task_journal* journal = nullptr, std::string version = "1.0.0")
        : name_(std::move(name)), version_(std::move(version)), journal_(journal)
    {
    }

    // What execute returns (success unless set); it may also throw.
    std::function<pembrix::status()> run = [] { return pembrix::status::ok(); };
    pembrix::status dependencies;
    std::set<std::string> variables;
    std::vector<ostrana::flow_property> declared_properties;
    ostrana::task_input_map inputs;

    const std::string& name() const override { return name_; }
    std::string version() override { return version_; }
    std::string identifier() override { return name_ + "@" + version_; }
    const std::vector<ostrana::flow_property>& properties() const override { return declared_properties; }
    const ostrana::task_input_map& property_raw_values() const override { return inputs; }
    bool init(const ostrana::callable_task_summary_info&, std::vector<std::string>&, ostrana::callable_pipeline&) override
    {
        return true;
    }
    pembrix::status execute(ostrana::data_group&, const json& context) override
    {
        if (journal_)
        {
            journal_->ran.push_back(name_);
            journal_->contexts.push_back(context);
            journal_->context_objects.push_back(&context);
        }
        return run();
    }
    pembrix::status validate_dependencies() override { return dependencies; }
    void export_dot(ostrana::callable_pipeline_dot_exporter*) override {}
    std::set<std::string> requested_variables() override { return variables; }

private:
    std::string name_;
    std::string version_;
    task_journal* journal_;
};

// A pipeline's fields, written directly as the builder writes them.
inline ostrana::callable_pipeline_pimpl& fields(ostrana::callable_pipeline& pipeline)
{
    return ostrana::callable_pipeline_access::fields(pipeline);
}

inline std::unique_ptr<ostrana::callable_pipeline> make_pipeline(const std::string& name, const std::string& version)
{
    auto pipeline = std::make_unique<ostrana::callable_pipeline>();
    fields(*pipeline).name = name;
    fields(*pipeline).version = semver::version::parse(version);
    return pipeline;
}

// Values of the kinds that pipeline files give (texts, numbers, booleans and their lists);
// tensors, which have no equality, never compare equal.
inline bool same_value(const ostrana::flow_property_value& a, const ostrana::flow_property_value& b)
{
    return a.index() == b.index() && std::visit(
                                         [&b](const auto& left) {
                                             using T = std::decay_t<decltype(left)>;
                                             if constexpr (std::is_same_v<T, ostrana::flow_tensor>)
                                                 return false;
                                             else
                                                 return left == std::get<T>(b);
                                         },
                                         a);
}

inline bool same_inputs(const ostrana::task_input_map& a, const ostrana::task_input_map& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && same_value(x.second, y.second);
    });
}

// Graphviz reads the text and draws it as SVG (it may warn about the graph's style lines).
inline void expect_drawable(const std::string& dot)
{
    const ostrana_testing::temp_dir dir;
    const auto in = dir / "graph.dot";
    const auto out = dir / "graph.svg";
    std::ofstream(in) << dot;
    const std::string command = "dot -Tsvg '" + in.string() + "' -o '" + out.string() + "' 2>'" +
                                (dir / "warnings.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << dot;
    std::ifstream svg(out);
    std::stringstream drawn;
    drawn << svg.rdbuf();
    EXPECT_NE(drawn.str().find("<svg"), std::string::npos) << dot;
}

// A pipeline loaded from YAML text; a refusal fails the test.
inline std::unique_ptr<ostrana::callable_pipeline> load_yaml(const std::string& text)
{
    auto pipeline = std::make_unique<ostrana::callable_pipeline>();
    const pembrix::status result = ostrana::callable_pipeline_loader().load(text.c_str(), *pipeline);
    EXPECT_TRUE(result) << result.message("\n") << "\n" << text;
    return pipeline;
}

// A step as the loader reads it.
inline ostrana::callable_task_summary_info step(std::string task, ostrana::task_input_map inputs = {},
                                                std::string condition = "")
{
    ostrana::callable_task_summary_info summary;
    summary.task = std::move(task);
    summary.inputs = std::move(inputs);
    summary.condition = std::move(condition);
    return summary;
}

// Checks a refusal: its code in the pipeline category and its messages.
inline void expect_status(const pembrix::status& result, int code, const std::vector<std::string>& messages)
{
    EXPECT_EQ(result.value(), code);
    if (code != 0)
    {
        EXPECT_EQ(&result.category(), &ostrana::callable_pipeline_errc_category::instance());
    }
    EXPECT_EQ(result.contextual_messages(), messages);
}

inline stub_task& add_task(ostrana::callable_pipeline& pipeline, std::string name, task_journal* journal = nullptr)
{
    auto task = std::make_unique<stub_task>(std::move(name), journal);
    stub_task& added = *task;
    fields(pipeline).operation_specifications.push_back(std::move(task));
    return added;
}

} // namespace pipeline_testing
