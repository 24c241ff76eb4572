// Declaration and run functions are called by the core through the callable records: nothing
// may escape them. An exception ends the run as a failure with a contextual message.
#pragma once

#include <ostrana/plugin_api.h>

#include <exception>

namespace ostrana::signal {

// Adds "Unexpected failure in the signal plug-in: <what>" to the context; never throws.
void report_unexpected_failure(callable_builder_context* context, engine_call_function engine,
                               const char* what) noexcept;

template <typename Run>
bool guarded_run(callable_builder_context* context, engine_call_function engine, Run&& run) noexcept
{
    try
    {
        return run();
    }
    catch (const std::exception& e)
    {
        report_unexpected_failure(context, engine, e.what());
    }
    catch (...)
    {
        report_unexpected_failure(context, engine, "unknown exception");
    }
    return false;
}

// Declarations have no result: a problem is reported the same way, and the unit then misses
// properties, which the core's validation reports.
template <typename Declare>
void guarded_declare(callable_builder_context* context, engine_call_function engine, Declare&& declare) noexcept
{
    try
    {
        declare();
    }
    catch (const std::exception& e)
    {
        report_unexpected_failure(context, engine, e.what());
    }
    catch (...)
    {
        report_unexpected_failure(context, engine, "unknown exception");
    }
}

// Declares through the argument table; without the table nothing is declared.
template <typename Declare>
void declare_with_arguments(callable_builder_context* context, engine_call_function engine,
                            Declare&& declare) noexcept
{
    guarded_declare(context, engine, [&] {
        const auto* arguments =
            engine ? static_cast<const callable_argument_api*>(engine(engine_api_id::callable_argument_v1)) : nullptr;
        if (arguments)
            declare(*arguments);
    });
}

} // namespace ostrana::signal
