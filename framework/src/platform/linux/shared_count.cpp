// The count lives in a page of its own mapped shared and anonymous: a fork leaves parent and child
// one page, which no other process sees. It is read and advanced without locks, so that a process
// reading it in a child forked at any moment never waits.
#include "platform/linux/shared_count.h"

#include <sys/mman.h>

#include <atomic>
#include <new>

namespace pembrix::platform {

namespace {

using counter = std::atomic<std::uint64_t>;
static_assert(counter::is_always_lock_free, "a count shared between processes must need no lock");

counter& counter_of(const shared_count* count)
{
    return *std::launder(reinterpret_cast<counter*>(const_cast<shared_count*>(count)));
}

} // namespace

std::shared_ptr<shared_count> shared_count::make()
{
    void* memory = ::mmap(nullptr, sizeof(counter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    new (memory) counter{0};
    // The mapping goes with the last holder in each process; the others keep theirs.
    return std::shared_ptr<shared_count>(static_cast<shared_count*>(memory),
                                         [](shared_count* count) { ::munmap(count, sizeof(counter)); });
}

std::uint64_t shared_count::value() const noexcept
{
    return counter_of(this).load(std::memory_order_acquire);
}

std::uint64_t shared_count::advance() noexcept
{
    return counter_of(this).fetch_add(1, std::memory_order_acq_rel) + 1;
}

} // namespace pembrix::platform
