// A block taken and given back, for the C allocator to keep what is freed after it.
#include "freed_memory.h"

#include <algorithm>
#include <cstdlib>

namespace ostrana::signal {

void keep_freed_memory_up_to(std::uint64_t bytes)
{
#if defined(__GLIBC__)
    // glibc's bound on the threshold it raises (64-bit), less room for the block's own header.
    constexpr std::uint64_t most = 32 * 1024 * 1024 - 2 * 4096;
    const auto size = static_cast<std::size_t>(std::min(bytes, most));
    // volatile: a block taken and given back unused may otherwise never be taken at all.
    void* volatile block = std::malloc(size);
    std::free(block);
#else
    (void)bytes;
#endif
}

} // namespace ostrana::signal
