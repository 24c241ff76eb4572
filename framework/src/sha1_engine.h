// The framework's own SHA-1 (FIPS 180-4), kept on the caller's stack: reset, update any number
// of times, final, then report the digest as text. Internal to the framework library.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace pembrix {

class sha1_engine
{
public:
    enum class report_mode : int
    {
        spaced_hex = 0,     // "A9 99 3E ..."
        spaced_decimal = 1, // "169 153 62 ..."
        compact_hex = 2,    // "A9993E..."
    };

    sha1_engine() { reset(); }
    sha1_engine(const sha1_engine&) = delete;
    sha1_engine& operator=(const sha1_engine&) = delete;
    ~sha1_engine() { reset(); }

    void reset()
    {
        chaining_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
        bit_count_ = 0;
    }

    // Goes on with a message whose first byte_count bytes, a whole number of blocks, left these
    // chaining values; lets a long message be checked from a known state near its end.
    void resume(const std::array<std::uint32_t, 5>& chaining, std::uint64_t byte_count)
    {
        chaining_ = chaining;
        bit_count_ = byte_count * 8;
    }

    // The count is 64-bit and so is the bit count: messages over 4 GiB hash correctly.
    void update(const void* data, std::size_t count)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::size_t position = static_cast<std::size_t>((bit_count_ / 8) % block_size);
        bit_count_ += static_cast<std::uint64_t>(count) * 8;
        std::size_t taken = 0;
        if (position + count >= block_size)
        {
            taken = block_size - position;
            std::memcpy(buffer_.data() + position, bytes, taken);
            compress(buffer_.data());
            for (; taken + block_size <= count; taken += block_size)
                compress(bytes + taken);
            position = 0;
        }
        if (count > taken)
            std::memcpy(buffer_.data() + position, bytes + taken, count - taken);
    }

    void final()
    {
        std::array<std::uint8_t, 8> length{};
        for (std::size_t i = 0; i < 8; ++i)
            length[i] = static_cast<std::uint8_t>(bit_count_ >> (56 - 8 * i));
        const std::uint8_t pad_start = 0x80;
        const std::uint8_t zero = 0;
        update(&pad_start, 1);
        while (bit_count_ % 512 != 448)
            update(&zero, 1);
        update(length.data(), length.size());
        for (std::size_t i = 0; i < digest_.size(); ++i)
            digest_[i] = static_cast<std::uint8_t>(chaining_[i / 4] >> (24 - 8 * (i % 4)));
        // Leave no trace of the message: clear the state and overwrite the schedule once more.
        buffer_.fill(0);
        chaining_.fill(0);
        bit_count_ = 0;
        compress(buffer_.data());
    }

    // Replaces target with the digest in the given form; an unknown mode returns false and
    // leaves target unchanged.
    bool report(std::string& target, report_mode mode) const
    {
        const char* first = nullptr;
        const char* following = nullptr;
        switch (mode)
        {
        case report_mode::spaced_hex: first = "%02X"; following = " %02X"; break;
        case report_mode::spaced_decimal: first = "%u"; following = " %u"; break;
        case report_mode::compact_hex: first = "%02X"; following = "%02X"; break;
        default: return false;
        }
        std::string text;
        text.reserve(digest_.size() * 4);
        for (std::size_t i = 0; i < digest_.size(); ++i)
        {
            char piece[8];
            const int length = std::snprintf(piece, sizeof piece, i == 0 ? first : following, unsigned{digest_[i]});
            text.append(piece, static_cast<std::size_t>(length));
        }
        target = std::move(text);
        return true;
    }

    const std::array<std::uint8_t, 20>& digest() const { return digest_; }

private:
    static constexpr std::size_t block_size = 64;

    // One of the four groups of twenty rounds; the sixteen schedule words are rolled in place.
    template <int Group>
    void rounds(std::uint32_t (&v)[5], std::size_t first)
    {
        std::uint32_t* w = schedule_;
        for (std::size_t t = first; t < first + 20; ++t)
        {
            const std::uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4];
            if (t >= 16)
                w[t & 15] = std::rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
            std::uint32_t f = 0;
            std::uint32_t k = 0;
            if constexpr (Group == 0)
                f = (b & c) | (~b & d), k = 0x5A827999u;
            else if constexpr (Group == 1)
                f = b ^ c ^ d, k = 0x6ED9EBA1u;
            else if constexpr (Group == 2)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6u;
            v[0] = std::rotl(a, 5) + f + e + k + w[t & 15];
            v[1] = a;
            v[2] = std::rotl(b, 30);
            v[3] = c;
            v[4] = d;
        }
    }

    void compress(const std::uint8_t* block)
    {
        for (std::size_t i = 0; i < 16; ++i)
            schedule_[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 | static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
                           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | static_cast<std::uint32_t>(block[4 * i + 3]);
        std::uint32_t v[5] = {chaining_[0], chaining_[1], chaining_[2], chaining_[3], chaining_[4]};
        rounds<0>(v, 0);
        rounds<1>(v, 20);
        rounds<2>(v, 40);
        rounds<3>(v, 60);
        for (std::size_t i = 0; i < 5; ++i)
            chaining_[i] += v[i];
    }

    std::array<std::uint32_t, 5> chaining_{};
    std::uint64_t bit_count_ = 0;
    std::array<std::uint8_t, block_size> buffer_{};
    std::array<std::uint8_t, 20> digest_{};
    std::uint32_t schedule_[16] = {};
};

} // namespace pembrix
