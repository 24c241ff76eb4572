// The random engine each thread draws new identifiers from, and how its state is seeded.
#pragma once

#include "platform/linux/random_words.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>

namespace pembrix::detail {

using uuid_engine = std::mt19937;

// A seed sequence (std::seed_seq is one) that hands the engine words drawn from fill(words, count)
// as they are: seeding an engine with it draws its whole state from that source (624 words for
// the Mersenne twister), rather than spreading one 32-bit value over it. Two engines then start
// alike about as often as two random 19,937-bit states are equal, not once in some 2^32 pairs;
// each draws identifiers that no other engine draws.
template <typename Fill>
class drawn_seed
{
public:
    using result_type = std::uint32_t;

    explicit drawn_seed(Fill fill) : fill_(std::move(fill)) {}

    template <typename Iterator>
    void generate(Iterator first, Iterator last)
    {
        std::array<std::uint32_t, 64> block{};
        for (auto left = static_cast<std::size_t>(std::distance(first, last)); left > 0;)
        {
            const std::size_t count = std::min(left, block.size());
            fill_(block.data(), count);
            first = std::copy_n(block.begin(), count, first);
            left -= count;
        }
    }

private:
    Fill fill_;
};

template <typename Fill>
void seed_whole_state(uuid_engine& engine, Fill fill)
{
    drawn_seed<Fill> seed(std::move(fill));
    engine.seed(seed);
}

// The whole state from the platform's random source.
inline void seed_from_platform(uuid_engine& engine)
{
    seed_whole_state(engine, [](std::uint32_t* words, std::size_t count) { platform::fill_random_words(words, count); });
}

} // namespace pembrix::detail
