// Random words through getrandom(2), std::random_device where it is refused.
#include "platform/linux/random_words.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace pembrix::platform {

void fill_random_words(std::uint32_t* words, std::size_t count)
{
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    std::size_t left = count * sizeof(std::uint32_t);
    while (left > 0)
    {
        // Large requests may be answered in part, or interrupted by a signal: asked again.
        const ssize_t got = ::getrandom(bytes, left, 0);
        if (got > 0)
        {
            bytes += got;
            left -= static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (left == 0)
        return;
    std::random_device device;
    while (left > 0)
    {
        const std::uint32_t word = device();
        const std::size_t taken = left < sizeof(word) ? left : sizeof(word);
        std::memcpy(bytes, &word, taken);
        bytes += taken;
        left -= taken;
    }
}

} // namespace pembrix::platform
