// Every way the processor may paint a line's dots from their colour numbers
// gives the pixels that looking each dot up one by one gives, for lengths
// around each way's stride and the lengths a line has, unpanned and panned.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/vga/dot_colours.h"

namespace {

using Paint = void (*)(uint32_t*, const uint8_t*, unsigned, const uint32_t (&)[16]);

struct Way {
  const char* name;
  Paint paint;
  bool available;
};

std::vector<Way> waysToTest() {
  std::vector<Way> ways = {{"the fastest there is", pc::paintDotColours, true}};
#if defined(__x86_64__)
  ways.push_back({"SSSE3 shuffles", pc::paintDotsShuffled, __builtin_cpu_supports("ssse3") != 0});
  ways.push_back({"AVX2 shuffles", pc::paintDotsShuffledWide, __builtin_cpu_supports("avx2") != 0});
#endif
  return ways;
}

TEST(DotColours, EveryWayPaintsWhatLookingUpEachDotPaints) {
  std::mt19937 random(7);
  uint32_t colours[16];
  for (uint32_t& colour : colours) colour = random() & 0x00FFFFFF;
  const unsigned lengths[] = {0, 1, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 360, 365};
  for (const Way& way : waysToTest()) {
    if (!way.available) {
      std::printf("skipped, this processor has none: %s\n", way.name);
      continue;
    }
    for (unsigned bytes : lengths) {
      std::vector<uint8_t> dots(bytes);
      for (uint8_t& byte : dots) byte = uint8_t(random());
      // A pixel beyond the last must stay as it was.
      std::vector<uint32_t> expected(2 * bytes + 1, 0xDEADBEEF), painted = expected;
      pc::paintDotsOneByOne(expected.data(), dots.data(), bytes, colours);
      way.paint(painted.data(), dots.data(), bytes, colours);
      EXPECT_EQ(painted, expected) << way.name << ", " << bytes << " bytes";
    }
  }
}

}  // namespace
