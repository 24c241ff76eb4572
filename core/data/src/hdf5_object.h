// The private records behind the data handles: HDF5 identifiers under text keys, each owning one
// reference of the library's count, shared with copies by raising that count.
#pragma once

#include <ostrana/data_type.h>

#include <hdf5.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrana::details {

struct reference_view;
struct store_binding;

inline const std::string object_key = "object";
inline const std::string location_key = "location";

struct hdf5_object
{
    // A record that refers to nothing: "object" holds the invalid identifier.
    hdf5_object();
    // A copy shares: it holds the same identifiers, each with one more reference, so that any
    // copy, a temporary one too, gives back exactly what it took.
    hdf5_object(const hdf5_object& other);
    // Gives back the own references, then shares other's identifiers.
    hdf5_object& operator=(const hdf5_object& other);
    // Gives back the record's references.
    virtual ~hdf5_object();

    std::unordered_map<std::string, hid_t> ids;
    // The life of the library the identifiers come from. Closing the library ends it, and the
    // library then hands the same numbers out again for other objects: identifiers of an ended
    // life are never given to the library.
    std::uint64_t generation;
    // The store the handle was made from, for a store file: its share of the file's one open
    // (released after the identifiers) and its mode. Null for an in-memory store's handles and
    // for records of the library's own.
    std::shared_ptr<const store_binding> binding;
    // Whether the identifier under "object" is a set's (whose last close writes out its chunks):
    // the records of sets and selections. A member, for the destructor to tell.
    bool holds_a_set = false;

protected:
    explicit hdf5_object(bool set_record) : hdf5_object() { holds_a_set = set_record; }
};

struct data_store_pimpl : hdf5_object
{
};

struct data_group_pimpl : hdf5_object
{
};

struct data_attribute_pimpl : hdf5_object
{
    // The number of elements, once known: an attribute's extent never changes, and a write
    // checks it each time.
    std::optional<std::int64_t> element_count;
};

struct data_set_pimpl : hdf5_object
{
    data_set_pimpl() : hdf5_object(true) {}

    // The name the set was created or opened by, relative to "location": region references to
    // the set are made from both.
    std::string relative_name;
    // For a set of region references, what was worked out of it once (shared with copies of the
    // handle and the selections made from them).
    mutable std::shared_ptr<reference_view> references_view;
};

// A rectangular block of a set, in the dimensions of the set's full shape (reference
// dimensions first for a set of region references).
struct data_selection_pimpl : hdf5_object
{
    data_selection_pimpl() : hdf5_object(true) {}

    std::vector<hsize_t> offsets;
    std::vector<hsize_t> counts;
    std::string relative_name;
    // Leaves leading reference dimensions of 1 out of the selection's shape.
    bool squeeze = false;
    // Whether the set stores region references, when the selection was made knowing it (a set's
    // element type never changes).
    std::optional<bool> references;
    // The element type of a set of values, when the selection was made knowing it: transfers ask
    // it to tell whether they narrow float64 values to float32, and need not ask the set again.
    std::optional<data_type> stored_type;
    // The view of the set of region references the selection was made from.
    std::shared_ptr<reference_view> references_view;
};

// Counts the lives of the HDF5 library: shutdown_storage ends one.
std::uint64_t library_generation();
void end_library_generation();

// The identifier under "object" (or another key), or -1 when the record has none or its
// identifiers belong to an ended life of the library.
hid_t object_id(const hdf5_object& record);
hid_t id_of(const hdf5_object& record, const std::string& key);

// Each takes or gives back one reference per identifier; an identifier whose count cannot be
// changed becomes -1 (logged once per pass).
void raise_references(hdf5_object& record);
void release_references(hdf5_object& record);

// Stores id under key with one more reference of its own (-1, logged, when that fails).
void share_id(hdf5_object& record, const std::string& key, hid_t id);

// Every identifier is known to the library (none is -1).
bool is_valid_object(const hdf5_object& record);

// Both records are valid and refer to the same stored object (the object an attribute is
// attached to, for attribute identifiers).
bool same_object(const hdf5_object& a, const hdf5_object& b);
// The same test on two identifiers the library knows.
bool same_object_id(hid_t a, hid_t b);
// Both records are valid attributes of the same object with the same name.
bool same_attribute(const hdf5_object& a, const hdf5_object& b);

// Routes the failures of HDF5 calls made on this thread to the core logger.
void install_error_handler();

} // namespace ostrana::details
