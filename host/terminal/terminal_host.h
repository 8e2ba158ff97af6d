// The terminal host: the stand-in PC drawn into the terminal the program was
// started from.
#pragma once

#include <string>
#include <vector>

// True when standard input and output are a terminal the host can draw into.
bool terminalAvailable();

// Runs the program in the terminal to its end; returns the exit status.
int runInTerminal(const std::vector<std::string>& arguments);
