// Placeholder until the scroll controller lands.
#include "viewer/scroll_controller.h"

ScrollState scrollState;

void scrollDocument(int16_t) {}
