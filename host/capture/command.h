// quorview-capture's command line: its options, its help, its messages and its
// exit status (the program's; 2 when the command cannot be run as given).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/capture/recorder.h"

namespace capture {

constexpr int USAGE_ERROR_STATUS = 2;

struct Command {
  Options options;
  bool help = false;
  bool version = false;
};

// The arguments after the command's name. Throws UsageError naming the option
// or the key script line at fault.
Command parseCommand(const std::vector<std::string>& arguments);

std::string helpText();
// The first line names the command, its package and its version.
std::string versionText();

// The program's entry as the command starts it: the machine and the arguments
// given after "--".
using ProgramEntry = std::function<int(pc::Machine&, const std::vector<std::string>&)>;

// The whole command: parse, run `entry`, report; returns the exit status. A
// write into a closed pipe is a failed write (status 2), a signal that ends
// the process removes its temporary files first, and those another run left
// beside the outputs are named.
int runCommand(const std::vector<std::string>& arguments, const ProgramEntry& entry);

}  // namespace capture
