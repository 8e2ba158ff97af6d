// Placeholder until the menu loop lands: leaves on Esc.
#include "menu/menu.h"

#include "display/runtime.h"

void runMenuLoop() {
  while (readKey() != 0x1B) {
  }
}
