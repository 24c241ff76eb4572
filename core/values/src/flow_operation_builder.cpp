// The operation builder: declarations kept as text until finalize parses them all.
#include <ostrana/flow_operation_builder.h>

#include "flow_operation_pimpl.h"
#include "property_declaration_cache.h"

#include <map>
#include <mutex>
#include <utility>

namespace ostrana {

struct flow_operation_builder::pimpl
{
    std::string name;
    // (required, declaration)
    std::vector<std::pair<bool, std::string>> properties;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    flow_shape_fn shape_fn = nullptr;

    bool operator==(const pimpl&) const = default;
};

flow_operation_builder::flow_operation_builder(std::string_view name) : pimpl_(std::make_unique<pimpl>())
{
    pimpl_->name = name;
}

flow_operation_builder::flow_operation_builder(const flow_operation_builder& other)
    : pimpl_(std::make_unique<pimpl>(*other.pimpl_))
{
}

flow_operation_builder::flow_operation_builder(flow_operation_builder&& other) noexcept = default;

flow_operation_builder& flow_operation_builder::operator=(flow_operation_builder&& other) noexcept = default;

flow_operation_builder::~flow_operation_builder() = default;

const std::string& flow_operation_builder::name() const
{
    return pimpl_->name;
}

flow_operation_builder& flow_operation_builder::add_property(std::string_view declaration, bool required)
{
    // Units declare a handful each, on every evaluation: room for several at the first.
    if (pimpl_->properties.empty())
        pimpl_->properties.reserve(8);
    pimpl_->properties.emplace_back(required, std::string(declaration));
    return *this;
}

flow_operation_builder& flow_operation_builder::add_input(std::string_view declaration)
{
    pimpl_->inputs.emplace_back(declaration);
    return *this;
}

flow_operation_builder& flow_operation_builder::add_output(std::string_view declaration)
{
    pimpl_->outputs.emplace_back(declaration);
    return *this;
}

flow_operation_builder& flow_operation_builder::set_shape_fn(flow_shape_fn shape_fn)
{
    pimpl_->shape_fn = shape_fn;
    return *this;
}

bool flow_operation_builder::finalize(flow_operation* operation, std::vector<std::string>& errors) const
{
    if (operation == nullptr)
    {
        errors.push_back("The object passed to set the operation '" + pimpl_->name + "' is null.");
        return false;
    }
    auto& target = *operation->pimpl_;
    bool result = true;

    for (const auto& [required, declaration] : pimpl_->properties)
    {
        flow_property_pimpl record;
        if (!details::parse_property_declaration(record, declaration, pimpl_->name, errors))
        {
            result = false;
            continue;
        }
        record.required = required;
        target.properties.emplace_back(std::move(record));
    }

    // Pins may refer to the properties that parsed, and may give them a minimum.
    const auto parse_pins = [&](const std::vector<std::string>& declarations, bool output,
                                std::vector<flow_pin>& pins) {
        for (const auto& declaration : declarations)
        {
            flow_pin_pimpl record;
            if (record.parse(declaration, pimpl_->name, target.properties, output, errors))
                pins.emplace_back(std::move(record));
            else
                result = false;
        }
    };
    parse_pins(pimpl_->inputs, false, target.inputs);
    parse_pins(pimpl_->outputs, true, target.outputs);

    target.identifier = pimpl_->name;
    target.shape_fn = pimpl_->shape_fn;
    return result;
}

std::unique_ptr<flow_operation> flow_operation_builder::finalize(std::vector<std::string>* errors) const
{
    std::vector<std::string> discarded;
    auto operation = std::make_unique<flow_operation>();
    if (!finalize(operation.get(), errors != nullptr ? *errors : discarded))
        return nullptr;
    return operation;
}

std::shared_ptr<const flow_operation> flow_operation_builder::finalize_shared(std::vector<std::string>& errors) const
{
    // Operations by name, each with the declarations it was made from. Plug-ins choose the
    // declarations, so past a bound the memo starts again rather than grow.
    struct finalized
    {
        pimpl declarations;
        std::shared_ptr<const flow_operation> operation;
    };
    static std::mutex mutex;
    static std::map<std::string, std::vector<finalized>, std::less<>> by_name;
    static std::size_t count = 0;
    constexpr std::size_t most = 1024;

    {
        const std::lock_guard lock(mutex);
        if (const auto named = by_name.find(pimpl_->name); named != by_name.end())
            for (const finalized& entry : named->second)
                if (entry.declarations == *pimpl_)
                    return entry.operation;
    }
    std::shared_ptr<const flow_operation> operation = finalize(&errors);
    if (!operation)
        return nullptr;
    const std::lock_guard lock(mutex);
    if (count >= most)
    {
        by_name.clear();
        count = 0;
    }
    by_name[pimpl_->name].push_back({*pimpl_, operation});
    ++count;
    return operation;
}

} // namespace ostrana
