// Words from the kernel's random source, for seeding random engines; stands in for the Windows
// system random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pembrix::platform {

// Fills the words from getrandom(); where the kernel will not answer (a kernel without it, a
// seccomp filter that refuses it), from std::random_device, which throws when it has no source
// either.
void fill_random_words(std::uint32_t* words, std::size_t count);

} // namespace pembrix::platform
