// What every declare and run function of the plug-in works with: the call's context, the engine
// entry point and the version-1 tables the callables use, and the guards that keep exceptions
// from crossing the plug-in boundary.
#pragma once

#include <ostrana/plugin_api.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

using context_handle = ostrana::callable_builder_context*;
using group_handle = ostrana::data_group_contextualized*;
using set_handle = ostrana::data_set_contextualized*;

struct call_environment
{
    context_handle context = nullptr;
    engine_call_function engine = nullptr;
    const log_api* log = nullptr;
    const callable_argument_api* arguments = nullptr;
    const data_group_api* groups = nullptr;
    const data_set_api* sets = nullptr;
    // Tells a set's element type and whether it holds references; none on an engine without it,
    // where no existing set is taken over.
    const data_set_api_v3* typed_sets = nullptr;
    // Removes links and attributes and names stored objects, so that a re-run replaces what an
    // earlier run left whole; none on an engine without it, where a set holding an attribute this
    // run does not give is refused and a result this run does not give is left in place.
    const data_group_api_v4* groups_v4 = nullptr;
    // Names every link of a group, so that a group holding a link that leads nowhere (which its
    // listings then show empty) is still listed; none on an engine without it, where such a group
    // cannot be told from an empty one.
    const data_group_api_v5* groups_v5 = nullptr;
    // The identifier of the callable running: the mark its results bear.
    const char* identifier = "";
    // The sets this run has written and removed so far, as its messages name them: a run that
    // stops after changing the store says what it changed.
    mutable std::vector<std::string> written;
    mutable std::vector<std::string> removed;

    // Adds a contextual message. The text is formatted here and handed to the engine as the
    // argument of "%s", so that names a user gave never act as a format.
    void add_message(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Logs a warning (formatted the same way) on the core's logger.
    void warning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

// The tables of ids 4, 7, 8 and 9 (and the later set and group tables when the engine has them)
// for the callable of that identifier; none when the engine lacks one of the four (with a message
// when it can).
std::optional<call_environment> make_call_environment(context_handle context, engine_call_function engine,
                                                      const char* identifier = "");

// The group the callable runs on.
group_handle root_group(const call_environment& env);

// A string argument; "" when it has no value. The engine's record is released here.
std::string text_argument(const call_environment& env, const char* name);

// True for a handle the engine produced that designates an existing object.
bool is_valid_group(const call_environment& env, group_handle group);
bool is_valid_set(const call_environment& env, set_handle set);

// Adds the message that tells why a run stopped on an exception (to be called in a catch block).
void report_run_exception(context_handle context, engine_call_function engine, const char* identifier) noexcept;

// Runs a callable's body with its tables. Every exception (exhausted memory included) becomes a
// contextual message and false.
template <typename Body>
bool run_guarded(context_handle context, engine_call_function engine, const char* identifier, Body&& body) noexcept
{
    try
    {
        const std::optional<call_environment> env = make_call_environment(context, engine, identifier);
        return env && body(*env);
    }
    catch (...)
    {
        report_run_exception(context, engine, identifier);
        return false;
    }
}

struct property_declaration
{
    const char* text;
    bool required;
};

// Adds the properties in order through the callable-argument table.
void declare_properties(context_handle context, engine_call_function engine,
                        std::initializer_list<property_declaration> properties) noexcept;

} // namespace ostrana::classical_mechanics
