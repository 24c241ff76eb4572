// Call contexts: what the core hands to plug-in code with each call. A context holds the group
// the call works on, owns every handle the engine gives the plug-in during the call, collects the
// messages that explain a failure, carries the call's identifier (the parent of the history
// records the call makes) and gives access to a log stream.
#pragma once

#include <ostrana/callable_arguments.h>
#include <ostrana/data_group.h>
#include <ostrana/data_selection.h>
#include <ostrana/data_set.h>
#include <ostrana/export.h>
#include <ostrana/log_stream_contextualized.h>

#include <pembrix/uuid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace pembrix {
class io_device;
} // namespace pembrix

namespace ostrana {

class flow_operation_builder;
struct local_context;

using io_device_optr = pembrix::io_device*;

// Plug-ins hand a context back to the engine as a plain pointer; the kind tells the engine which
// context it is, so that no slot reads fields a context does not have.
enum class context_kind : std::uint32_t
{
    local = 0,
    callable_builder = 1,
    data_format_handler = 2,
};

// What a handle given to plug-in code designates. Several slots take "a group or a set", or any
// handle, as a plain pointer: the kind, the first member of every handle, tells them which.
enum class handle_kind : std::uint32_t
{
    group = 1,
    set = 2,
    selection = 3,
};

// The handles a context gives plug-in code: the kind, a data handle (a copy referring to the same
// stored object) and the context that owns it, so that a slot reached with a handle finds the
// call's messages and identifier without a second argument.
//
// created is what the slot that made the handle added to the store: the full path of the first
// link along the name it was given that did not exist before (see first_missing_link), empty
// for a lookup or an object that already existed. A failed import removes exactly these, so
// that objects it only found are never deleted.
struct OSTRANA_API data_group_contextualized
{
    data_group_contextualized(data_group handle, local_context* owner, std::string created = {});

    const handle_kind kind = handle_kind::group;
    data_group handle;
    local_context* owner;
    std::string created;
};

struct OSTRANA_API data_set_contextualized
{
    data_set_contextualized(data_set handle, local_context* owner, std::string created = {});

    const handle_kind kind = handle_kind::set;
    data_set handle;
    local_context* owner;
    std::string created;
};

struct OSTRANA_API data_selection_contextualized
{
    data_selection_contextualized(data_selection handle, local_context* owner);

    const handle_kind kind = handle_kind::selection;
    data_selection handle;
    local_context* owner;
};

// The kind sits at the address of each handle (standard layout, kind first), so reading it
// through that address is well defined whatever the handle is.
static_assert(std::is_standard_layout_v<data_group_contextualized>);
static_assert(std::is_standard_layout_v<data_set_contextualized>);
static_assert(std::is_standard_layout_v<data_selection_contextualized>);

// The kind of a handle that arrives as a plain pointer, which must be one the engine handed out.
inline handle_kind kind_of_handle(const void* handle)
{
    return *static_cast<const handle_kind*>(handle);
}

// Calls on_object with the group or set handle that an object pointer designates (the slots that
// accept either receive it as a plain pointer) and returns its result; a null pointer or a
// selection handle gives otherwise.
template <typename Result, typename OnObject>
Result visit_object_handle(void* handle, Result otherwise, OnObject&& on_object)
{
    if (!handle)
        return otherwise;
    switch (kind_of_handle(handle))
    {
    case handle_kind::group: return on_object(*static_cast<data_group_contextualized*>(handle));
    case handle_kind::set: return on_object(*static_cast<data_set_contextualized*>(handle));
    default: return otherwise;
    }
}

// Not copyable: the handles it owns point back to it.
struct OSTRANA_API local_context
{
    // groups[0] becomes a handle on a copy of root; id starts nil.
    local_context(const data_group& root, std::shared_ptr<pembrix::log_stream> stream);
    local_context(const local_context&) = delete;
    local_context& operator=(const local_context&) = delete;
    // Releases the log handle and the messages, then deletes every selection, set and group
    // handle the context owns.
    ~local_context();

    // Lets go of one handle the context owns before the call ends (the data objects it holds are
    // closed), so that a call making many objects in turn keeps few of them open. The handle must
    // not be used afterwards. The root group (groups[0]) and handles the context does not own are
    // left alone. A format handler's handle that records a creation keeps that record (a failed
    // import removes what it created) and drops only its data handle.
    void release_handle(void* handle);

    // First member, so that it sits at the address the plug-in passes back, for every kind.
    const context_kind kind;
    std::vector<data_group_contextualized*> groups;
    std::vector<data_set_contextualized*> sets;
    std::vector<data_selection_contextualized*> selections;
    std::vector<std::string> messages;
    pembrix::uuid id;
    std::unique_ptr<log_stream_contextualized> log;

protected:
    local_context(context_kind kind, const data_group& root, std::shared_ptr<pembrix::log_stream> stream);
};

// The context of a callable unit's declaration or run. Its address is that of its local_context
// part, so either view reaches the plug-in as the same pointer.
struct OSTRANA_API callable_builder_context : local_context
{
    // builder is borrowed and must outlive the context. Without a stream (a declaration-only
    // context), the context makes one named after the builder, so that a plug-in asking for its
    // stream always gets one.
    callable_builder_context(flow_operation_builder* builder, const data_group& root,
                             std::shared_ptr<pembrix::log_stream> stream);
    ~callable_builder_context();

    flow_operation_builder* builder;
    callable_arguments arguments;
};

// The full path of the first link along path, looked up from parent as data_group::create_group
// and create_set take it (relative, or absolute when it begins with "/"), that does not exist:
// what creating path would add to the store. Empty when every link exists, and for an invalid
// or anonymous parent (no path to name the link by). Creation slots ask before they create (a
// slot that makes a set may ask afterwards, see first_missing_link_of_set).
OSTRANA_API std::string first_missing_link(const data_group& parent, const std::string& path);

// The full path of a relative path below parent, as first_missing_link names a link; empty for an
// invalid or anonymous parent. A creation slot that has just made the object of a one-link name
// knows that link was missing: this names it without looking anything up.
OSTRANA_API std::string path_below(const data_group& parent, const std::string& relative);

// Whether name designates one link below its group: not empty, not ".", without "/".
OSTRANA_API bool names_one_link(const std::string& name);

// What making a set under name below parent adds, as first_missing_link names it; make creates the
// set and answers whether it did. A set is never made over an existing link, so one made under a
// name of one link shows that link was missing: only a longer name (looked up before make creates
// its links) or a failed creation has its links looked up.
template <typename Make>
std::string first_missing_link_of_set(const data_group& parent, const std::string& name, Make&& make)
{
    if (!names_one_link(name))
    {
        std::string created = first_missing_link(parent, name);
        make();
        return created;
    }
    return make() ? path_below(parent, name) : first_missing_link(parent, name);
}

// The context of a format handler's import or export.
struct OSTRANA_API data_format_handler_context : local_context
{
    // device is borrowed and must outlive the context.
    data_format_handler_context(io_device_optr device, const data_group& root,
                                std::shared_ptr<pembrix::log_stream> stream);

    io_device_optr device;
    // A creation was refused because its name was taken in the store (an earlier import's set):
    // a failed import then reports its destination, not its content.
    bool name_taken = false;
};

} // namespace ostrana
