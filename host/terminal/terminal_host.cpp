#include "host/terminal/terminal_host.h"

#include <cstdio>

bool terminalAvailable() { return false; }

int runInTerminal(const std::vector<std::string>&) {
  std::fputs("quorview: the terminal view is not built yet\n", stderr);
  return 1;
}
