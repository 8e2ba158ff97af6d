// How the benchmarks print a figure beside its target.
#pragma once

#include <cstdio>
#include <string>

// `value` with `decimals` decimals, or with more where so few would show it
// as `target` though it is not: a figure that missed its target never reads
// as equal to it ("0.331 of it", not "0.33", against a third).
inline std::string against(double value, int decimals, double target) {
  auto fixed = [](double v, int d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", d, v);
    return std::string(text);
  };
  int d = decimals;
  while (d < 6 && value != target && fixed(value, d) == fixed(target, d)) ++d;
  return fixed(value, d);
}
