// Painting a line's dots from their colour numbers: every line of a fade,
// as fast as the processor allows.
#include "machine/vga/dot_colours.h"

#include <initializer_list>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pc {

namespace {
constexpr uint8_t LOW_NIBBLE = 0x0F;  // the left dot's number
}  // namespace

// Each dot's pixel looked up in the colours, one by one.
void paintDotsOneByOne(uint32_t* pixels, const uint8_t* dots, unsigned bytes, const uint32_t (&colours)[16]) {
  for (unsigned k = 0; k < bytes; ++k, pixels += 2) {
    pixels[0] = colours[dots[k] & LOW_NIBBLE];
    pixels[1] = colours[dots[k] >> 4];
  }
}

#if defined(__x86_64__)
// The sixteen colours a byte at a time: blue, green, red.
struct ColourPlanes {
  alignas(16) uint8_t of[3][16];
  explicit ColourPlanes(const uint32_t (&colours)[16]) {
    for (unsigned c = 0; c < 16; ++c)
      for (unsigned plane = 0; plane < 3; ++plane) of[plane][c] = uint8_t(colours[c] >> (8 * plane));
  }
  const __m128i* plane(unsigned which) const { return reinterpret_cast<const __m128i*>(of[which]); }
};

// Sixteen colour numbers at a time: each byte of their pixels looked up by
// the processor's byte shuffle in a table of that byte of the sixteen
// colours, then woven into pixels (blue, green, red, nothing).
[[gnu::target("ssse3")]] void paintDotsShuffled(uint32_t* pixels, const uint8_t* dots, unsigned bytes,
                                               const uint32_t (&colours)[16]) {
  const ColourPlanes planes(colours);
  const __m128i blue = _mm_load_si128(planes.plane(0)), green = _mm_load_si128(planes.plane(1));
  const __m128i red = _mm_load_si128(planes.plane(2));
  const __m128i nibble = _mm_set1_epi8(LOW_NIBBLE), none = _mm_setzero_si128();
  auto store = [](uint32_t* at, __m128i four) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four); };
  unsigned k = 0;
  for (; k + 16 <= bytes; k += 16) {
    __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + k));
    __m128i left = _mm_and_si128(packed, nibble), right = _mm_and_si128(_mm_srli_epi16(packed, 4), nibble);
    for (__m128i numbers : {_mm_unpacklo_epi8(left, right), _mm_unpackhi_epi8(left, right)}) {
      __m128i b = _mm_shuffle_epi8(blue, numbers), g = _mm_shuffle_epi8(green, numbers);
      __m128i r = _mm_shuffle_epi8(red, numbers);
      __m128i lowBlueGreen = _mm_unpacklo_epi8(b, g), highBlueGreen = _mm_unpackhi_epi8(b, g);
      __m128i lowRed = _mm_unpacklo_epi8(r, none), highRed = _mm_unpackhi_epi8(r, none);
      store(pixels, _mm_unpacklo_epi16(lowBlueGreen, lowRed));
      store(pixels + 4, _mm_unpackhi_epi16(lowBlueGreen, lowRed));
      store(pixels + 8, _mm_unpacklo_epi16(highBlueGreen, highRed));
      store(pixels + 12, _mm_unpackhi_epi16(highBlueGreen, highRed));
      pixels += 16;
    }
  }
  paintDotsOneByOne(pixels, dots + k, bytes - k, colours);
}

// The same, thirty-two colour numbers at a time. The shuffles and the weave
// work within each 128-bit half, so the numbers are first spread over the
// halves four by four, alternately: each weave then gives eight pixels in a
// row.
[[gnu::target("avx2")]] void paintDotsShuffledWide(uint32_t* pixels, const uint8_t* dots, unsigned bytes,
                                                  const uint32_t (&colours)[16]) {
  const ColourPlanes planes(colours);
  const __m256i blue = _mm256_broadcastsi128_si256(_mm_load_si128(planes.plane(0)));
  const __m256i green = _mm256_broadcastsi128_si256(_mm_load_si128(planes.plane(1)));
  const __m256i red = _mm256_broadcastsi128_si256(_mm_load_si128(planes.plane(2)));
  const __m256i nibble = _mm256_set1_epi8(LOW_NIBBLE), none = _mm256_setzero_si256();
  const __m256i alternateFours = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  unsigned k = 0;
  for (; k + 32 <= bytes; k += 32) {
    // The 8-byte quarters as 0, 2 | 1, 3: the halves' low quarters then
    // unpack to dots 0..31 in a row, their high ones to dots 32..63.
    __m256i packed = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dots + k)), 0xD8);
    __m256i left = _mm256_and_si256(packed, nibble), right = _mm256_and_si256(_mm256_srli_epi16(packed, 4), nibble);
    for (__m256i inRow : {_mm256_unpacklo_epi8(left, right), _mm256_unpackhi_epi8(left, right)}) {
      __m256i numbers = _mm256_permutevar8x32_epi32(inRow, alternateFours);
      __m256i b = _mm256_shuffle_epi8(blue, numbers), g = _mm256_shuffle_epi8(green, numbers);
      __m256i r = _mm256_shuffle_epi8(red, numbers);
      __m256i lowBlueGreen = _mm256_unpacklo_epi8(b, g), highBlueGreen = _mm256_unpackhi_epi8(b, g);
      __m256i lowRed = _mm256_unpacklo_epi8(r, none), highRed = _mm256_unpackhi_epi8(r, none);
      __m256i* eights = reinterpret_cast<__m256i*>(pixels);
      _mm256_storeu_si256(eights, _mm256_unpacklo_epi16(lowBlueGreen, lowRed));
      _mm256_storeu_si256(eights + 1, _mm256_unpackhi_epi16(lowBlueGreen, lowRed));
      _mm256_storeu_si256(eights + 2, _mm256_unpacklo_epi16(highBlueGreen, highRed));
      _mm256_storeu_si256(eights + 3, _mm256_unpackhi_epi16(highBlueGreen, highRed));
      pixels += 32;
    }
  }
  paintDotsOneByOne(pixels, dots + k, bytes - k, colours);
}
#endif

void paintDotColours(uint32_t* pixels, const uint8_t* dots, unsigned bytes, const uint32_t (&colours)[16]) {
#if defined(__x86_64__)
  static const bool wideShuffles = __builtin_cpu_supports("avx2");
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (wideShuffles) return paintDotsShuffledWide(pixels, dots, bytes, colours);
  if (shuffles) return paintDotsShuffled(pixels, dots, bytes, colours);
#endif
  paintDotsOneByOne(pixels, dots, bytes, colours);
}

}  // namespace pc
