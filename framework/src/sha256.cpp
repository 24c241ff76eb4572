// One-pass SHA-256 over a buffer, padding into a second block when the length does not fit.
#include "sha256.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pembrix {

namespace {

constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::size_t block_size = 64;

constexpr sha256_midstate initial_state{{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c,
                                         0x1f83d9ab, 0x5be0cd19},
                                        0};

struct sha256_state
{
    std::uint64_t compressed = 0; // bytes already compressed
    std::size_t waiting = 0;      // bytes in the block buffer
    std::uint8_t block[2 * block_size] = {};
    std::uint32_t chaining[8] = {};

    void compress(const std::uint8_t* data, std::size_t blocks)
    {
        for (std::size_t n = 0; n < blocks; ++n, data += block_size)
        {
            std::uint32_t w[64];
            for (std::size_t i = 0; i < 16; ++i)
                w[i] = static_cast<std::uint32_t>(data[4 * i]) << 24 | static_cast<std::uint32_t>(data[4 * i + 1]) << 16 |
                       static_cast<std::uint32_t>(data[4 * i + 2]) << 8 | static_cast<std::uint32_t>(data[4 * i + 3]);
            for (std::size_t i = 16; i < 64; ++i)
            {
                const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
                const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
                w[i] = w[i - 16] + s0 + w[i - 7] + s1;
            }
            std::uint32_t a = chaining[0], b = chaining[1], c = chaining[2], d = chaining[3];
            std::uint32_t e = chaining[4], f = chaining[5], g = chaining[6], h = chaining[7];
            for (std::size_t i = 0; i < 64; ++i)
            {
                const std::uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                         round_constants[i] + w[i];
                const std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
                h = g;
                g = f;
                f = e;
                e = d + t1;
                d = c;
                c = b;
                b = a;
                a = t1 + t2;
            }
            chaining[0] += a;
            chaining[1] += b;
            chaining[2] += c;
            chaining[3] += d;
            chaining[4] += e;
            chaining[5] += f;
            chaining[6] += g;
            chaining[7] += h;
        }
        compressed += blocks * block_size;
    }
};

} // namespace

void sha256_digest(const std::uint8_t* data, std::size_t count, std::array<std::uint8_t, 32>& digest)
{
    sha256_digest_after(initial_state, data, count, digest);
}

void sha256_digest_after(const sha256_midstate& start, const std::uint8_t* data, std::size_t count,
                         std::array<std::uint8_t, 32>& digest)
{
    sha256_state state;
    std::copy(start.chaining.begin(), start.chaining.end(), state.chaining);
    state.compressed = start.compressed;

    const std::size_t first = count < block_size ? count : block_size;
    if (first > 0)
        std::memcpy(state.block, data, first);
    state.waiting = first;
    if (state.waiting == block_size)
    {
        state.compress(state.block, 1);
        const std::size_t rest = count - first;
        const std::size_t whole = rest / block_size;
        state.compress(data + first, whole);
        state.waiting = rest % block_size;
        if (state.waiting > 0)
            std::memcpy(state.block, data + first + whole * block_size, state.waiting);
    }

    // The length in bits as a 64-bit number, computed from 64-bit byte counts.
    const std::uint64_t bit_length = (state.compressed + state.waiting) * 8;
    const std::size_t blocks = state.waiting > 55 ? 2 : 1;
    std::memset(state.block + state.waiting, 0, blocks * block_size - state.waiting);
    state.block[state.waiting] = 0x80;
    for (std::size_t i = 0; i < 8; ++i)
        state.block[blocks * block_size - 1 - i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
    state.compress(state.block, blocks);

    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(state.chaining[i / 4] >> (24 - 8 * (i % 4)));
}

} // namespace pembrix
