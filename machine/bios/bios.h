// The stand-in BIOS: the video services (INT 10h) and the keyboard interrupt
// handler (INT 9) with its buffer, both keeping their state in the BIOS data
// area at 0040:0000, which they reach over the board's bus as any code does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/bus.h"
#include "machine/hardware.h"
#include "machine/profile.h"

namespace pc {

class Bios {
 public:
  explicit Bios(const MachineProfile& profile) : displayCode_(profile.displayCode) {}

  void powerUp(Bus& bus);

  // ---- video (video.cpp) ----
  void videoService(Bus& bus, Registers& regs);
  // Mode 3 through the ports, at a real BIOS's pace; not `timed`, at once.
  void setMode3(Bus& bus, bool clearMemory = true, bool timed = true);
  void teletype(Bus& bus, uint8_t character);
  void teletypeText(Bus& bus, std::string_view text);  // each character by teletype, on the screen only

  // ---- the keyboard handler and buffer (keyboard_handler.cpp) ----
  // The handler's work on the byte it read from port 60h.
  void keyboardInterrupt(Bus& bus, uint8_t byte);
  // The 83/84-key read (INT 16h AH=00h) without its wait: the next word an
  // 84-key keyboard could have made, in the form its BIOS gave it; the words
  // before it that only the 101-key keyboard makes are taken and thrown away.
  std::optional<uint16_t> takeStandardKey(Bus& bus);
  std::optional<uint16_t> takeBufferedKey(Bus& bus);  // the next word as it is
  bool keyBufferEmpty(Bus& bus) const;

 private:
  void setCursorShape(Bus& bus, uint16_t cx);
  void setCursorPosition(Bus& bus, uint8_t page, uint8_t row, uint8_t column);
  void scrollUp(Bus& bus, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);
  bool storeKey(Bus& bus, uint16_t word);
  uint16_t keyWord(Bus& bus, uint8_t code, bool extended, uint8_t flags);
  void typeAltDigit(Bus& bus, uint8_t digit);
  void altReleased(Bus& bus);

  std::optional<uint8_t> displayCode_;  // what the display combination service answers, if it exists
  bool extendedPrefix_ = false;         // the keyboard handler saw E0h
};

// The BIOS data area, over the bus.
class BiosData {
 public:
  explicit BiosData(Bus& bus) : bus_(bus) {}
  uint8_t byte(uint16_t offset) const { return bus_.readMemory(hw::SEGMENT_BIOS_DATA, offset); }
  uint16_t word(uint16_t offset) const { return uint16_t(byte(offset) | byte(uint16_t(offset + 1)) << 8); }
  void setByte(uint16_t offset, uint8_t v) { bus_.writeMemory(hw::SEGMENT_BIOS_DATA, offset, v); }
  void setWord(uint16_t offset, uint16_t v) {
    setByte(offset, uint8_t(v));
    setByte(uint16_t(offset + 1), uint8_t(v >> 8));
  }

 private:
  Bus& bus_;
};

}  // namespace pc
