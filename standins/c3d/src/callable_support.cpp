// Arguments, declarations and messages of the plug-in's calls.
#include "callable_support.h"

#include "message_text.h"

#include <ostrana/plugins/engine_arrays.h>

using ostrana::engine_api_id;
using ostrana::plugins::owned_array;

namespace c3d {

// Wraps the engine's argument and message tables, each fetched by id through the call function, so
// that callables work with C++ strings and integers. An arguments object fetches its table once,
// at construction, and throws when there is none, so its getters use the pointer unchecked. The
// free functions declare and add_message fetch theirs on every call and do nothing without one.
arguments::arguments(void* context, ostrana::engine_call_function call)
    : context_(context),
      table_(static_cast<const ostrana::callable_argument_api_v2*>(call(engine_api_id::callable_argument_v2)))
{
    if (table_ == nullptr)
        throw failure("The engine lacks the callable argument table");
}

std::string arguments::text(const char* name)
{
    owned_array value;
    table_->get_string(value.get(), context_, name);
    return value.text();
}

std::vector<std::string> arguments::texts(const char* name)
{
    owned_array values(owned_array::kind::texts);
    table_->get_string_list(values.get(), context_, name);
    return values.texts();
}

std::int64_t arguments::integer(const char* name)
{
    return table_->get_integer(context_, name);
}

void declare(void* context, ostrana::engine_call_function call,
             std::initializer_list<std::pair<const char*, bool>> properties)
{
    const auto* table =
        static_cast<const ostrana::callable_argument_api_v2*>(call(engine_api_id::callable_argument_v2));
    if (table == nullptr)
        return;
    for (const auto& [declaration, required] : properties)
        table->add_property(context, declaration, required);
}

void add_message(void* context, ostrana::engine_call_function call, const std::string& text)
{
    const auto* table = static_cast<const ostrana::context_api_v2*>(call(engine_api_id::context_v2));
    // The text is passed as the value of a fixed "%s", so a percent sign in it is printed and not
    // taken as a conversion.
    if (table != nullptr)
        table->add_contextual_message(context, "%s", message_text(text).c_str());
}

std::string join_path(const std::string& parent, const std::string& child)
{
    // An empty part adds no slash: "" and "Segments" give "Segments", not "/Segments".
    if (parent.empty())
        return child;
    if (child.empty())
        return parent;
    return parent + "/" + child;
}

} // namespace c3d
