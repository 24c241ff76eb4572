// Fetching the engine tables of a call.
#include "engine_tables.h"

namespace ostrana::signal {

// Collects the engine's function tables for a call and wraps the opening, checking and releasing
// of set handles around them. fetch_engine_tables must succeed first, because the helpers use the
// arguments and sets tables without a null check. The contexts and caching_sets tables may be
// missing even then, so the helpers test for them and fall back.
bool fetch_engine_tables(engine_call_function engine, callable_builder_context* context, engine_tables& tables)
{
    // Cleared first, so a null engine leaves no pointers from an earlier use.
    tables = {};
    if (engine == nullptr)
        return false;
    tables.arguments = static_cast<const callable_argument_api*>(engine(engine_api_id::callable_argument_v1));
    tables.groups = static_cast<const data_group_api*>(engine(engine_api_id::data_group_v1));
    tables.identities = static_cast<const data_group_api_v3*>(engine(engine_api_id::data_group_v3));
    tables.sets = static_cast<const data_set_api*>(engine(engine_api_id::data_set_v1));
    tables.typed_sets = static_cast<const data_set_api_v3*>(engine(engine_api_id::data_set_v3));
    tables.log = static_cast<const log_api*>(engine(engine_api_id::log_v1));
    tables.keys = static_cast<const data_group_api_v4*>(engine(engine_api_id::data_group_v4));
    tables.links = static_cast<const data_group_api_v5*>(engine(engine_api_id::data_group_v5));
    tables.storage = static_cast<const data_set_api_v4*>(engine(engine_api_id::data_set_v4));
    tables.layouts = static_cast<const data_set_api_v5*>(engine(engine_api_id::data_set_v5));
    tables.filters = static_cast<const data_set_api_v6*>(engine(engine_api_id::data_set_v6));
    tables.caching_sets = static_cast<const data_set_api_v7*>(engine(engine_api_id::data_set_v7));
    tables.contexts = static_cast<const context_api_v3*>(engine(engine_api_id::context_v3));
    // Only these six are required; the other tables may stay null after success, and code using
    // them must check.
    if (tables.arguments && tables.groups && tables.identities && tables.sets && tables.typed_sets && tables.log)
        return true;
    // The message itself goes through the arguments table, so without that table the failure shows
    // only in the return value.
    if (tables.arguments)
        tables.arguments->add_contextual_message(context, "The engine did not hand out the tables the signal "
                                                          "plug-in needs (arguments, groups, sets and log)");
    return false;
}

void release_set(const engine_tables& tables, callable_builder_context* context, data_set_contextualized* set)
{
    if (tables.contexts != nullptr)
        tables.contexts->release_handle(context, set);
}

data_set_contextualized* reopen_set(const engine_tables& tables, callable_builder_context* context,
                                    data_set_contextualized* set, const std::string& path)
{
    // Without a way to release handles, the caller keeps the set it already has.
    if (tables.contexts == nullptr)
        return set;
    // The old handle is given up before the path is opened again, so callers must continue with
    // the returned one, which may be null.
    tables.contexts->release_handle(context, set);
    return take_set(tables, context, path);
}

data_set_contextualized* take_set(const engine_tables& tables, callable_builder_context* context,
                                  const std::string& path, std::uint64_t chunk_cache_bytes)
{
    data_group_contextualized* root = nullptr;
    tables.arguments->get_root_group(&root, context);
    data_set_contextualized* set = nullptr;
    // A cache size of 0, or an engine without the caching table, leads to the plain retrieval, so
    // the requested size is a wish and not a guarantee.
    if (chunk_cache_bytes > 0 && tables.caching_sets != nullptr)
        tables.caching_sets->retrieve_set_caching_chunks(&set, root, path.c_str(), chunk_cache_bytes);
    else
        tables.sets->retrieve_set(&set, root, path.c_str());
    // Null and invalid handles both become nullptr, leaving callers one failure value to test.
    return is_valid_handle(tables, set) ? set : nullptr;
}

bool is_valid_handle(const engine_tables& tables, void* handle)
{
    return handle != nullptr && tables.sets->is_valid(handle);
}

} // namespace ostrana::signal
