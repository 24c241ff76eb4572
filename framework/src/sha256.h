// The framework's own one-shot SHA-256 (FIPS 180-4). Internal to the framework library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pembrix {

// count is 64-bit and the message length is kept in 64 bits: inputs over 4 GiB hash correctly.
void sha256_digest(const std::uint8_t* data, std::size_t count, std::array<std::uint8_t, 32>& digest);

// Where a message stands after a whole number of its blocks: the chaining values and the bytes
// compressed into them.
struct sha256_midstate
{
    std::array<std::uint32_t, 8> chaining;
    std::uint64_t compressed = 0;
};

// The digest of a message whose first start.compressed bytes left start, and whose other bytes
// are data; sha256_digest is this from the initial state. Lets a long message be checked from a
// known state near its end.
void sha256_digest_after(const sha256_midstate& start, const std::uint8_t* data, std::size_t count,
                         std::array<std::uint8_t, 32>& digest);

} // namespace pembrix
