// The context of the pipeline runs on this thread. A run copies its caller's context once, checks
// its depth once and owns the copy; its tasks render against that copy, and a sub-pipeline step
// hands the same object to the sub-pipeline with only its "parameters" member swapped for the
// step's inputs (and swapped back afterwards), so that neither the depth walk nor a copy is
// repeated at each step: their cost would grow with the context's size.
#pragma once

#include <nlohmann/json.hpp>

namespace ostrana {

// Marks a context as the one a run owns, for the lifetime of the mark. The context must be an
// object whose "parameters" member is an object or null, nested no deeper than max_json_depth.
class owned_context
{
public:
    explicit owned_context(nlohmann::json& context);
    owned_context(const owned_context&) = delete;
    owned_context& operator=(const owned_context&) = delete;
    ~owned_context();

    // The context itself when `context` is the one the innermost run on this thread owns; null
    // for any other JSON value (a caller's own, which may be anything).
    static nlohmann::json* find(const nlohmann::json& context);
};

// Hands an owned context to the next pipeline run on this thread, for the lifetime of the
// hand-over: that run takes it as it is, without copying or measuring it again.
class context_hand_over
{
public:
    explicit context_hand_over(nlohmann::json& context);
    context_hand_over(const context_hand_over&) = delete;
    context_hand_over& operator=(const context_hand_over&) = delete;
    ~context_hand_over();

    // The handed context when `context` is it, ending the hand-over; null otherwise.
    static nlohmann::json* take(const nlohmann::json& context);
};

// Swaps a value into the "parameters" member of an owned context and back again when it ends.
class swapped_parameters
{
public:
    swapped_parameters(nlohmann::json& context, nlohmann::json& parameters);
    swapped_parameters(const swapped_parameters&) = delete;
    swapped_parameters& operator=(const swapped_parameters&) = delete;
    ~swapped_parameters();

private:
    nlohmann::json& slot_;
    nlohmann::json& parameters_;
};

} // namespace ostrana
