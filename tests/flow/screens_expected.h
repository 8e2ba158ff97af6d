// What text memory and the DAC should hold in the program's settled states,
// built from the screen tables, for comparing with what the machine holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "content/screens.h"
#include "flow/main_sequence.h"
#include "machine/hardware.h"
#include "machine/machine.h"
#include "menu/menu.h"
#include "tests/display/ega_colours.h"
#include "tests/menu/menu_view.h"

namespace flow_expected {

// Entries 0..63 with the given colours in entries 4 and 5.
inline std::vector<pc::Rgb6> palette(const ColourSet& colours) {
  std::vector<pc::Rgb6> entries;
  for (int entry = 0; entry < 64; ++entry) entries.push_back(EGA_COLOURS[entry]);
  entries[4] = {colours.entry4[0], colours.entry4[1], colours.entry4[2]};
  entries[5] = {colours.entry5[0], colours.entry5[1], colours.entry5[2]};
  return entries;
}

inline std::vector<uint8_t> blankMemory(uint32_t bytes) {
  std::vector<uint8_t> memory(bytes);
  for (uint32_t i = 0; i < bytes; i += 2) {
    memory[i] = 0x20;
    memory[i + 1] = 0x07;
  }
  return memory;
}

inline void copyScreen(std::vector<uint8_t>& memory, int id, uint32_t at) {
  for (uint32_t i = 0; i < screenTable.byteLength[id]; ++i) memory[at + i] = screenTable.image[id][i];
}

// The 64 KiB window with a document loaded: under the banner for 1..4.
inline std::vector<uint8_t> documentWindow(int id) {
  std::vector<uint8_t> memory = blankMemory(hw::TEXT_WINDOW_BYTES);
  uint32_t at = 0;
  if (id >= SCREEN_DOCUMENT_1 && id <= SCREEN_DOCUMENT_4) {
    copyScreen(memory, SCREEN_HEADER, 0);
    at = screenTable.byteLength[SCREEN_HEADER];
  }
  copyScreen(memory, id, at);
  return memory;
}

// The window with the menu loaded, the entry on `row` highlighted and described.
inline std::vector<uint8_t> menuWindow(int row) {
  std::vector<uint8_t> memory = blankMemory(hw::TEXT_WINDOW_BYTES);
  copyScreen(memory, SCREEN_MENU, 0);
  for (int column = FIELD_FIRST_COLUMN; column <= FIELD_LAST_COLUMN; ++column)
    memory[(row - 1) * 160 + column * 2 + 1] = ATTR_SELECTED;
  for (int column = 0; column < 80; ++column)
    memory[DESCRIPTION_ROW * 160 + column * 2] = uint8_t(menuDescriptions[menu_view::restingOffset(row) + column]);
  return memory;
}

// B800h text memory with the farewell screen: its first 32 KiB.
inline std::vector<uint8_t> farewellMemory() {
  std::vector<uint8_t> memory = blankMemory(hw::TEXT_MEMORY_BYTES);
  copyScreen(memory, SCREEN_EXIT, 0);
  return memory;
}

inline std::vector<uint8_t> memoryOf(const pc::Machine& machine, uint32_t bytes) {
  return std::vector<uint8_t>(machine.displayMemory(), machine.displayMemory() + bytes);
}

// The first cell at which two memories differ, for readable failures.
inline testing::AssertionResult sameMemory(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  if (actual.size() != expected.size()) return testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < actual.size(); ++i)
    if (actual[i] != expected[i])
      return testing::AssertionFailure() << "byte " << i << " (row " << i / 160 << ", column " << (i % 160) / 2
                                         << ") is " << int(actual[i]) << ", expected " << int(expected[i]);
  return testing::AssertionSuccess();
}

inline std::vector<pc::Rgb6> dacOf(const pc::FrameRecord& frame) {
  return std::vector<pc::Rgb6>(frame.dac.begin(), frame.dac.begin() + 64);
}

// Entries 0..63 of `frame` after pass k of a fade between black and `shown`
// over `steps` passes, starting from a zero accumulator.
inline testing::AssertionResult fadePass(const pc::FrameRecord& frame, const std::vector<pc::Rgb6>& shown,
                                         int steps, int pass, bool in) {
  for (int entry = 0; entry < 64; ++entry) {
    auto expected = [&](uint8_t reference) {
      int moved = pass * reference / steps;
      return uint8_t(in ? moved : reference - moved);
    };
    pc::Rgb6 want{expected(shown[entry].r), expected(shown[entry].g), expected(shown[entry].b)};
    if (frame.dac[entry] != want)
      return testing::AssertionFailure() << "frame " << frame.number << ", pass " << pass << ": entry " << entry
                                         << " is (" << int(frame.dac[entry].r) << "," << int(frame.dac[entry].g)
                                         << "," << int(frame.dac[entry].b) << ")";
  }
  return testing::AssertionSuccess();
}

}  // namespace flow_expected
