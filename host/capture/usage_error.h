// A command the recorder must refuse before it runs anything: a bad option, a
// bad key script, an output it cannot write. The message names the fault.
#pragma once

#include <stdexcept>

namespace capture {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace capture
