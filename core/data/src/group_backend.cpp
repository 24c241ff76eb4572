// Groups and links over HDF5: creation with intermediate groups, existence probes that never
// provoke a library error, listings in name order and hard links.
#include "group_backend.h"

#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "split_path.h"
#include "store_log.h"
#include "stored_names.h"

namespace ostrana::details {

hid_t open_group(hid_t parent, const std::string& path)
{
    const hid_t group = H5Gopen2(parent, path.c_str(), H5P_DEFAULT);
    if (group < 0)
    {
        store_log()->error("Unable to find a group named '{}' and relative to the given parent", path);
        return H5I_INVALID_HID;
    }
    return group;
}

hid_t intermediate_group_creation()
{
    scoped_id list = scoped_plist(H5Pcreate(H5P_LINK_CREATE));
    if (!list || H5Pset_create_intermediate_group(list.get(), 1) < 0)
        return H5I_INVALID_HID;
    return list.release();
}

hid_t create_group_at(hid_t parent, const std::string& path)
{
    hid_t group = H5I_INVALID_HID;
    if (path.empty())
    {
        group = H5Gcreate_anon(parent, H5P_DEFAULT, H5P_DEFAULT);
        if (group < 0)
            store_log()->error("Unable to create the data group '{}'", "(anonymous)");
        return group < 0 ? H5I_INVALID_HID : group;
    }
    if (const std::string fault = link_path_fault(path); !fault.empty())
    {
        store_log()->error("Unable to create the data group '{}': {}", quoted_name(path), fault);
        return H5I_INVALID_HID;
    }
    if (path_exists(parent, path))
        return open_group(parent, path);
    const scoped_id links = scoped_plist(intermediate_group_creation());
    if (links)
        group = H5Gcreate2(parent, path.c_str(), links.get(), H5P_DEFAULT, H5P_DEFAULT);
    if (group < 0)
    {
        store_log()->error("Unable to create the data group '{}'", path);
        return H5I_INVALID_HID;
    }
    return group;
}

bool path_exists(hid_t parent, const std::string& path)
{
    if (path == ".")
        return true;
    // Each link is tested before the next is looked through, since the library reports a
    // missing link in the middle of a path as an error; looking through a set is one too.
    const silenced_errors probe;
    std::string prefix = !path.empty() && path.front() == '/' ? "/" : "";
    for (const auto& piece : split_path(path, '/', ""))
    {
        prefix += piece;
        if (H5Lexists(parent, prefix.c_str(), H5P_DEFAULT) < 1)
            return false;
        if (H5Oexists_by_name(parent, prefix.c_str(), H5P_DEFAULT) < 1)
            return false;
        prefix += '/';
    }
    return true;
}

bool path_is(hid_t parent, const std::string& path, H5I_type_t kind)
{
    // The empty path names no object (opening it could only fail).
    if (path.empty() || !path_exists(parent, path))
        return false;
    const scoped_id object = scoped_object(H5Oopen(parent, path.c_str(), H5P_DEFAULT));
    return object && H5Iget_type(object.get()) == kind;
}

void unlink_at(hid_t parent, const std::string& name)
{
    if (H5Ldelete(parent, name.c_str(), H5P_DEFAULT) < 0)
        store_log()->error("Unable to unlink '{}'", name);
}

namespace {

struct listing
{
    child_kind kind;
    std::vector<std::string> names;
    // The link at which the listing stopped, when it leads to no object (a soft or external link
    // whose target is missing, a user-defined link that fails).
    std::string leads_nowhere;
};

herr_t list_child(hid_t group, const char* name, const link_info* link, void* data)
{
    auto& list = *static_cast<listing*>(data);
    if (list.kind == child_kind::any)
    {
        list.names.emplace_back(name);
        return 0;
    }
    // The object's header tells its type; opening it would also read a set's layout and
    // properties, once per child of a listing.
    object_info info{};
    const herr_t found = get_object_info_by_name(group, name, info, H5O_INFO_BASIC);
    if (found < 0)
    {
        if (link && link->type != H5L_TYPE_HARD)
            list.leads_nowhere = name;
        return found;
    }
    if (info.type == (list.kind == child_kind::group ? H5O_TYPE_GROUP : H5O_TYPE_DATASET))
        list.names.emplace_back(name);
    return 0;
}

} // namespace

std::vector<std::string> list_children(hid_t group, child_kind kind)
{
    auto log = store_log();
    listing list{kind, {}, {}};
    H5G_info_t info{};
    if (H5Gget_info(group, &info) < 0)
    {
        log->error("Unable to count data objects");
        info.nlinks = 0;
    }
    list.names.reserve(static_cast<std::size_t>(info.nlinks));
    hsize_t position = 0;
    if (iterate_links(group, H5_INDEX_NAME, H5_ITER_INC, &position, list_child, &list) < 0)
    {
        // A link that leads nowhere is the user's data, which the callers list around and warn of;
        // any other failure is the store's.
        if (list.leads_nowhere.empty())
            log->error("Unable to list data objects");
        else
            log->debug("Unable to list data objects past the link '{}', which leads to no object", list.leads_nowhere);
        list.names.clear();
    }
    return list.names;
}

std::string object_name(hid_t object)
{
    const ssize_t length = H5Iget_name(object, nullptr, 0);
    std::string name;
    if (length > 0)
        name.resize(static_cast<std::size_t>(length));
    if (length < 0 || H5Iget_name(object, name.data(), name.size() + 1) < 0)
    {
        store_log()->error("Unable to get the name of a data object");
        return {};
    }
    return name;
}

namespace {

// The path up to its first link that does not exist; empty when every link exists.
std::string first_missing_link(hid_t parent, const std::string& path)
{
    const silenced_errors probe;
    std::string prefix = !path.empty() && path.front() == '/' ? "/" : "";
    for (const auto& piece : split_path(path, '/', ""))
    {
        prefix += piece;
        if (H5Lexists(parent, prefix.c_str(), H5P_DEFAULT) < 1)
            return prefix;
        prefix += '/';
    }
    return {};
}

// The library inserts the link before it raises the target's link count, and a failure between
// the two leaves the name in place with the count unchanged: deleting that name would then lower
// the count below the target's links. The name goes with the count kept, then the groups made
// for it.
void remove_failed_link(hid_t group, const std::string& name, const std::string& first_made, hid_t target,
                        const object_info& before)
{
    const silenced_errors quiet;
    object_info now{};
    if (first_missing_link(group, name).empty() &&
        get_object_info_by_name(group, name.c_str(), now, H5O_INFO_BASIC) >= 0 && same_location(now, before) &&
        now.fileno == before.fileno)
    {
        if (now.rc > before.rc || H5Oincr_refcount(target) >= 0)
            H5Ldelete(group, name.c_str(), H5P_DEFAULT);
    }
    if (first_made != name && first_missing_link(group, first_made).empty())
        H5Ldelete(group, first_made.c_str(), H5P_DEFAULT);
}

} // namespace

bool create_hard_link_at(hid_t group, const std::string& name, hid_t target)
{
    if (const std::string fault = link_path_fault(name); !fault.empty())
    {
        store_log()->error("Unable to create the link '{}': {}", quoted_name(name), fault);
        return false;
    }
    const scoped_id links = scoped_plist(intermediate_group_creation());
    // What a failed creation may leave is told from what was there before.
    const std::string first_made = first_missing_link(group, name);
    object_info before{};
    const bool known = get_object_info(target, before, H5O_INFO_BASIC) >= 0;
    if (H5Lcreate_hard(target, ".", group, name.c_str(), links ? links.get() : H5P_DEFAULT, H5P_DEFAULT) >= 0)
        return true;
    // An existing name is never removed.
    if (known && !first_made.empty())
        remove_failed_link(group, name, first_made, target, before);
    return false;
}

} // namespace ostrana::details
