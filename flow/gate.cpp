#include "flow/gate.h"

#include "display/runtime.h"
#include "machine/hardware.h"

namespace {

constexpr int REFUSED_STATUS = 1;

constexpr uint16_t READ_DISPLAY_COMBINATION = 0x1A00;
constexpr uint8_t DISPLAY_COMBINATION_SUPPORTED = 0x1A;
constexpr uint8_t DISPLAY_VGA_COLOUR = 0x08;

constexpr uint16_t DOS_GET_VERSION = 0x3000;
constexpr uint16_t DOS_SET_DATE = 0x2B01;
constexpr uint16_t DESQVIEW_CX = 0x4445;  // 'D' 'E'
constexpr uint16_t DESQVIEW_DX = 0x5351;  // 'S' 'Q'
constexpr uint8_t DATE_REJECTED = 0xFF;
constexpr uint16_t DOS_GET_MULTIPLEX_VECTOR = 0x3500 | hw::INT_MULTIPLEX;
constexpr uint16_t WINDOWS_ENHANCED_CHECK = 0x1600;

constexpr int OS2_FIRST_MAJOR = 10;
constexpr int WINDOWS_FIRST_MAJOR = 2;

// What the checks compare: the whole 16-bit reply, signed, with its remainder
// by 256 (truncated toward zero). For AH below 80h that is AL; otherwise 0 or
// negative.
int signedRemainder(uint16_t ax) { return int16_t(ax) % 256; }

[[noreturn]] void refuse() { exitProgram(REFUSED_STATUS); }

bool runsUnderOs2() {
  pc::Registers regs;
  regs.ax = DOS_GET_VERSION;
  callInterrupt(hw::INT_DOS, regs);
  return signedRemainder(regs.ax) >= OS2_FIRST_MAJOR;
}

// Plain DOS rejects the date D-E-S-Q with AL = FFh and leaves the date alone.
bool runsUnderDesqview() {
  pc::Registers regs;
  regs.ax = DOS_SET_DATE;
  regs.cx = DESQVIEW_CX;
  regs.dx = DESQVIEW_DX;
  callInterrupt(hw::INT_DOS, regs);
  return regs.al() != DATE_REJECTED;
}

// Without a multiplex handler there is no Windows to ask.
bool runsUnderWindows() {
  pc::Registers regs;
  regs.ax = DOS_GET_MULTIPLEX_VECTOR;
  callInterrupt(hw::INT_DOS, regs);
  if (regs.es == 0 && regs.bx == 0) return false;
  regs = {};
  regs.ax = WINDOWS_ENHANCED_CHECK;
  callInterrupt(hw::INT_MULTIPLEX, regs);
  return signedRemainder(regs.ax) >= WINDOWS_FIRST_MAJOR;
}

}  // namespace

void checkVideoSystem() {
  pc::Registers regs;
  regs.ax = READ_DISPLAY_COMBINATION;
  callInterrupt(hw::INT_VIDEO, regs);
  if (regs.al() != DISPLAY_COMBINATION_SUPPORTED) {
    printText("Cannot determine video system.  This viewer\n");
    printText("requires a color VGA.  Sorry.\n");
    refuse();
  }
  if (regs.bl() != DISPLAY_VGA_COLOUR) {
    printText("Color VGA not detected, but required.\n");
    refuse();
  }
}

void checkHostEnvironment() {
  bool os2 = runsUnderOs2();
  bool desqview = runsUnderDesqview();
  bool windows = runsUnderWindows();
  if (windows) {
    printText("Sorry, QuorView will not run under Windows.\n");
    refuse();
  }
  if (os2) {
    printText("Sorry, QuorView will not run under OS/2.\n");
    refuse();
  }
  if (desqview) {
    printText("Sorry, QuorView will not run under DesqView.\n");
    refuse();
  }
}
