#include "machine/machine_impl.h"

namespace pc {

bool Machine::keyboardIdle() const {
  const KeyboardState& k = impl_->keyboard;
  return k.fifoCount == 0 && !k.outputUnread && !k.repeating;
}

}  // namespace pc
