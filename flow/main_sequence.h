// The main sequence: start-up, the document passage, shutdown.
#pragma once

#include "display/raster.h"

// Entries 4 and 5 while a document or the farewell screen shows: the red and
// magenta of the EGA colours. The menu has MENU_COLOURS.
extern const ColourSet STANDARD_COLOURS;  // (42,0,0) / (42,0,42)

int mainSequence(int argc, char** argv);
void openDocument();
