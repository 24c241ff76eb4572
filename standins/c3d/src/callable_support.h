// What the plug-in's callables and handler slots share: arguments, property declarations, and the
// guard that keeps exceptions inside the plug-in.
#pragma once

#include "engine.h"

#include <ostrana/plugin_api.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace c3d {

class arguments
{
public:
    arguments(void* context, ostrana::engine_call_function call);
    std::string text(const char* name);
    std::int64_t integer(const char* name);
    // A list of texts; empty when the property is not declared as one.
    std::vector<std::string> texts(const char* name);

private:
    void* context_;
    const ostrana::callable_argument_api_v2* table_;
};

// Declares "declaration" properties, each with its required flag.
void declare(void* context, ostrana::engine_call_function call,
             std::initializer_list<std::pair<const char*, bool>> properties);

// Adds the text, as UTF-8 (message_text.h), to the call's messages (any context).
void add_message(void* context, ostrana::engine_call_function call, const std::string& text);

// Runs body() -> bool; an exception becomes a message of the call and the answer false.
template <typename Body>
bool guarded(void* context, ostrana::engine_call_function call, Body body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& error)
    {
        try
        {
            add_message(context, call, error.what());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            add_message(context, call, "Unknown failure in the C3D plug-in");
        }
        catch (...)
        {
        }
    }
    return false;
}

// "a/b" from "a" and "b", either possibly empty.
std::string join_path(const std::string& parent, const std::string& child);

} // namespace c3d
