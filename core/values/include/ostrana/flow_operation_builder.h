// ostrana::flow_operation_builder: collects the declarations of an operation as text and parses
// them all in finalize, so that one call reports every bad declaration.
#pragma once

#include <ostrana/export.h>
#include <ostrana/flow_operation.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrana {

class OSTRANA_API flow_operation_builder
{
public:
    explicit flow_operation_builder(std::string_view name);
    flow_operation_builder(const flow_operation_builder& other);
    flow_operation_builder(flow_operation_builder&& other) noexcept;
    flow_operation_builder& operator=(flow_operation_builder&& other) noexcept;
    flow_operation_builder& operator=(const flow_operation_builder&) = delete;
    ~flow_operation_builder();

    // The operation's name, as given to the constructor.
    const std::string& name() const;

    // Declarations are stored as given; they are read only by finalize.
    flow_operation_builder& add_property(std::string_view declaration, bool required);
    flow_operation_builder& add_input(std::string_view declaration);
    flow_operation_builder& add_output(std::string_view declaration);
    flow_operation_builder& set_shape_fn(flow_shape_fn shape_fn);

    // Parses the properties, then the inputs, then the outputs, each in the order added, into
    // operation (appending to what it holds; pass a fresh one). Every bad declaration appends
    // its message and is left out; the result is false when there was any. The builder is not
    // changed and may be finalized again.
    bool finalize(flow_operation* operation, std::vector<std::string>& errors) const;
    // A new operation, or null when any declaration was bad. The messages go to errors when it
    // is not null.
    std::unique_ptr<flow_operation> finalize(std::vector<std::string>* errors) const;
    // As finalize, for callers that only read the operation: builders holding the same
    // declarations (name, property texts and flags, pin texts, shape function) share one
    // operation, parsed the first time. Null, with the messages appended, when any declaration
    // was bad; such a result is not kept.
    std::shared_ptr<const flow_operation> finalize_shared(std::vector<std::string>& errors) const;

private:
    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace ostrana
