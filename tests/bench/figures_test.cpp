// A benchmark's figure beside its target shows enough digits to see which
// side of the target it fell.
#include "bench/figures.h"

#include <gtest/gtest.h>

namespace {

TEST(BenchmarkFigures, ShowEnoughDigitsToTellAMissFromItsTarget) {
  struct Case {
    double value;
    int decimals;
    double target;
    const char* shown;
  };
  const Case cases[] = {
      {0.3312, 2, 1.0 / 3, "0.331"},  // not "0.33 of it >= 0.33 MISSED"
      {0.52, 2, 1.0 / 3, "0.52"},
      {2999.6, 0, 3000, "2999.6"},
      {3000, 0, 3000, "3000"},
      {0.97, 1, 1, "0.97"},
      {1.499, 2, 1.5, "1.499"},
      {1.0 / 3 + 1e-6, 2, 1.0 / 3, "0.333334"},
  };
  for (const Case& c : cases) EXPECT_EQ(against(c.value, c.decimals, c.target), c.shown) << c.value;
}

}  // namespace
