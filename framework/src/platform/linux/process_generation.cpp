// The fork generation, advanced in each child by a handler registered when the library loads
// (before anything can have drawn from a copied state); unloading the library unregisters it.
#include "platform/linux/process_generation.h"

#include <pthread.h>

#include <atomic>

namespace pembrix::platform {

namespace {

constinit std::atomic<std::uint64_t> generation{0};

// Runs in the child alone, in the thread that called fork().
void advance_in_child()
{
    generation.fetch_add(1, std::memory_order_relaxed);
}

[[maybe_unused]] const int registered = ::pthread_atfork(nullptr, nullptr, &advance_in_child);

} // namespace

std::uint64_t process_generation() noexcept
{
    return generation.load(std::memory_order_relaxed);
}

} // namespace pembrix::platform
