#include "flow/program.h"

#include "display/binding.h"
#include "display/runtime.h"
#include "flow/main_sequence.h"

namespace {

// The machine stays bound to the access layer for the program's run only, however
// the run ends (a HostStop from the host included).
class MachineBinding {
 public:
  explicit MachineBinding(pc::Machine& machine) { attachMachine(&machine); }
  ~MachineBinding() { attachMachine(nullptr); }
  MachineBinding(const MachineBinding&) = delete;
  MachineBinding& operator=(const MachineBinding&) = delete;
};

}  // namespace

int runProgram(pc::Machine& machine, const std::vector<std::string>& arguments) {
  std::vector<std::string> commandLine = arguments;
  std::vector<char*> argv;
  for (std::string& argument : commandLine) argv.push_back(argument.data());
  argv.push_back(nullptr);

  MachineBinding binding(machine);
  return runtimeStartUp(mainSequence, int(commandLine.size()), argv.data());
}
