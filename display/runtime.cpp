#include "display/runtime.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>

#include "display/access.h"
#include "display/binding.h"
#include "display/program_state.h"
#include "machine/hardware.h"

namespace {

constexpr int FATAL_STATUS = 3;

// The runtime's own data in conventional memory, where DOS's handle write
// takes its bytes from: the segment the program would be loaded at.
constexpr uint16_t RUNTIME_DATA_SEGMENT = 0x1000;
constexpr uint16_t RUNTIME_BUFFER_OFFSET = 0x0000;

// The attribute under the cursor when the program started: what clearScreen
// blanks the screen with.
uint8_t startupAttribute = BLANK_ATTRIBUTE;

struct ProgramExit {
  int status;
};

using pc::withAh;

void callDos(pc::Registers& regs) { callInterrupt(hw::INT_DOS, regs); }

void callVideo(pc::Registers& regs) { callInterrupt(hw::INT_VIDEO, regs); }

void writeCharacter(char c) {
  pc::Registers regs;
  regs.ax = withAh(hw::DOS_CHARACTER_OUTPUT);
  regs.dx = uint8_t(c);
  callDos(regs);
}

// Text mode: a line feed goes out as carriage return and line feed.
void writeText(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') writeCharacter('\r');
    writeCharacter(text[i]);
  }
}

void writeHandle(uint16_t handle, const char* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i)
    pokeByte(RUNTIME_DATA_SEGMENT, uint16_t(RUNTIME_BUFFER_OFFSET + i), uint8_t(text[i]));
  pc::Registers regs;
  regs.ax = withAh(hw::DOS_WRITE_HANDLE);
  regs.bx = handle;
  regs.cx = length;
  regs.ds = RUNTIME_DATA_SEGMENT;
  regs.dx = RUNTIME_BUFFER_OFFSET;
  callDos(regs);
}

uint8_t attributeUnderCursor() {
  pc::Registers regs;
  regs.ax = withAh(hw::VIDEO_READ_CELL);
  callVideo(regs);
  return regs.ah();
}

}  // namespace

void printFormatted(const char* format, ...) {
  char buffer[512];
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (size_t(length) < sizeof buffer) {
    writeText(buffer, size_t(length));
  } else {
    std::string longer(size_t(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    writeText(longer.data(), size_t(length));
  }
  va_end(again);
}

void clearScreen() {
  pc::Registers regs;
  regs.ax = withAh(hw::VIDEO_SCROLL_UP, 0);
  regs.setBh(startupAttribute);
  regs.cx = 0;
  regs.dx = uint16_t((hw::SCREEN_ROWS - 1) << 8 | (hw::SCREEN_COLUMNS - 1));
  callVideo(regs);
  gotoXY(1, 1);
}

void setCursorType(CursorType type) {
  pc::Registers regs;
  regs.ax = withAh(hw::VIDEO_CURSOR_SHAPE);
  regs.cx = type == CursorType::None ? hw::CURSOR_SHAPE_NONE : hw::CURSOR_SHAPE_NORMAL;
  callVideo(regs);
}

void gotoXY(int column, int row) {
  // As the console library does: a place outside the screen is ignored.
  if (column < 1 || column > int(hw::SCREEN_COLUMNS) || row < 1 || row > int(hw::SCREEN_ROWS)) return;
  pc::Registers regs;
  regs.ax = withAh(hw::VIDEO_CURSOR_POSITION);
  regs.bx = 0;
  regs.dx = uint16_t((row - 1) << 8 | (column - 1));
  callVideo(regs);
}

uint8_t readKey() {
  pc::Registers regs;
  regs.ax = withAh(hw::DOS_DIRECT_INPUT);
  callDos(regs);
  return regs.al();
}

void exitProgram(int status) {
  pc::Registers regs;
  regs.ax = withAh(hw::DOS_EXIT, uint8_t(status));
  callDos(regs);
  throw ProgramExit{uint8_t(status)};
}

void fatalError(FatalError error) {
  static constexpr char DIVIDE_ERROR[] = "Divide error\r\n";
  static constexpr char ABNORMAL_TERMINATION[] = "Abnormal program termination\r\n";
  if (error == FatalError::DivideError)
    writeHandle(hw::DOS_HANDLE_STANDARD_ERROR, DIVIDE_ERROR, sizeof DIVIDE_ERROR - 1);
  else
    writeHandle(hw::DOS_HANDLE_STANDARD_ERROR, ABNORMAL_TERMINATION, sizeof ABNORMAL_TERMINATION - 1);
  exitProgram(FATAL_STATUS);
}

void callInterrupt(uint8_t number, pc::Registers& regs) { attachedMachine()->interrupt(number, regs); }

int runtimeStartUp(int (*entry)(int, char**), int argc, char** argv) {
  startupAttribute = attributeUnderCursor();
  programState = {};
  try {
    try {
      exitProgram(entry(argc, argv));
    } catch (const std::exception&) {
      fatalError(FatalError::AbnormalTermination);
    }
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}
