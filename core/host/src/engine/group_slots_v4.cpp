// Slots that only the fourth-version group table holds: removing a link or an attribute, so that a
// plug-in can replace what an earlier run left whole, and the key of a stored object.
#include "context_access.h"
#include "data_slots_v2.h"
#include "operation_record.h"
#include "slot_guard.h"

#include <ostrana/data_object_key.h>

#include <fmt/format.h>

#include <optional>
#include <string>

namespace ostrana::engine {
namespace {

// Why a removal did not happen, in the words the context's message uses after "failed: ".
using refusal = std::optional<std::string>;

template <typename Handle>
void report_refusal(const Handle& handle, const char* slot, const std::string& name, const std::string& why)
{
    if (handle.owner)
        handle.owner->messages.push_back(fmt::format("data_group::{} {} failed: {}.", slot, name, why));
}

bool names_a_child(const data_group& group, const std::string& name)
{
    return !name.empty() && (group.exists_group(name) || group.exists_set(name));
}

} // namespace

bool remove_link(data_group_contextualized* group, const char* name)
{
    if (!group)
        return false;
    return guarded(false, [&] {
        const std::string link = name ? name : "";
        data_group& parent = group->handle;
        const std::string parent_path = parent ? parent.name() : std::string();
        refusal why;
        if (!parent)
            why = "the group is not valid";
        else if (!names_a_child(parent, link))
            why = fmt::format("'{}' holds no link of that name", parent_path);
        else
        {
            parent.delete_group(link); // removes the link, whatever it leads to
            // The store only logs a refusal (a read-only file, or a name such as "." that leads
            // to a group without being a link of its own).
            if (names_a_child(parent, link))
                why = "the store did not remove it";
        }
        if (why)
        {
            report_refusal(*group, "remove_link", link, *why);
            return false;
        }
        if (engine_recording())
            record_operation(*group->owner, "remove_link", {{"LinkName", link}, {"ParentGroup", parent_path}},
                             pembrix::status::ok(), path_hash(parent_path),
                             path_hash(child_path(parent_path, link.c_str())));
        return true;
    });
}

bool remove_attribute(void* object, const char* name)
{
    return guarded(false, [&] {
        return visit_object_handle(object, false, [&](auto& handle) {
            const std::string attribute = name ? name : "";
            refusal why;
            if (!handle.handle)
                why = "the object is not valid";
            else if (attribute.empty() || !handle.handle.exists_attribute(attribute))
                why = fmt::format("'{}' holds no attribute of that name", handle.handle.name());
            else
            {
                handle.handle.delete_attribute(attribute);
                if (handle.handle.exists_attribute(attribute))
                    why = "the store did not remove it";
            }
            if (why)
            {
                report_refusal(handle, "remove_attribute", attribute, *why);
                return false;
            }
            if (engine_recording())
            {
                const std::string path = handle.handle.name();
                record_operation(*handle.owner, "remove_attribute", {{"Attribute", attribute}, {"Source", path}},
                                 pembrix::status::ok(), path_hash(path), path_hash(path));
            }
            return true;
        });
    });
}

bool object_key(void* handle, std::uint64_t* key)
{
    if (!key)
        return false;
    return guarded(false, [&] {
        return visit_object_handle(handle, false, [&](auto& object) {
            const std::optional<data_object_key> found = ostrana::object_key(object.handle);
            if (!found)
                return false;
            key[0] = (*found)[0];
            key[1] = (*found)[1];
            return true;
        });
    });
}

} // namespace ostrana::engine
