// The terminal host: the stand-in PC drawn into the terminal the program was
// started from.
#pragma once

#include <string>
#include <vector>

// Why standard input and output are not a terminal the host can draw into
// (not a terminal at all, a dumb one, ...), or "" when they are.
std::string whyNoTerminal();

// Runs the program in the terminal to its end; returns the exit status.
int runInTerminal(const std::vector<std::string>& arguments);
