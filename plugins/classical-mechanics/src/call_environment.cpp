// The call environment of the plug-in's callables and its guards.
#include "call_environment.h"

#include <ostrana/plugins/engine_arrays.h>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>
#include <vector>

namespace ostrana::classical_mechanics {
namespace {

// Casts the untyped pointer that the engine returns for an id to the table type the caller names.
// Nothing checks that Table belongs to the id, so the two must be changed together at every call.
// A null result stays null through the cast, which is how make_call_environment notices a missing
// table.
template <typename Table>
const Table* table(engine_call_function engine, engine_api_id id)
{
    return static_cast<const Table*>(engine(id));
}

// Formats in two passes, one that measures and one that writes, so a message has no fixed length
// limit. With "%d" and 42 the first pass gives 2, the buffer takes 3 bytes with the terminator,
// and the string returned holds 2 characters.
std::string vformat(const char* format, std::va_list arguments)
{
    std::va_list measure;
    // vsnprintf uses up the list it is given, so the measuring pass works on a copy and leaves the
    // arguments intact for the second pass.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length means the formatting failed. It must be stopped here, because the cast
    // below would turn it into a huge size.
    if (length <= 0)
        return {};
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// Adds a message without letting anything escape: used where an exception is being reported.
void add_message_quietly(context_handle context, engine_call_function engine, const char* format,
                         const char* first, const char* second = "") noexcept
{
    try
    {
        // The engine can be null here, since report_run_exception passes on whatever it received.
        // Without an engine or its argument table the message is dropped.
        if (const auto* arguments = engine ? table<callable_argument_api>(engine, engine_api_id::callable_argument_v1) : nullptr)
            arguments->add_contextual_message(context, format, first, second);
    }
    catch (...)
    {
    }
}

} // namespace

void call_environment::add_message(const char* format, ...) const
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = vformat(format, arguments);
    va_end(arguments);
    // The local va_list hides the member of the same name, so this-> is needed to reach the table.
    this->arguments->add_contextual_message(context, "%s", text.c_str());
}

void call_environment::warning(const char* format, ...) const
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = vformat(format, arguments);
    va_end(arguments);
    log->warning("%s", text.c_str());
}

void call_environment::trace(const char* format, ...) const
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = vformat(format, arguments);
    va_end(arguments);
    log->trace("%s", text.c_str());
}

void call_environment::error(const char* format, ...) const
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = vformat(format, arguments);
    va_end(arguments);
    log->error("%s", text.c_str());
}

std::optional<call_environment> make_call_environment(context_handle context, engine_call_function engine,
                                                      const char* identifier)
{
    if (engine == nullptr)
        return std::nullopt;
    call_environment env;
    env.context = context;
    env.engine = engine;
    // Only the pointer is kept, so the identifier's text must outlive the environment. The
    // constants in callables.h do.
    env.identifier = identifier != nullptr ? identifier : "";
    env.arguments = table<callable_argument_api>(engine, engine_api_id::callable_argument_v1);
    env.groups = table<data_group_api>(engine, engine_api_id::data_group_v1);
    env.sets = table<data_set_api>(engine, engine_api_id::data_set_v1);
    env.log = table<log_api>(engine, engine_api_id::log_v1);
    // These three later tables may stay null without stopping the run, so code that uses one must
    // test it first.
    env.typed_sets = table<data_set_api_v3>(engine, engine_api_id::data_set_v3);
    env.groups_v4 = table<data_group_api_v4>(engine, engine_api_id::data_group_v4);
    env.groups_v5 = table<data_group_api_v5>(engine, engine_api_id::data_group_v5);
    // The argument table is tested before the others because it carries the messages: without it
    // the refusal can only be silent.
    if (env.arguments == nullptr)
        return std::nullopt;
    if (env.groups == nullptr || env.sets == nullptr || env.log == nullptr)
    {
        env.arguments->add_contextual_message(context, "The engine does not offer the group, set and log tables");
        return std::nullopt;
    }
    return env;
}

group_handle root_group(const call_environment& env)
{
    group_handle root = nullptr;
    env.arguments->get_root_group(&root, env.context);
    return root;
}

std::string text_argument(const call_environment& env, const char* name)
{
    plugins::owned_array record;
    env.arguments->get_string(record.get(), env.context, name);
    return record.text();
}

bool is_valid_group(const call_environment& env, group_handle group)
{
    // The null test comes first, so the engine is only asked about handles that are set.
    return group != nullptr && env.groups->is_valid(group);
}

bool is_valid_set(const call_environment& env, set_handle set)
{
    return set != nullptr && env.sets->is_valid(set);
}

void report_run_exception(context_handle context, engine_call_function engine, const char* identifier) noexcept
{
    try
    {
        // Raises again the exception that the caller's catch block is handling, so that its type
        // can be sorted out in one place. With no exception in flight this would end the program.
        // The handler for std::bad_alloc must stay ahead of the one for std::exception, its base
        // class, or it would never be reached.
        throw;
    }
    catch (const std::bad_alloc&)
    {
        add_message_quietly(context, engine, "Not enough memory to run the callable '%s'", identifier);
    }
    catch (const std::exception& e)
    {
        add_message_quietly(context, engine, "The callable '%s' stopped on an error: %s", identifier, e.what());
    }
    catch (...)
    {
        add_message_quietly(context, engine, "The callable '%s' stopped on an unknown error", identifier);
    }
}

void declare_properties(context_handle context, engine_call_function engine,
                        std::initializer_list<property_declaration> properties) noexcept
{
    try
    {
        const auto* arguments = engine ? table<callable_argument_api>(engine, engine_api_id::callable_argument_v1) : nullptr;
        if (arguments == nullptr)
            return;
        for (const property_declaration& property : properties)
            arguments->add_property(context, property.text, property.required);
    }
    catch (...)
    {
        // Nothing can be reported from a declaration; a property left out fails the validation.
    }
}

} // namespace ostrana::classical_mechanics
