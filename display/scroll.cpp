// Placeholder until the hardware scroll lands.
#include "display/scroll.h"

DisplayOrigin displayOrigin;

void setDisplayPosition(uint16_t, uint16_t) {}
