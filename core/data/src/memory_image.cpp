// Image callbacks of the core driver: an image keeps its capacity in a small header in front of
// it and doubles it when the driver asks for more than it has, up to a step of 1 GiB at a time
// so that a very large store does not reserve twice its size. The driver zero-fills what it
// takes of the room, as it does with its own allocations; room never taken is never touched.
#include "memory_image.h"

#include "library_lifetime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace ostrana::details {

namespace {

struct image_header
{
    std::size_t capacity;
    std::size_t reserved; // keeps the image at malloc's alignment
};

constexpr std::size_t largest_growth = std::size_t(1) << 30;

image_header* header_of(void* image)
{
    return static_cast<image_header*>(image) - 1;
}

void* image_of(image_header* header)
{
    return header + 1;
}

void* allocate_image(std::size_t size, H5FD_file_image_op_t, void*)
{
    auto* header = static_cast<image_header*>(std::malloc(sizeof(image_header) + size));
    if (!header)
        return nullptr;
    header->capacity = size;
    return image_of(header);
}

void* copy_image(void* destination, const void* source, std::size_t size, H5FD_file_image_op_t, void*)
{
    return std::memcpy(destination, source, size);
}

void* resize_image(void* image, std::size_t size, H5FD_file_image_op_t operation, void* data)
{
    if (!image)
        return allocate_image(size, operation, data);
    image_header* header = header_of(image);
    // Room is kept when the image shrinks a little, and given back when most of it goes.
    if (size <= header->capacity && size >= header->capacity / 4)
        return image;
    std::size_t capacity = size;
    if (size > header->capacity)
        capacity = std::max(size, header->capacity + std::min(header->capacity, largest_growth));
    auto* moved = static_cast<image_header*>(std::realloc(header, sizeof(image_header) + capacity));
    if (!moved)
        return nullptr;
    moved->capacity = capacity;
    return image_of(moved);
}

herr_t free_image(void* image, H5FD_file_image_op_t, void*)
{
    if (image)
        std::free(header_of(image));
    return 0;
}

// 16 characters from digits, capitals and small letters, each drawn on its own.
std::string random_store_name()
{
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> pick(0, 61);
    std::string name(16, '0');
    for (auto& c : name)
        c = alphabet[pick(generator)];
    return name;
}

// The keeper is shared by the copies of the access list, which never own it.
void* share_keeper(void* keeper)
{
    return keeper;
}

herr_t leave_keeper(void*)
{
    return 0;
}

} // namespace

kept_image::~kept_image()
{
    free_image(kept_, H5FD_FILE_IMAGE_OP_FILE_CLOSE, nullptr);
}

void* kept_image::allocate(std::size_t size, H5FD_file_image_op_t operation, void* data)
{
    return resize(nullptr, size, operation, data);
}

void* kept_image::resize(void* image, std::size_t size, H5FD_file_image_op_t operation, void* data)
{
    auto* keeper = static_cast<kept_image*>(data);
    void* resized = resize_image(image, size, operation, nullptr);
    // The file's image is the first one made and each one it is moved to.
    if (resized && keeper && image == keeper->current_)
    {
        keeper->current_ = resized;
        keeper->size_ = size;
    }
    return resized;
}

herr_t kept_image::release(void* image, H5FD_file_image_op_t operation, void* data)
{
    auto* keeper = static_cast<kept_image*>(data);
    if (keeper && image && image == keeper->current_ && operation == H5FD_FILE_IMAGE_OP_FILE_CLOSE && !keeper->kept_)
    {
        keeper->kept_ = image;
        keeper->current_ = nullptr;
        return 0;
    }
    return free_image(image, operation, nullptr);
}

bool set_growing_image(hid_t access, kept_image* keeper)
{
    // Without a keeper, the callbacks free the image at the close like any other.
    H5FD_file_image_callbacks_t callbacks {};
    callbacks.image_malloc = &kept_image::allocate;
    callbacks.image_memcpy = &copy_image;
    callbacks.image_realloc = &kept_image::resize;
    callbacks.image_free = &kept_image::release;
    callbacks.udata_copy = &share_keeper;
    callbacks.udata_free = &leave_keeper;
    callbacks.udata = keeper;
    return H5Pset_file_image_callbacks(access, &callbacks) >= 0;
}

hid_t create_memory_file(hid_t access, hid_t creation, kept_image* keeper)
{
    // Nothing is ever written to disk. The driver's step stays small; the image behind it grows
    // geometrically, or in the driver's steps should the library refuse the callbacks.
    if (H5Pset_fapl_core(access, 65536, 0) < 0 || (!set_growing_image(access, keeper) && keeper))
        return H5I_INVALID_HID;
    keep_freed_chunk_buffers();
    return H5Fcreate(random_store_name().c_str(), H5F_ACC_TRUNC, creation, access);
}

} // namespace ostrana::details
