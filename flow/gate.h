// The environment gate: a colour VGA, and no Windows, OS/2 or DesqView.
#pragma once

void checkVideoSystem();
void checkHostEnvironment();
