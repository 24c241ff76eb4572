// Inputs over 4 GiB hash whole: byte counts and the bit length in the final block are 64-bit.
// The input is a 1 MiB page of bytes (i mod 251) repeated 4097 times, less its last 5 bytes; the
// expected digests are sha1sum's and sha256sum's of those bytes. Hashing all of it takes minutes
// under the sanitizers, so each hash starts from the state that its first 4095 MiB leave (the
// chaining values that OpenSSL's SHA1_Update and SHA256_Update reach over them) and takes the
// last 2 MiB through the same code, crossing 2^32 bytes on the way.
#include "sha1_engine.h"
#include "sha256.h"

#include <pembrix/hash.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t page_size = std::size_t{1} << 20;
constexpr std::uint64_t known_bytes = std::uint64_t{4095} * page_size;
// Just over 4 GiB and not a whole number of blocks, so the final padding has work to do.
constexpr std::uint64_t input_size = std::uint64_t{4097} * page_size - 5;

// The input's bytes after the known state.
std::vector<std::uint8_t> last_bytes()
{
    std::vector<std::uint8_t> bytes(input_size - known_bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i % page_size % 251);
    return bytes;
}

std::string hex(const std::array<std::uint8_t, 32>& digest)
{
    std::string text;
    for (const std::uint8_t byte : digest)
    {
        constexpr char digits[] = "0123456789abcdef";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

TEST(HashLargeInput, Sha1OverFourGibibytes)
{
    const std::vector<std::uint8_t> rest = last_bytes();
    pembrix::sha1_engine engine;
    engine.resume({0xd764c4b2, 0x3a601929, 0x1dcbbfa3, 0xd7e1aa79, 0x95b5c39a}, known_bytes);
    engine.update(rest.data(), rest.size());
    engine.final();
    std::string digest;
    ASSERT_TRUE(engine.report(digest, pembrix::sha1_engine::report_mode::compact_hex));
    EXPECT_EQ(digest, "617910CF77A38E980E13896E60E0F1CB8DAFFAF9");
}

TEST(HashLargeInput, Sha256OverFourGibibytes)
{
    const std::vector<std::uint8_t> rest = last_bytes();
    const pembrix::sha256_midstate known{
        {0x0a8aaa7b, 0x9b4c14e7, 0x60f2272c, 0x2d71f9c3, 0xbb800666, 0xc7b66fca, 0x5a8c36b8, 0x051b6ceb}, known_bytes};
    std::array<std::uint8_t, 32> digest{};
    pembrix::sha256_digest_after(known, rest.data(), rest.size(), digest);
    EXPECT_EQ(hex(digest), "c03594487ee147c920da14152ea045f7a8545e4b2503166133cfeb93a62f57d8");
}

// The public functions are the engines above from their initial state.
TEST(HashLargeInput, PublicFunctionsStartTheEnginesFromTheirInitialState)
{
    const std::vector<std::uint8_t> rest = last_bytes();
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    pembrix::sha1_engine engine;
    engine.resume({0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, 0);
    engine.update(rest.data(), rest.size());
    engine.final();
    std::string sha1;
    ASSERT_TRUE(engine.report(sha1, pembrix::sha1_engine::report_mode::compact_hex));
    EXPECT_EQ(pembrix::hash_sha1(text), sha1);
    std::array<std::uint8_t, 32> sha256{};
    pembrix::sha256_digest_after({{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
                                   0x5be0cd19},
                                  0},
                                 rest.data(), rest.size(), sha256);
    EXPECT_EQ(pembrix::hash_sha256(text), hex(sha256));
}
