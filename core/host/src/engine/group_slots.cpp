// Group slots of the data tables: creating, finding, listing and walking groups, listing every link
// name, hard links, the validity of any handle and whether two handles hold one object.
#include "context_access.h"
#include "data_slots.h"
#include "data_slots_v2.h"
#include "engine_array_fill.h"
#include "operation_record.h"
#include "slot_guard.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrana::engine {

data_group_contextualized** create_group(data_group_contextualized** out, data_group_contextualized* parent,
                                         const char* name)
{
    *out = nullptr;
    if (!parent)
        return out;
    guarded([&] {
        // Asked first: what the creation adds is what a failed import takes away again.
        std::string created = first_missing_link(parent->handle, name);
        const data_group group = parent->handle.create_group(name);
        if (!group)
            note_refused_creation(*parent, name);
        if (engine_recording())
        {
            const std::string parent_path = parent->handle.name();
            record_operation(*parent->owner, "create_group", {{"GroupName", name}},
                             outcome(static_cast<bool>(group), engine_impl_errc::create_group_failed),
                             path_hash(parent_path), path_hash(child_path(parent_path, name)));
        }
        *out = hand_out(parent->owner, group, std::move(created));
    });
    return out;
}

bool exists_group(data_group_contextualized* group, const char* name)
{
    return group && guarded(false, [&] { return group->handle.exists_group(name); });
}

bool is_valid(void* handle)
{
    if (!handle)
        return false;
    switch (kind_of_handle(handle))
    {
    case handle_kind::group: return static_cast<bool>(static_cast<data_group_contextualized*>(handle)->handle);
    case handle_kind::set: return static_cast<bool>(static_cast<data_set_contextualized*>(handle)->handle);
    case handle_kind::selection:
        return static_cast<bool>(static_cast<data_selection_contextualized*>(handle)->handle);
    }
    return false;
}

engine_array* list_group_children_name(engine_array* out, data_group_contextualized* group)
{
    *out = {};
    if (group)
        guarded(false, [&] { return fill_text_list(*out, group->handle.list_group_children_name()); });
    return out;
}

engine_array* list_set_children_name(engine_array* out, data_group_contextualized* group)
{
    *out = {};
    if (group)
        guarded(false, [&] { return fill_text_list(*out, group->handle.list_set_children_name()); });
    return out;
}

engine_array* list_link_names(engine_array* out, data_group_contextualized* group)
{
    *out = {};
    if (group)
        guarded(false, [&] { return fill_text_list(*out, group->handle.list_object_children_name()); });
    return out;
}

data_group_contextualized** retrieve_group(data_group_contextualized** out, data_group_contextualized* parent,
                                           const char* name)
{
    *out = nullptr;
    if (parent)
        guarded([&] { *out = hand_out(parent->owner, parent->handle.retrieve_group(name)); });
    return out;
}

// Depth first, each child handed to the callback before its own children. A result other than 0
// ends the loop of its level; a negative one makes that level answer false, which ends the loop
// of the level above too. Each call records its own operation, although nothing changes.
bool visit_group_children(data_group_contextualized* group, visit_group_callback callback, void* a, void* b)
{
    if (!group)
        return false;
    local_context& owner = *group->owner;
    if (!callback)
    {
        if (engine_recording())
            record_engine_operation(owner.id, "visit_group_children", std::string(),
                                    make_status(engine_impl_errc::visit_children_failed, {}), 0, 0);
        return false;
    }
    return guarded(false, [&] {
        std::int32_t result = 0;
        for (const std::string& name : group->handle.list_group_children_name())
        {
            data_group_contextualized* child = hand_out(&owner, group->handle.retrieve_group(name));
            result = callback(child, a, b);
            if (result != 0 || !visit_group_children(child, callback, a, b))
                break;
        }
        if (engine_recording())
        {
            const std::uint64_t path = path_hash(group->handle.name());
            record_engine_operation(owner.id, "visit_group_children", std::string(), pembrix::status::ok(), path,
                                    path);
        }
        return result >= 0;
    });
}

bool same_object(void* a, void* b)
{
    if (!a || !b || kind_of_handle(a) != kind_of_handle(b))
        return false;
    return guarded(false, [&] {
        return visit_object_handle(a, false, [&](auto& first) {
            using handle_type = std::remove_reference_t<decltype(first)>;
            return first.handle == static_cast<handle_type*>(b)->handle;
        });
    });
}

// A target that is not valid is skipped; the store logs a link it cannot make. Nothing is recorded.
void create_hard_link(data_group_contextualized* group, const char* name, void* target)
{
    if (!group)
        return;
    guarded([&] {
        visit_object_handle(target, false, [&](auto& object) {
            if (object.handle)
                group->handle.create_hard_link(name, object.handle);
            return true;
        });
    });
}

} // namespace ostrana::engine
