// Which machine the display access layer talks to. Set by the runtime's
// start-up (flow/program.h) and by unit tests that call the program's
// procedures on a fresh machine; the program's own code never uses it.
#pragma once

#include "machine/machine.h"

void attachMachine(pc::Machine* machine);
pc::Machine* attachedMachine();
