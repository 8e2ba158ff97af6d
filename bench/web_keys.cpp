// The gliding and scrolling scenarios of the speed benchmarks as JSON, for the
// web page's benchmark (web_page.mjs), which runs the same keys in the browser:
// {"gliding":{"keys":"...","from":100,"to":500},"scrolling":{...}}
#include <nlohmann/json.hpp>

#include <iostream>

#include "bench/scenario.h"

int main() {
  nlohmann::json scenarios = {
      {"gliding", {{"keys", bench::glidingKeys()}, {"from", bench::GLIDING_FROM}, {"to", bench::GLIDING_TO}}},
      {"scrolling",
       {{"keys", bench::scrollingKeys()}, {"from", bench::SCROLLING_FROM}, {"to", bench::SCROLLING_TO}}},
  };
  std::cout << scenarios.dump() << '\n';
}
