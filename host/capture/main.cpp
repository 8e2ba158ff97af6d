// quorview-capture: QuorView run headless on the stand-in PC, recorded.
#include <string>
#include <vector>

#include "flow/program.h"
#include "host/capture/command.h"

int main(int argc, char** argv) {
  return capture::runCommand(std::vector<std::string>(argv + 1, argv + argc), runProgram);
}
