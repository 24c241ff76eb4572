// The per-thread marks of the contexts that pipeline runs own and hand to sub-pipelines.
#include "pipeline_context.h"

#include <vector>

namespace ostrana {

namespace {

// Runs nest on their caller's thread, so the innermost mark is the one in force.
std::vector<nlohmann::json*>& owned_stack()
{
    thread_local std::vector<nlohmann::json*> stack;
    return stack;
}

nlohmann::json*& handed()
{
    thread_local nlohmann::json* context = nullptr;
    return context;
}

} // namespace

owned_context::owned_context(nlohmann::json& context)
{
    owned_stack().push_back(&context);
}

owned_context::~owned_context()
{
    owned_stack().pop_back();
}

nlohmann::json* owned_context::find(const nlohmann::json& context)
{
    const auto& stack = owned_stack();
    return !stack.empty() && stack.back() == &context ? stack.back() : nullptr;
}

context_hand_over::context_hand_over(nlohmann::json& context)
{
    handed() = &context;
}

context_hand_over::~context_hand_over()
{
    handed() = nullptr;
}

nlohmann::json* context_hand_over::take(const nlohmann::json& context)
{
    nlohmann::json* taken = handed() == &context ? handed() : nullptr;
    if (taken)
        handed() = nullptr;
    return taken;
}

swapped_parameters::swapped_parameters(nlohmann::json& context, nlohmann::json& parameters)
    : slot_(context["parameters"]), parameters_(parameters)
{
    slot_.swap(parameters_);
}

swapped_parameters::~swapped_parameters()
{
    slot_.swap(parameters_);
}

} // namespace ostrana
