// Recovering a call context from the plain pointer a plug-in passes back to a table slot, and
// handing new handles to plug-in code.
#pragma once

#include <ostrana/call_context.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::engine {

// Every context reaches plug-ins as the address of its local_context part (the derived contexts
// hold it first, without virtual functions), so the kind is read there before narrowing.
inline local_context* as_local_context(void* context)
{
    return static_cast<local_context*>(context);
}

inline callable_builder_context* as_callable_context(void* context)
{
    local_context* local = as_local_context(context);
    return local && local->kind == context_kind::callable_builder ? static_cast<callable_builder_context*>(local)
                                                                   : nullptr;
}

inline data_format_handler_context* as_format_handler_context(void* context)
{
    local_context* local = as_local_context(context);
    return local && local->kind == context_kind::data_format_handler
               ? static_cast<data_format_handler_context*>(local)
               : nullptr;
}

// After a creation the store refused below the parent: a format handler's context learns when
// the name was taken (the object itself, or a set where the path needs a group), so that a failed
// import names its destination rather than its content.
inline void note_refused_creation(const data_group_contextualized& parent, const char* name)
{
    data_format_handler_context* handler = as_format_handler_context(parent.owner);
    if (!handler || !name)
        return;
    const std::string path = name;
    for (std::size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
        if (parent.handle.exists_set(path.substr(0, end)))
            handler->name_taken = true;
    if (parent.handle.exists_set(path) || parent.handle.exists_group(path))
        handler->name_taken = true;
}

namespace details {

// Made before it is appended, so that a refused append leaves nothing behind.
template <typename Contextualized, typename... Arguments>
Contextualized* append_handle(std::vector<Contextualized*>& handles, Arguments&&... arguments)
{
    auto handle = std::make_unique<Contextualized>(std::forward<Arguments>(arguments)...);
    handles.push_back(handle.get());
    return handle.release();
}

} // namespace details

// A new handle taking over the data handle (a copy refers to the same stored object), appended
// to the owner's list of its kind, which deletes it when the call ends. Each call makes a new
// handle, also for an invalid object or one handed out before. created marks what the slot added
// to the store (see data_group_contextualized). Without an owner there is nobody to keep the
// handle: null.
inline data_group_contextualized* hand_out(local_context* owner, data_group group, std::string created = {})
{
    return owner ? details::append_handle(owner->groups, std::move(group), owner, std::move(created)) : nullptr;
}

inline data_set_contextualized* hand_out(local_context* owner, data_set set, std::string created = {})
{
    return owner ? details::append_handle(owner->sets, std::move(set), owner, std::move(created)) : nullptr;
}

inline data_selection_contextualized* hand_out(local_context* owner, data_selection selection)
{
    return owner ? details::append_handle(owner->selections, std::move(selection), owner) : nullptr;
}

} // namespace ostrana::engine
