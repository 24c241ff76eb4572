// Engine access for the callables of the data modifier plug-in.
#include "engine_session.h"

#include <ostrana/plugins/engine_arrays.h>

namespace ostrana::data_modifier {

using ostrana::plugins::owned_array;

namespace {

// Fetches the engine's function tables by id when a session is constructed, then forwards each
// request to the table that serves it. Strings, lists and shapes arrive in a local owned_array and
// leave as standard values; handles arrive through out parameters that start as null. The tables
// that complete() tests are used without a further check, so a caller must see it return true
// before calling anything else. The release, identity and key tables are tested where they are
// used, and the links table is handed to the member listing helpers as it is.
template <typename Table>
const Table* table(engine_function engine, ostrana::engine_api_id id)
{
    return engine != nullptr ? static_cast<const Table*>(engine(id)) : nullptr;
}

// Shared by the constructor and report(), which has no session. The table type and the id must
// name the same table, because the cast in table() checks nothing.
const ostrana::callable_argument_api* argument_table(engine_function engine)
{
    return table<ostrana::callable_argument_api>(engine, ostrana::engine_api_id::callable_argument_v1);
}

} // namespace

engine_session::engine_session(callable_context* context, engine_function engine)
    : context_(context),
      arguments_(argument_table(engine)),
      groups_(table<ostrana::data_group_api>(engine, ostrana::engine_api_id::data_group_v1)),
      sets_(table<ostrana::data_set_api>(engine, ostrana::engine_api_id::data_set_v1)),
      typed_sets_(table<ostrana::data_set_api_v2>(engine, ostrana::engine_api_id::data_set_v2)),
      log_(table<ostrana::log_api>(engine, ostrana::engine_api_id::log_v1)),
      releases_(table<ostrana::context_api_v3>(engine, ostrana::engine_api_id::context_v3)),
      identities_(table<ostrana::data_group_api_v3>(engine, ostrana::engine_api_id::data_group_v3)),
      keys_(table<ostrana::data_group_api_v4>(engine, ostrana::engine_api_id::data_group_v4)),
      links_(table<ostrana::data_group_api_v5>(engine, ostrana::engine_api_id::data_group_v5))
{
    // The message itself travels through the argument table, so when that one is missing the
    // session is incomplete without a word.
    if (arguments_ != nullptr && !complete())
        message("The engine does not offer the group, set and log tables this callable needs");
}

bool engine_session::complete() const
{
    // The release, identity, key and link tables are left out on purpose: an engine without them
    // still gives a complete session.
    return arguments_ != nullptr && groups_ != nullptr && sets_ != nullptr && typed_sets_ != nullptr &&
           log_ != nullptr;
}

void engine_session::declare(const char* declaration, bool required) const
{
    arguments_->add_property(context_, declaration, required);
}

std::string engine_session::text(const char* name) const
{
    owned_array record;
    arguments_->get_string(record.get(), context_, name);
    return record.text();
}

std::vector<std::string> engine_session::texts(const char* name) const
{
    // Text lists need a record of the texts kind; integer lists and shapes use the default one.
    owned_array record(owned_array::kind::texts);
    arguments_->get_string_list(record.get(), context_, name);
    return record.texts();
}

bool engine_session::boolean(const char* name) const
{
    return arguments_->get_boolean(context_, name);
}

std::int64_t engine_session::integer(const char* name) const
{
    return arguments_->get_integer(context_, name);
}

std::vector<std::int64_t> engine_session::integers(const char* name) const
{
    owned_array record;
    arguments_->get_integer_list(record.get(), context_, name);
    return record.values<std::int64_t>();
}

double engine_session::number(const char* name) const
{
    return arguments_->get_number(context_, name);
}

group_handle engine_session::root() const
{
    // Starts as null so that a call that writes nothing yields a null handle, which valid()
    // rejects.
    group_handle root = nullptr;
    arguments_->get_root_group(&root, context_);
    return root;
}

void engine_session::release(void* handle) const
{
    // The handle is passed by value, so the caller's own copy keeps its old value and must be
    // dropped.
    if (releases_ != nullptr && handle != nullptr)
        releases_->release_handle(context_, handle);
}

bool engine_session::valid(void* handle) const
{
    return handle != nullptr && groups_->is_valid(handle);
}

bool engine_session::same_object(void* a, void* b) const
{
    // Without the identity table, false means unknown rather than different; tells_objects_apart()
    // separates the two cases.
    return identities_ != nullptr && identities_->same_object(a, b);
}

std::optional<object_key> engine_session::key_of(void* handle) const
{
    object_key key{};
    // The tests run left to right, so the engine is asked only with a table and a handle present.
    // A refused request gives no key, not the zeros the array started with.
    if (keys_ == nullptr || handle == nullptr || !keys_->object_key(handle, key.data()))
        return std::nullopt;
    return key;
}

bool engine_session::has_group(group_handle parent, const std::string& path) const
{
    return parent != nullptr && groups_->exists_group(parent, path.c_str());
}

bool engine_session::has_set(group_handle parent, const std::string& path) const
{
    return parent != nullptr && sets_->exists_set(parent, path.c_str());
}

group_handle engine_session::retrieve_group(group_handle parent, const std::string& path) const
{
    group_handle group = nullptr;
    if (parent != nullptr)
        groups_->retrieve_group(&group, parent, path.c_str());
    return group;
}

group_handle engine_session::create_group(group_handle parent, const std::string& path) const
{
    group_handle group = nullptr;
    if (parent != nullptr)
        groups_->create_group(&group, parent, path.c_str());
    return group;
}

set_handle engine_session::retrieve_set(group_handle parent, const std::string& path) const
{
    set_handle set = nullptr;
    if (parent != nullptr)
        sets_->retrieve_set(&set, parent, path.c_str());
    return set;
}

std::vector<std::int64_t> engine_session::shape(set_handle set) const
{
    owned_array record;
    if (set != nullptr)
        sets_->shape(record.get(), set);
    return record.values<std::int64_t>();
}

group_handle engine_session::retrieve_or_create_group(group_handle parent, const std::string& path) const
{
    // Creation is tried only where no group is found. With a null parent, has_group() is false,
    // create_group() gives null, valid() rejects it, and the call ends in the message and a null
    // result.
    if (has_group(parent, path))
        return retrieve_group(parent, path);
    const group_handle group = create_group(parent, path);
    if (valid(group))
        return group;
    message("Error to create the group '%s'", path.c_str());
    return nullptr;
}

plugins::group_members engine_session::members(group_handle group, plugins::member_kinds wanted) const
{
    return plugins::list_members({groups_, sets_, links_}, group, wanted);
}

std::optional<plugins::group_members> engine_session::members_to_act_on(group_handle group, const std::string& path,
                                                                        plugins::member_kinds wanted,
                                                                        const char* outcome) const
{
    // The second group of arguments lets the helper write its warnings and message itself.
    return plugins::members_to_act_on({groups_, sets_, links_}, {arguments_, context_, log_}, group, path, wanted,
                                      outcome);
}

std::vector<std::string> engine_session::attribute_names(void* object) const
{
    owned_array record(owned_array::kind::texts);
    if (object != nullptr)
        groups_->list_attributes_name(record.get(), object);
    return record.texts();
}

bool engine_session::has_attribute(void* object, const std::string& name) const
{
    // Goes through the set table even when the object is a group, as attribute_texts() does, while
    // attribute_names() uses the group table for both.
    return object != nullptr && sets_->exists_attribute(object, name.c_str());
}

std::vector<std::string> engine_session::attribute_texts(void* object, const std::string& name) const
{
    owned_array record(owned_array::kind::texts);
    if (object != nullptr)
        sets_->read_attribute_string_array(record.get(), object, name.c_str());
    return record.texts();
}

void report(callable_context* context, engine_function engine, const char* callable, const char* what)
{
    // guarded() is noexcept and calls this from its catch handlers, so an exception escaping here
    // would terminate the process.
    try
    {
        // The table is looked up afresh because the session may never have been built, or is
        // already destroyed by unwinding. The failure text is passed as an argument, never as the
        // format, so a percent sign in it does no harm.
        if (const auto* arguments = argument_table(engine))
            arguments->add_contextual_message(context, "The callable '%s' stopped: %s", callable, what);
    }
    catch (...)
    {
        // Nothing is left to tell the failure with.
    }
}

} // namespace ostrana::data_modifier
