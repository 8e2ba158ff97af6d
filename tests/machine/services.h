// A freshly booted machine whose BIOS and DOS services are called as the
// program calls them, its console output caught.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace services {

constexpr uint16_t B800 = hw::SEGMENT_TEXT_MEMORY;

class Services : public ::testing::Test {
 protected:
  void SetUp() override { boot({}); }

  void boot(const pc::MachineProfile& profile, std::string_view commandLine = "QUORVIEW") {
    machine = std::make_unique<pc::Machine>(profile);
    machine->setStandardOutput([this](char c) { out += c; });
    machine->setStandardError([this](char c) { err += c; });
    machine->boot(commandLine);
  }

  pc::Registers call(uint8_t number, pc::Registers regs) {
    machine->interrupt(number, regs);
    return regs;
  }
  pc::Registers video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return call(hw::INT_VIDEO, {.ax = ax, .bx = bx, .cx = cx, .dx = dx});
  }
  pc::Registers dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t ds = 0) {
    return call(hw::INT_DOS, {.ax = ax, .bx = bx, .cx = cx, .dx = dx, .ds = ds});
  }

  std::string screenRow(unsigned row) {
    std::string text;
    for (unsigned column = 0; column < hw::SCREEN_COLUMNS; ++column)
      text += char(machine->displayMemory()[2 * (row * hw::SCREEN_COLUMNS + column)]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  uint8_t attributeAt(unsigned row, unsigned column) {
    return machine->displayMemory()[2 * (row * hw::SCREEN_COLUMNS + column) + 1];
  }
  uint16_t bdaWord(uint16_t offset) {
    return uint16_t(machine->biosDataByte(offset) | machine->biosDataByte(uint16_t(offset + 1)) << 8);
  }
  uint16_t crtcCursor() {
    return uint16_t(machine->crtcRegister(hw::CRTC_CURSOR_LOCATION_HIGH) << 8 |
                    machine->crtcRegister(hw::CRTC_CURSOR_LOCATION_LOW));
  }
  void putString(uint16_t segment, uint16_t offset, std::string_view text) {
    for (char c : text) machine->write(segment, offset++, uint8_t(c));
  }

  std::unique_ptr<pc::Machine> machine;
  std::string out, err;
};

}  // namespace services
