// A line's dots as colour numbers, two to a byte (the left dot in the low
// nibble), painted as pixels of the sixteen colours: `bytes` bytes give twice
// as many pixels.
#pragma once

#include <cstdint>

namespace pc {

// The fastest of the ways below that the processor has.
void paintDotColours(uint32_t* pixels, const uint8_t* dots, unsigned bytes, const uint32_t (&colours)[16]);

// The ways paintDotColours chooses from. Each gives the same pixels; they are
// declared here so that a test can run every way the processor has, not
// only the one chosen.
void paintDotsOneByOne(uint32_t* pixels, const uint8_t* dots, unsigned bytes, const uint32_t (&colours)[16]);
#if defined(__x86_64__)
void paintDotsShuffled(uint32_t* pixels, const uint8_t* dots, unsigned bytes, const uint32_t (&colours)[16]);      // SSSE3
void paintDotsShuffledWide(uint32_t* pixels, const uint8_t* dots, unsigned bytes, const uint32_t (&colours)[16]);  // AVX2
#endif

}  // namespace pc
