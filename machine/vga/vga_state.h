// The VGA's state, kept apart by who made it: its registers as the CPU last
// wrote them, and what the CRTC and the attribute controller latched of them
// for the frame on display. The scan-out and the account of the shown screen
// read both through a VgaView and change neither.
#pragma once

#include <array>
#include <cstdint>

#include "machine/hardware.h"
#include "machine/vga/frame.h"

namespace pc {

// The VGA's registers exactly as the CPU last wrote them.
struct VgaRegisters {
  std::array<uint8_t, hw::CRTC_REGISTER_COUNT> crtc{};
  std::array<uint8_t, hw::GRAPHICS_REGISTER_COUNT> graphics{};
  std::array<uint8_t, hw::SEQUENCER_REGISTER_COUNT> sequencer{};
  std::array<uint8_t, hw::ATTRIBUTE_REGISTER_COUNT> attribute{};
  uint8_t crtcIndex = 0, graphicsIndex = 0, sequencerIndex = 0;
  uint8_t attributeIndex = hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE;  // with the PAS bit
  bool attributeExpectsData = false;  // the flip-flop
  uint8_t miscOutput = 0;
  uint8_t pelMask = 0xFF;

  std::array<Rgb6, 256> dac{};
  uint8_t dacWriteIndex = 0, dacWriteComponent = 0;
  uint8_t dacReadIndex = 0, dacReadComponent = 0;
  bool dacReading = false;  // the DAC state port: last index written was the read index
  uint8_t dacPending[3] = {};

  uint16_t startAddress() const {
    return uint16_t(crtc[hw::CRTC_START_ADDRESS_HIGH] << 8 | crtc[hw::CRTC_START_ADDRESS_LOW]);
  }
  bool screenOff() const { return sequencer[hw::SEQUENCER_CLOCKING_MODE] & hw::SEQUENCER_SCREEN_OFF; }
  bool paletteCutOff() const { return !(attributeIndex & hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE); }
  uint16_t cursorLocation() const {
    return uint16_t(crtc[hw::CRTC_CURSOR_LOCATION_HIGH] << 8 | crtc[hw::CRTC_CURSOR_LOCATION_LOW]);
  }
};

// What the CRTC and attribute controller latched for the frame on display.
struct FrameLatches {
  uint16_t startAddress = 0;         // in use this frame
  uint16_t nextStartAddress = 0;     // latched at this frame's retrace start
  uint8_t presetRowScan = 0;
  uint8_t panning = hw::PANNING_NONE_9_DOT;
  uint16_t mapSegment = hw::SEGMENT_TEXT_MEMORY;
};

// The sixteen text colours as pixels, as the attribute controller, the pel
// mask and the DAC give them: worked out when first needed after any of
// those changed (textColours(), text_decoding.h).
struct TextColours {
  uint32_t pixels[16] = {};
  bool stale = true;
};

// The VGA as the scan-out and the account of the shown screen see it: what
// the program wrote, what was latched for the frame on display and when that
// frame began. Only the cache of the text colours may change through it.
struct VgaView {
  const VgaRegisters& registers;
  const uint8_t* memory;  // display memory: cell k at bytes 2k, 2k + 1
  const FrameLatches& latches;
  uint64_t frameStart, frameNumber;
  TextColours& textColours;
};

}  // namespace pc
