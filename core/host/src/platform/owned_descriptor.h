// A descriptor closed with its owner.
#pragma once

#include <unistd.h>

namespace ostrana::platform {

// Closes the descriptor it holds on destruction or when reset hands it another; a negative number
// means none, and copying is deleted lest two copies close it twice.
class owned_descriptor
{
public:
    explicit owned_descriptor(int fd = -1) : fd_(fd) {}
    owned_descriptor(const owned_descriptor&) = delete;
    owned_descriptor& operator=(const owned_descriptor&) = delete;
    ~owned_descriptor() { reset(-1); }
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace ostrana::platform
