// The program's entry as a host sees it: the runtime's start-up on a machine.
#pragma once

#include <string>
#include <vector>

namespace pc {
class Machine;  // machine/machine.h, which the host that owns it includes
}

// Runs the program on `machine` (already booted) to its end and returns its exit
// status: it binds the machine to the display access layer and enters the
// main sequence, with `arguments` (which it ignores), through the runtime's
// start-up, which sets the program's static state to zero, and its exit. pc::HostStop thrown by the
// machine's listener passes through.
int runProgram(pc::Machine& machine, const std::vector<std::string>& arguments);
