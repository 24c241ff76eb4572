// Memory the C allocator keeps for reuse once freed, rather than giving it back to the system to
// fault it in again at the next set.
#pragma once

#include <cstdint>

namespace ostrana::signal {

// HDF5 works the chunks of a set stored through filters (compressed, checksummed) in buffers it
// takes from the C allocator, not from its own free lists, and frees them when the set is let go.
// glibc gives memory freed at the top of its heap back to the system once more than its trim
// threshold lies free there, and the next set's buffers are faulted in afresh: 600 gzip sets
// [1, 3, 20000] in chunks of 768 KiB, each let go once downsampled, took 306,000 page faults and
// half again the time of the sets' own work. glibc raises that threshold to twice the size of the
// largest block it gave back by unmapping it (up to 32 MiB; mallopt(3)): taking one block of bytes
// (at most that bound) and giving it back untouched (mapped and unmapped, never faulted in) raises
// it as far, so that what one set frees waits for the next set's buffers. The process then keeps up
// to twice that much freed memory, as after any block of that size it gave back. Nothing elsewhere.
void keep_freed_memory_up_to(std::uint64_t bytes);

} // namespace ostrana::signal
