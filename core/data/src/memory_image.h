// The memory behind in-memory stores. The core driver grows its image one allocation step at a
// time, reallocating on each; these callbacks keep room ahead of it, so that a large store is
// moved a few dozen times at most while a small one stays within one step.
#pragma once

#include <hdf5.h>

#include <cstddef>

namespace ostrana::details {

class kept_image;

// Installs the image callbacks on a file-access list that uses the core driver, with the image
// kept by keeper when one is given. False when the library refuses them (the driver then
// allocates by itself).
bool set_growing_image(hid_t access, kept_image* keeper = nullptr);

// Creates a file in memory with the creation list, under a random name (the core driver tells
// the files it holds apart by their names), after setting the access list to the core driver
// with the image callbacks above. The library may refuse the callbacks only when there is no
// keeper; otherwise, and when the file cannot be made, H5I_INVALID_HID.
hid_t create_memory_file(hid_t access, hid_t creation, kept_image* keeper = nullptr);

// The image of a file made in memory, kept when the file closes (the callbacks above, with the
// image taken over instead of freed at the close): the bytes the file holds once the library has
// closed it, which is what a copy on disk must hold. One file per keeper, made with the access
// list it was installed on; the keeper must outlive the file.
class kept_image
{
public:
    kept_image() = default;
    kept_image(const kept_image&) = delete;
    kept_image& operator=(const kept_image&) = delete;
    ~kept_image();

    // After the file closed: its image (null when none was kept) and the size it was given, at
    // least the file's size.
    const char* data() const { return static_cast<const char*>(kept_); }
    std::size_t size() const { return size_; }

private:
    friend bool set_growing_image(hid_t access, kept_image* keeper);

    static void* allocate(std::size_t size, H5FD_file_image_op_t operation, void* data);
    static void* resize(void* image, std::size_t size, H5FD_file_image_op_t operation, void* data);
    static herr_t release(void* image, H5FD_file_image_op_t operation, void* data);

    void* current_ = nullptr;
    std::size_t size_ = 0;
    void* kept_ = nullptr;
};

} // namespace ostrana::details
