// Temporary HDF5 identifiers that a backend opens for its own use and closes on every way out.
#pragma once

#include "library_lifetime.h"

#include <hdf5.h>

#include <utility>

namespace ostrana::details {

class scoped_id
{
public:
    using closer = herr_t (*)(hid_t);

    scoped_id() = default;
    scoped_id(hid_t id, closer close) : id_(id), close_(close) {}
    scoped_id(const scoped_id&) = delete;
    scoped_id& operator=(const scoped_id&) = delete;
    scoped_id(scoped_id&& other) noexcept : id_(std::exchange(other.id_, H5I_INVALID_HID)), close_(other.close_) {}
    scoped_id& operator=(scoped_id&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            id_ = std::exchange(other.id_, H5I_INVALID_HID);
            close_ = other.close_;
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
        // Closing an object writes out what it holds.
        if (id_ >= 0 && close_ && close_(id_) < 0)
            note_failed_write_out();
        id_ = H5I_INVALID_HID;
    }

private:
    hid_t id_ = H5I_INVALID_HID;
    closer close_ = nullptr;
};

inline scoped_id scoped_space(hid_t id) { return {id, H5Sclose}; }
inline scoped_id scoped_type(hid_t id) { return {id, H5Tclose}; }
inline scoped_id scoped_plist(hid_t id) { return {id, H5Pclose}; }
inline scoped_id scoped_object(hid_t id) { return {id, H5Oclose}; }
inline scoped_id scoped_attribute(hid_t id) { return {id, H5Aclose}; }
inline scoped_id scoped_dataset(hid_t id) { return {id, H5Dclose}; }
inline scoped_id scoped_file(hid_t id) { return {id, H5Fclose}; }

} // namespace ostrana::details

namespace ostrana::details {

// For probes, whose "no" the library reports as a failure: keeps their error stacks out of
// the log while it lives.
class silenced_errors
{
public:
    silenced_errors()
    {
        saved_ = H5Eget_auto2(H5E_DEFAULT, &handler_, &data_) >= 0;
        if (saved_)
            H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    silenced_errors(const silenced_errors&) = delete;
    silenced_errors& operator=(const silenced_errors&) = delete;
    ~silenced_errors()
    {
        if (saved_)
            H5Eset_auto2(H5E_DEFAULT, handler_, data_);
    }

private:
    H5E_auto2_t handler_ = nullptr;
    void* data_ = nullptr;
    bool saved_ = false;
};

} // namespace ostrana::details
