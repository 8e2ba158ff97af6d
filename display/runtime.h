// The runtime library's process and console services: what the program gets
// from its C runtime on DOS, built over the BIOS and DOS services of the
// machine.
#pragma once

#include <cstdint>

#include "machine/registers.h"

// The runtime's formatted output (printf) to standard output in text mode:
// every "\n" is written as "\r\n"; unbuffered, through DOS console output.
void printFormatted(const char* format, ...);

// BIOS scroll of the whole screen in the attribute found under the cursor at
// start-up, then the cursor home.
void clearScreen();

enum class CursorType : uint8_t { None, Normal };
void setCursorType(CursorType type);  // none: 20h,00h; normal: 06h,07h

void gotoXY(int column, int row);  // 1-based

// Unbuffered console key read without echo (DOS 07h): waits for a key; an
// extended key gives 0 and then its scan code on the next call.
uint8_t readKey();

// Ends the process with the status: flushes and exits through DOS 4Ch.
[[noreturn]] void exitProgram(int status);

// The runtime's own failures: status 3 and the message on standard error.
enum class FatalError : uint8_t { DivideError, AbnormalTermination };
[[noreturn]] void fatalError(FatalError error);

// The runtime's start-up: records the video state the console services need,
// sets the program's static state to zero (display/program_state.h), calls
// `entry` with the command line, ends the process with what it returns,
// and gives back the status the process ended with (exitProgram and
// fatalError unwind to here). A std::exception leaving `entry` is the
// runtime's abnormal termination. Needs a machine attached (display/binding.h).
int runtimeStartUp(int (*entry)(int, char**), int argc, char** argv);

// The runtime's interrupt call (int86): used for the BIOS and DOS services the
// program calls itself.
void callInterrupt(uint8_t number, pc::Registers& regs);
