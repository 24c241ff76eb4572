// Reference counting, validity and identity of the records behind the data handles.
#include "hdf5_object.h"

#include "attribute_backend.h"
#include "hdf5_compat.h"
#include "hdf5_scoped.h"
#include "library_lifetime.h"
#include "store_binding.h"
#include "store_log.h"

#include <atomic>

namespace ostrana::details {

namespace {

std::atomic<std::uint64_t> generation_counter{0};

bool is_current(const hdf5_object& record)
{
    return record.generation == library_generation();
}

} // namespace

std::uint64_t library_generation()
{
    return generation_counter.load();
}

void end_library_generation()
{
    ++generation_counter;
}

hdf5_object::hdf5_object() : ids{{object_key, H5I_INVALID_HID}}, generation(library_generation()) {}

hdf5_object::hdf5_object(const hdf5_object& other)
    : ids(other.ids), generation(other.generation), binding(other.binding), holds_a_set(other.holds_a_set)
{
    raise_references(*this);
}

hdf5_object& hdf5_object::operator=(const hdf5_object& other)
{
    if (this != &other)
    {
        release_references(*this);
        ids = other.ids;
        generation = other.generation;
        raise_references(*this);
        // The own file's share goes last, after the identifiers it held open.
        binding = other.binding;
    }
    return *this;
}

hdf5_object::~hdf5_object()
{
    try
    {
        release_references(*this);
    }
    catch (...)
    {
        // A destructor gives back what it can and never throws.
    }
}

void kept_id::forget_an_ended_life()
{
    if (generation_ == library_generation())
        return;
    generation_ = library_generation();
    id_ = H5I_INVALID_HID;
}

hid_t id_of(const hdf5_object& record, const std::string& key)
{
    const auto found = record.ids.find(key);
    return found == record.ids.end() || !is_current(record) ? H5I_INVALID_HID : found->second;
}

hid_t object_id(const hdf5_object& record)
{
    return id_of(record, object_key);
}

void raise_references(hdf5_object& record)
{
    if (!is_current(record))
    {
        // Nothing of an ended life is shared: the copy refers to nothing.
        for (auto& entry : record.ids)
            entry.second = H5I_INVALID_HID;
        return;
    }
    bool reported = false;
    for (auto& [key, id] : record.ids)
    {
        if (id == H5I_INVALID_HID)
            continue;
        if (H5Iinc_ref(id) < 0)
        {
            id = H5I_INVALID_HID;
            if (!reported)
                store_log()->error("Reference counter increase failure");
            reported = true;
        }
    }
}

void release_references(hdf5_object& record)
{
    // Identifiers of an ended life were closed with the library; their numbers may already
    // belong to other objects.
    if (!is_current(record))
        return;
    bool reported = false;
    for (auto& [key, id] : record.ids)
    {
        // Nor is an identifier the library does not know ours to count down.
        if (id == H5I_INVALID_HID || H5Iis_valid(id) <= 0)
            continue;
        const bool released = record.binding && key == object_key && record.holds_a_set
                                  ? release_set_reference(*record.binding, id)
                                  : H5Idec_ref(id) >= 0;
        if (!released)
        {
            // The last reference of a file or set closes it, which writes out what it holds.
            note_failed_close(id);
            id = H5I_INVALID_HID;
            if (!reported)
                store_log()->error("Reference counter decrease failure");
            reported = true;
        }
    }
}

void share_id(hdf5_object& record, const std::string& key, hid_t id)
{
    if (id != H5I_INVALID_HID && H5Iinc_ref(id) < 0)
    {
        store_log()->error("Reference counter increase failure");
        id = H5I_INVALID_HID;
    }
    record.ids[key] = id;
}

bool is_valid_object(const hdf5_object& record)
{
    if (record.ids.empty() || !is_current(record))
        return false;
    for (const auto& [key, id] : record.ids)
        if (id == H5I_INVALID_HID || H5Iis_valid(id) <= 0)
            return false;
    return true;
}

namespace {

// Compares the stored objects behind two identifiers by the fields a basic query fills.
bool same_stored_object(hid_t a, hid_t b)
{
    object_info info_a{};
    object_info info_b{};
    const unsigned fields = H5O_INFO_BASIC | H5O_INFO_NUM_ATTRS;
    if (get_object_info(a, info_a, fields) < 0 || get_object_info(b, info_b, fields) < 0)
        return false;
    return info_a.fileno == info_b.fileno && info_a.type == info_b.type && info_a.num_attrs == info_b.num_attrs &&
           info_a.rc == info_b.rc && same_location(info_a, info_b);
}

} // namespace

bool same_object_id(hid_t a, hid_t b)
{
    if (a == H5I_INVALID_HID || b == H5I_INVALID_HID || H5Iis_valid(a) <= 0 || H5Iis_valid(b) <= 0)
        return false;
    return a == b || same_stored_object(a, b);
}

bool same_object(const hdf5_object& a, const hdf5_object& b)
{
    return is_valid_object(a) && is_valid_object(b) && same_object_id(object_id(a), object_id(b));
}

bool same_attribute(const hdf5_object& a, const hdf5_object& b)
{
    if (!is_valid_object(a) || !is_valid_object(b))
        return false;
    const hid_t id_a = object_id(a);
    const hid_t id_b = object_id(b);
    if (id_a != id_b && !same_stored_object(id_a, id_b))
        return false;
    return attribute_name(id_a) == attribute_name(id_b);
}

} // namespace ostrana::details
