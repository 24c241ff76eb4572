// ostrana::data_group: a handle on a group of a data store: child groups, links, listings and
// the attributes that groups share with sets.
#pragma once

#include <ostrana/data_attribute.h>
#include <ostrana/data_selection.h>
#include <ostrana/data_set.h>
#include <ostrana/export.h>
#include <ostrana/fwd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrana {

namespace details {
struct data_group_pimpl;
struct hdf5_object;
struct handle_access;
} // namespace details

// Paths are HDF5 link paths relative to the group ("/" first starts at the root, "." is the
// group itself). Failures are logged on the core logger and give invalid handles, false or
// empty lists; nothing throws.
class OSTRANA_API data_group
{
public:
    // An invalid group.
    data_group();
    // Copies share the stored group.
    data_group(const data_group& other);
    data_group(data_group&& other) noexcept;
    data_group& operator=(const data_group& other);
    data_group& operator=(data_group&& other) noexcept;
    ~data_group();

    explicit operator bool() const;
    // Same stored group, however each handle reached it.
    bool operator==(const data_group& other) const;
    bool operator!=(const data_group& other) const;

    // Missing intermediate groups are made; an existing group is retrieved instead. The empty
    // path makes an anonymous group that no link names.
    data_group create_group(const std::string& path);
    data_group retrieve_group(const std::string& path) const;
    bool exists_group(const std::string& path) const;
    bool exists_set(const std::string& path) const;
    // Both remove the link of that name, whatever it leads to.
    void delete_group(const std::string& name);
    void delete_set(const std::string& name);

    // Link names in increasing name order; an object linked twice is listed twice.
    std::vector<std::string> list_group_children_name() const;
    std::vector<std::string> list_set_children_name() const;
    std::vector<std::string> list_object_children_name() const;
    // In the order the file keeps them.
    std::vector<std::string> list_attributes_name() const;

    // Full path, beginning with "/"; empty for an anonymous or invalid group.
    std::string name() const;
    // The group's HDF5 identifier, -1 for an invalid group.
    std::int64_t id() const;

    // Replaces an attribute of the same name, but only once the new one can be made.
    data_attribute create_attribute(const std::string& name, const data_shape& shape, data_type type);
    data_attribute retrieve_attribute(const std::string& name) const;
    bool exists_attribute(const std::string& name) const;
    // Whether the child object at the path (a set or a group) has the attribute, without opening
    // the object: a look at its header, several times cheaper than retrieving a set to ask it.
    // false, without a message, when there is no such object.
    bool exists_attribute_of(const std::string& child, const std::string& name) const;
    void delete_attribute(const std::string& name);
    // Copies name, shape, type and value, also from another store.
    void copy_attribute(const data_attribute& source);

    // A chunked set that can grow in every dimension, with intermediate groups made; float sets
    // read NaN until written. A scalar shape cannot be stored as a set.
    data_set create_set(const std::string& name, const data_shape& shape, data_type type);
    // A set of region references, one per selection in list order. Selections of a set that
    // itself holds references to one-element sets of references are refused.
    data_set create_set(const std::string& name, const std::vector<data_selection>& selections);
    data_set create_set(const std::string& name, const data_selection& selection);
    data_set retrieve_set(const std::string& name) const;

    // Makes name (intermediate groups included) a second link to the target group or set.
    // false when the link cannot be made (name taken, invalid group or target).
    template <typename Handle>
    bool create_hard_link(const std::string& name, const Handle& target)
    {
        return create_hard_link_internal(name, target.record());
    }

private:
    friend struct details::handle_access;
    explicit data_group(std::unique_ptr<details::data_group_pimpl> record);

    // target is the private record of a data_group or data_set.
    bool create_hard_link_internal(const std::string& name, const void* target);
    const details::hdf5_object* record() const;

    std::unique_ptr<details::data_group_pimpl> pimpl_;
};

} // namespace ostrana
