// Random version-4 identifiers from one Mersenne twister per thread, and the text form.
#include "platform/linux/process_generation.h"
#include "uuid_engine.h"

#include <pembrix/uuid.h>

namespace pembrix {

const uuid uuid::nil{std::array<std::uint8_t, 16>{}};

namespace {

constexpr bool is_hyphen_position(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

int lower_hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

detail::uuid_engine seeded_engine()
{
    detail::uuid_engine engine;
    detail::seed_from_platform(engine);
    return engine;
}

// The calling thread's engine, its whole state drawn from the platform on the thread's first
// draw. A child made by fork() starts with a copy of the forking thread's engine: it is seeded
// again there, before its first draw, or parent and child would draw the same identifiers. Out
// of line, so that a draw asks for the thread's storage once, not at each word it takes.
[[gnu::noinline]] detail::uuid_engine& thread_engine()
{
    thread_local detail::uuid_engine engine = seeded_engine();
    thread_local std::uint64_t seeded_in = platform::process_generation();
    if (const std::uint64_t now = platform::process_generation(); now != seeded_in)
    {
        detail::seed_from_platform(engine);
        seeded_in = now;
    }
    return engine;
}

} // namespace

std::array<std::uint8_t, 16> uuid::generate_bytes()
{
    // One engine per thread keeps drawing lock-free.
    detail::uuid_engine& engine = thread_engine();
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t word = 0; word < 4; ++word)
    {
        const std::uint32_t value = engine();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[word * 4 + k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

uuid::uuid(std::string_view text) : bytes{}
{
    constexpr std::size_t text_length = 36;
    if (text.size() != text_length)
        return;
    std::array<std::uint8_t, 16> parsed{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text_length; ++i)
    {
        if (is_hyphen_position(i))
        {
            if (text[i] != '-')
                return;
            continue;
        }
        const int value = lower_hex_value(text[i]);
        if (value < 0)
            return;
        parsed[digit / 2] = static_cast<std::uint8_t>(parsed[digit / 2] | (digit % 2 == 0 ? value << 4 : value));
        ++digit;
    }
    bytes = parsed;
}

std::string to_string(const uuid& id)
{
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < id.bytes.size(); ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[id.bytes[i] >> 4];
        text += digits[id.bytes[i] & 0x0F];
    }
    return text;
}

} // namespace pembrix
