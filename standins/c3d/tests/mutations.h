// The damaged files of the mutation tests (the reader's here, the importer's with the Python
// module's layout in python/tests): the samples with bytes flipped, 16-bit words set to extreme
// values and lengths cut, by a seeded generator. The samples keep their header and parameters
// whole but only the first blocks of their data, which is where damage can make a difference.
// C3D_MUTATION_SEED in the environment changes the damage.
#pragma once

#include "c3d_test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace c3d_testing {

inline std::size_t count_from(const char* variable, std::size_t otherwise)
{
    if (const char* text = std::getenv(variable))
        return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
    return otherwise;
}

// Where the structure of a file lies: the header and the parameter section.
inline std::size_t structure_size(const std::vector<char>& bytes)
{
    const auto block = static_cast<std::uint8_t>(bytes[0]);
    const auto blocks = static_cast<std::uint8_t>(bytes[(block - 1) * 512 + 2]);
    return std::min(bytes.size(), static_cast<std::size_t>(block - 1 + blocks) * 512);
}

// The samples with their data cut after 8 blocks.
inline std::vector<std::vector<char>> samples()
{
    std::vector<std::vector<char>> out;
    for (const auto& sample : ostrana_testing::c3d_samples)
    {
        std::vector<char> bytes = file_bytes(ostrana_testing::c3d_sample_path(sample.file));
        bytes.resize(std::min(bytes.size(), structure_size(bytes) + 8 * 512));
        out.push_back(std::move(bytes));
    }
    return out;
}

// The kinds of damage, each of which the mutation tests apply to every sample.
enum class damage
{
    structure_bytes,    // a few bytes of the header or the parameters
    structure_word,     // a 16-bit word of the header or the parameters set to an extreme value
    cut,                // cut short
    bytes_anywhere,     // a few bytes anywhere
    extreme_count,      // a count made extreme
};
constexpr int damage_kinds = 5;

inline std::vector<char> mutated(const std::vector<char>& original, damage kind, std::mt19937_64& random)
{
    std::vector<char> bytes = original;
    const std::size_t structure = structure_size(original);
    auto position = [&](std::size_t limit) { return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random); };
    switch (static_cast<int>(kind))
    {
    case 0: // a few bytes of the header or the parameters
        for (std::uint64_t n = 1 + random() % 8; n > 0; --n)
            bytes[position(structure)] = static_cast<char>(random());
        break;
    case 1: // a 16-bit word of the header or the parameters set to an extreme value
    {
        static const std::uint16_t extremes[] = {0, 1, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFFFF};
        const std::size_t at = position(structure - 1);
        const std::uint16_t value = extremes[random() % std::size(extremes)];
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
        break;
    }
    case 2: // cut short
        bytes.resize(position(bytes.size()));
        break;
    case 3: // a few bytes anywhere
        for (std::uint64_t n = 1 + random() % 16; n > 0; --n)
            bytes[position(bytes.size())] = static_cast<char>(random());
        break;
    default: // a count made extreme, half the time in a file of no frame (where only labels back it)
    {
        auto set_word = [&](std::size_t at, std::uint16_t value) {
            bytes[at] = static_cast<char>(value & 0xFF);
            bytes[at + 1] = static_cast<char>(value >> 8);
        };
        // Header words 2 and 3 (points, analog values per frame) and the values of the USED
        // parameters (a name of four characters, its link, type and rank before the value).
        std::vector<std::size_t> counts{2, 4};
        const std::string used = "USED";
        const auto first = bytes.begin() + 512;
        const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(structure);
        for (auto at = std::search(first, last, used.begin(), used.end()); at != last;
             at = std::search(at + 1, last, used.begin(), used.end()))
            if (*(at - 2) == 4 && static_cast<std::size_t>(at - bytes.begin()) + 8 < structure)
                counts.push_back(static_cast<std::size_t>(at - bytes.begin()) + 8);
        static const std::uint16_t extremes[] = {0x7FFF, 0x8000, 0xFFFF};
        set_word(counts[random() % counts.size()], extremes[random() % std::size(extremes)]);
        if (random() % 2 == 0)
            set_word(8, 0); // header word 5, the last frame
        break;
    }
    }
    return bytes;
}

// Damage of a kind drawn from random.
inline std::vector<char> mutated(const std::vector<char>& original, std::mt19937_64& random)
{
    const auto kind = static_cast<damage>(random() % damage_kinds);
    return mutated(original, kind, random);
}

} // namespace c3d_testing
