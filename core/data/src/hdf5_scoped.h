// Temporary HDF5 identifiers that a backend opens for its own use and closes on every way out.
#pragma once

#include "library_lifetime.h"

#include <hdf5.h>

#include <cstdint>
#include <utility>

namespace ostrana::details {

class scoped_id
{
public:
    using closer = herr_t (*)(hid_t);

    scoped_id() = default;
    // writes: whether the close writes out what the identifier holds (a file, a dataset, an
    // attribute, an object), so that its failure is one of writing out.
    scoped_id(hid_t id, closer close, bool writes = false) : id_(id), close_(close), writes_(writes) {}
    scoped_id(const scoped_id&) = delete;
    scoped_id& operator=(const scoped_id&) = delete;
    scoped_id(scoped_id&& other) noexcept
        : id_(std::exchange(other.id_, H5I_INVALID_HID)), close_(other.close_), writes_(other.writes_)
    {
    }
    scoped_id& operator=(scoped_id&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            id_ = std::exchange(other.id_, H5I_INVALID_HID);
            close_ = other.close_;
            writes_ = other.writes_;
        }
        return *this;
    }
    ~scoped_id() { reset(); }

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Hands the identifier (and the duty to close it) to the caller.
    hid_t release() { return std::exchange(id_, H5I_INVALID_HID); }

    void reset()
    {
        // A dataspace, a type or a property list holds nothing to write out: the failed close
        // of one leaves the files to be flushed at the end.
        if (id_ >= 0 && close_ && close_(id_) < 0 && writes_)
            note_failed_close(id_);
        id_ = H5I_INVALID_HID;
    }

private:
    hid_t id_ = H5I_INVALID_HID;
    closer close_ = nullptr;
    bool writes_ = false;
};

inline scoped_id scoped_space(hid_t id) { return {id, H5Sclose}; }
inline scoped_id scoped_type(hid_t id) { return {id, H5Tclose}; }
inline scoped_id scoped_plist(hid_t id) { return {id, H5Pclose}; }
inline scoped_id scoped_object(hid_t id) { return {id, H5Oclose, true}; }
inline scoped_id scoped_attribute(hid_t id) { return {id, H5Aclose, true}; }
inline scoped_id scoped_dataset(hid_t id) { return {id, H5Dclose, true}; }
inline scoped_id scoped_file(hid_t id) { return {id, H5Fclose, true}; }

} // namespace ostrana::details

namespace ostrana::details {

// An identifier a thread keeps from one use to the next for as long as the library lives: the
// library's end closes it, and its next life makes a new one. A thread's own, so that no other
// thread closes or replaces it while it is in use.
class kept_id
{
public:
    // The identifier of this life of the library, made by make() when there is none.
    template <typename Make>
    hid_t get(Make&& make)
    {
        forget_an_ended_life();
        if (id_ < 0)
            id_ = make();
        return id_;
    }

    // Puts id in place of the identifier of this life, which is closed with close.
    void replace(hid_t id, herr_t (*close)(hid_t))
    {
        forget_an_ended_life();
        if (id_ >= 0)
            close(id_);
        id_ = id;
    }

private:
    void forget_an_ended_life();

    std::uint64_t generation_ = 0;
    hid_t id_ = H5I_INVALID_HID;
};

// For probes, whose "no" the library reports as a failure: keeps their error stacks out of
// the log while it lives. While the store's own handler is installed it is only told to stay
// quiet on this thread, which spares two library calls per probe; any other handler is taken
// off and put back.
class silenced_errors
{
public:
    silenced_errors();
    silenced_errors(const silenced_errors&) = delete;
    silenced_errors& operator=(const silenced_errors&) = delete;
    ~silenced_errors();

private:
    H5E_auto2_t handler_ = nullptr;
    void* data_ = nullptr;
    bool saved_ = false;
    bool quieted_ = false;
};

} // namespace ostrana::details
