// What a declare or run function of this plug-in holds while it works: its context, the four
// version-1 engine tables, the version-2 set table (attributes of any element type) and, when the
// engine has them, the context table that releases handles early, the group table that tells
// whether two handles hold one stored object, the one that names stored objects by keys and the one
// that names every link of a group; with
// arguments, attributes and shapes turned into standard values (every engine_array released on
// the way), and the guard that keeps exceptions inside the plug-in.
#pragma once

#include "callables.h"

#include <ostrana/plugin_api.h>
#include <ostrana/plugins/group_members.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::data_modifier {

using group_handle = ostrana::data_group_contextualized*;
using set_handle = ostrana::data_set_contextualized*;
// Names the stored object behind a handle: the engine's file number and address of it.
using object_key = std::array<std::uint64_t, 2>;

class engine_session
{
public:
    engine_session(callable_context* context, engine_function engine);

    // False when the engine lacks one of the tables; a message then says so.
    bool complete() const;

    const ostrana::callable_argument_api& arguments() const { return *arguments_; }
    const ostrana::data_group_api& groups() const { return *groups_; }
    const ostrana::data_set_api& sets() const { return *sets_; }
    const ostrana::data_set_api_v2& typed_sets() const { return *typed_sets_; }
    const ostrana::log_api& log() const { return *log_; }
    callable_context* context() const { return context_; }

    // Adds a contextual message (printf-style, C arguments only).
    template <typename... Arguments>
    void message(const char* format, Arguments... arguments) const
    {
        arguments_->add_contextual_message(context_, format, arguments...);
    }

    // Adds the message and answers false, for "return session.fail(...)".
    template <typename... Arguments>
    bool fail(const char* format, Arguments... arguments) const
    {
        message(format, arguments...);
        return false;
    }

    void declare(const char* declaration, bool required) const;

    // Arguments: "" and an empty list when missing.
    std::string text(const char* name) const;
    std::vector<std::string> texts(const char* name) const;
    bool boolean(const char* name) const;
    std::int64_t integer(const char* name) const;
    std::vector<std::int64_t> integers(const char* name) const;
    double number(const char* name) const;

    // Handles; a null handle is never valid.
    group_handle root() const;
    // Lets go of a handle that is no longer needed, so that the object it holds is closed before
    // the call ends; without the engine's release it stays open until then. Never used again.
    void release(void* handle) const;
    bool valid(void* handle) const;
    // Whether the engine can tell that two handles hold one stored object (same_object).
    bool tells_objects_apart() const { return identities_ != nullptr; }
    // Whether two group handles, or two set handles, hold one stored object, whichever links
    // reached it; false when the engine cannot tell.
    bool same_object(void* a, void* b) const;
    // Whether the engine names the stored object behind a handle by a key (object_key), so that
    // a group met before is found by its key rather than by comparing it with each one.
    bool names_objects() const { return keys_ != nullptr; }
    // The key of the stored object behind a group or set handle: two handles give equal keys
    // exactly when same_object holds for them, while neither object is removed. None when the
    // engine offers no keys or the handle is null or not valid.
    std::optional<object_key> key_of(void* handle) const;
    bool has_group(group_handle parent, const std::string& path) const;
    bool has_set(group_handle parent, const std::string& path) const;
    group_handle retrieve_group(group_handle parent, const std::string& path) const;
    group_handle create_group(group_handle parent, const std::string& path) const;
    set_handle retrieve_set(group_handle parent, const std::string& path) const;
    std::vector<std::int64_t> shape(set_handle set) const;

    // The existing group, or a new one; null after the message "Error to create the group '%s'"
    // when it cannot be made.
    group_handle retrieve_or_create_group(group_handle parent, const std::string& path) const;

    // What a group holds, by kind, in the store's order, whatever links that lead nowhere it holds
    // beside (see plugins::list_members); not known on an engine without the fifth group table
    // when both listings come back empty.
    plugins::group_members members(group_handle group, plugins::member_kinds wanted) const;
    // The members a run may act on: each link left out named in a warning whose outcome says what
    // became of it; none when they are not known, after the message naming the group (at path).
    std::optional<plugins::group_members> members_to_act_on(group_handle group, const std::string& path,
                                                             plugins::member_kinds wanted, const char* outcome) const;
    // The names of the attributes of a group or a set, in the store's order.
    std::vector<std::string> attribute_names(void* object) const;

    // Attributes of a group or a set.
    bool has_attribute(void* object, const std::string& name) const;
    std::vector<std::string> attribute_texts(void* object, const std::string& name) const;

private:
    callable_context* context_;
    const ostrana::callable_argument_api* arguments_;
    const ostrana::data_group_api* groups_;
    const ostrana::data_set_api* sets_;
    const ostrana::data_set_api_v2* typed_sets_;
    const ostrana::log_api* log_;
    const ostrana::context_api_v3* releases_;
    const ostrana::data_group_api_v3* identities_;
    const ostrana::data_group_api_v4* keys_;
    const ostrana::data_group_api_v5* links_;
};

// Adds "The callable '<callable>' stopped: <what>" to the context when the engine offers the
// argument table: for failures met outside a session.
void report(callable_context* context, engine_function engine, const char* callable, const char* what);

// Runs the body of a declare or run function; an exception becomes a contextual message naming
// the callable, and a failed run.
template <typename Body>
bool guarded(callable_context* context, engine_function engine, const char* callable, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        report(context, engine, callable, e.what());
    }
    catch (...)
    {
        report(context, engine, callable, "unknown exception");
    }
    return false;
}

// A run function's body on a session of its tables: false when a table is missing or the body
// fails, exceptions included.
template <typename Body>
bool run_session(callable_context* context, engine_function engine, const char* callable, Body&& body) noexcept
{
    return guarded(context, engine, callable, [&] {
        const engine_session session(context, engine);
        return session.complete() && body(session);
    });
}

// One property of a callable: its declaration text and whether the configuration must give it.
struct property
{
    const char* declaration;
    bool required;
};

// Declares the properties in order, as a declare function does.
template <std::size_t N>
void declare_properties(callable_context* context, engine_function engine, const char* callable,
                        const property (&properties)[N]) noexcept
{
    run_session(context, engine, callable, [&](const engine_session& session) {
        for (const property& p : properties)
            session.declare(p.declaration, p.required);
        return true;
    });
}

} // namespace ostrana::data_modifier
