#include "flow/gate.h"

#include "display/runtime.h"
#include "machine/hardware.h"

namespace {

constexpr int REFUSED_STATUS = 1;

using pc::withAh;

constexpr int OS2_FIRST_MAJOR = 10;
constexpr int WINDOWS_FIRST_MAJOR = 2;

// What the checks compare: the whole 16-bit reply, signed, with its remainder
// by 256 (truncated toward zero). For AH below 80h that is AL; otherwise 0 or
// negative.
int signedRemainder(uint16_t ax) { return int16_t(ax) % 256; }

[[noreturn]] void refuse() { exitProgram(REFUSED_STATUS); }

bool runsUnderOs2() {
  pc::Registers regs;
  regs.ax = withAh(hw::DOS_GET_VERSION);
  callInterrupt(hw::INT_DOS, regs);
  return signedRemainder(regs.ax) >= OS2_FIRST_MAJOR;
}

// Plain DOS rejects the date D-E-S-Q with AL = FFh and leaves the date alone.
bool runsUnderDesqview() {
  pc::Registers regs;
  regs.ax = hw::DESQVIEW_CHECK_AX;
  regs.cx = hw::DESQVIEW_CHECK_CX;
  regs.dx = hw::DESQVIEW_CHECK_DX;
  callInterrupt(hw::INT_DOS, regs);
  return regs.al() != hw::DOS_DATE_REFUSED;
}

// Without a multiplex handler there is no Windows to ask.
bool runsUnderWindows() {
  pc::Registers regs;
  regs.ax = withAh(hw::DOS_GET_VECTOR, hw::INT_MULTIPLEX);
  callInterrupt(hw::INT_DOS, regs);
  if (regs.es == 0 && regs.bx == 0) return false;
  regs = {};
  regs.ax = hw::MULTIPLEX_WINDOWS_CHECK;
  callInterrupt(hw::INT_MULTIPLEX, regs);
  return signedRemainder(regs.ax) >= WINDOWS_FIRST_MAJOR;
}

}  // namespace

void checkVideoSystem() {
  pc::Registers regs;
  regs.ax = withAh(hw::VIDEO_DISPLAY_COMBINATION);
  callInterrupt(hw::INT_VIDEO, regs);
  if (regs.al() != hw::DISPLAY_COMBINATION_SUPPORTED) {
    printFormatted("Cannot determine video system.  This viewer\n");
    printFormatted("requires a color VGA.  Sorry.\n");
    refuse();
  }
  if (regs.bl() != hw::DISPLAY_CODE_VGA_COLOUR) {
    printFormatted("Color VGA not detected, but required.\n");
    refuse();
  }
}

void checkHostEnvironment() {
  bool os2 = runsUnderOs2();
  bool desqview = runsUnderDesqview();
  bool windows = runsUnderWindows();
  if (windows) {
    printFormatted("Sorry, QuorView will not run under Windows.\n");
    refuse();
  }
  if (os2) {
    printFormatted("Sorry, QuorView will not run under OS/2.\n");
    refuse();
  }
  if (desqview) {
    printFormatted("Sorry, QuorView will not run under DesqView.\n");
    refuse();
  }
}
