// The stand-in VGA BIOS (INT 10h): the mode 3 set, the cursor, scrolling and
// teletype output, and the display combination code.
#include "machine/bios/bios.h"

#include <algorithm>
#include <array>

#include "machine/hardware.h"

namespace pc {

namespace {

constexpr std::array<uint8_t, hw::CRTC_REGISTER_COUNT> CRTC_MODE_3 = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, hw::SEQUENCER_REGISTER_COUNT> SEQUENCER_MODE_3 = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<uint8_t, hw::GRAPHICS_REGISTER_COUNT> GRAPHICS_MODE_3 = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x10, hw::GRAPHICS_MISC_MODE_3, 0x00, 0xFF};
constexpr std::array<uint8_t, hw::ATTRIBUTE_REGISTER_COUNT> ATTRIBUTE_MODE_3 = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, hw::PANNING_NONE_9_DOT, 0x00};
constexpr uint8_t MISC_OUTPUT_MODE_3 = 0x67;
constexpr unsigned DAC_ENTRIES = 256;
constexpr uint8_t MODE_KEEP_MEMORY = 0x80;  // AL bit 7 of the mode set
constexpr uint16_t PAGE_BYTES = 0x1000;
constexpr uint16_t CRTC_BASE_COLOUR = hw::VGA_CRTC_INDEX;
constexpr uint8_t CURSOR_EMULATION_OFF = 0x01;  // bit 0 of 0040:0087h
constexpr uint8_t ASCII_BELL = 0x07, ASCII_BACKSPACE = 0x08, ASCII_LINE_FEED = 0x0A, ASCII_RETURN = 0x0D;

// The EGA set: bits 2..0 add 2Ah to red, green, blue; bits 5..3 add 15h.
std::array<uint8_t, 3> egaColour(unsigned i) {
  auto component = [i](unsigned primary, unsigned secondary) {
    return uint8_t((i >> primary & 1) * 0x2A + (i >> secondary & 1) * 0x15);
  };
  return {component(2, 5), component(1, 4), component(0, 3)};
}

uint8_t cursorRow(const BiosData& data) {  // of the active page
  return data.byte(uint16_t(hw::BDA_CURSOR_POSITIONS + 2 * data.byte(hw::BDA_ACTIVE_PAGE) + 1));
}

uint8_t cursorColumn(const BiosData& data) {
  return data.byte(uint16_t(hw::BDA_CURSOR_POSITIONS + 2 * data.byte(hw::BDA_ACTIVE_PAGE)));
}

// The byte offset in B800h of a cell of the active page.
uint16_t cellOffset(const BiosData& data, uint8_t row, uint8_t column) {
  return uint16_t(data.word(hw::BDA_PAGE_OFFSET) + 2 * (row * hw::SCREEN_COLUMNS + column));
}

}  // namespace

// What the power-on self test leaves: an empty keyboard buffer, and the
// screen in mode 3 at once.
void Bios::powerUp(Bus& bus) {
  BiosData data(bus);
  data.setWord(hw::BDA_KEYBOARD_HEAD, hw::BDA_KEYBOARD_BUFFER);
  data.setWord(hw::BDA_KEYBOARD_TAIL, hw::BDA_KEYBOARD_BUFFER);
  setMode3(bus, true, false);
}

void Bios::videoService(Bus& bus, Registers& regs) {
  BiosData data(bus);
  switch (regs.ah()) {
    case hw::VIDEO_SET_MODE:
      if ((regs.al() & ~MODE_KEEP_MEMORY) == hw::VIDEO_MODE_3) {
        setMode3(bus, !(regs.al() & MODE_KEEP_MEMORY));
        data.setByte(hw::BDA_VIDEO_CONTROL, uint8_t((data.byte(hw::BDA_VIDEO_CONTROL) & ~MODE_KEEP_MEMORY) |
                                                    (regs.al() & MODE_KEEP_MEMORY)));
      }
      break;
    case hw::VIDEO_CURSOR_SHAPE:
      setCursorShape(bus, regs.cx);
      break;
    case hw::VIDEO_CURSOR_POSITION:
      setCursorPosition(bus, regs.bh(), regs.dh(), regs.dl());
      break;
    case hw::VIDEO_READ_CURSOR: {
      uint16_t position = data.word(uint16_t(hw::BDA_CURSOR_POSITIONS + 2 * (regs.bh() & 7)));
      regs.dx = position;
      regs.cx = data.word(hw::BDA_CURSOR_SHAPE);
      break;
    }
    case hw::VIDEO_SCROLL_UP:
      scrollUp(bus, regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl());
      break;
    case hw::VIDEO_READ_CELL: {
      uint16_t offset = cellOffset(data, cursorRow(data), cursorColumn(data));
      regs.setAl(bus.readMemory(hw::SEGMENT_TEXT_MEMORY, offset));
      regs.setAh(bus.readMemory(hw::SEGMENT_TEXT_MEMORY, uint16_t(offset + 1)));
      break;
    }
    case hw::VIDEO_TELETYPE:
      teletype(bus, regs.al());
      break;
    case hw::VIDEO_GET_MODE:
      regs.setAl(data.byte(hw::BDA_VIDEO_MODE));
      regs.setAh(data.byte(hw::BDA_SCREEN_COLUMNS));
      regs.setBh(data.byte(hw::BDA_ACTIVE_PAGE));
      break;
    case hw::VIDEO_DISPLAY_COMBINATION:
      if (regs.al() == 0x00 && displayCode_) {
        regs.setAl(hw::DISPLAY_COMBINATION_SUPPORTED);
        regs.bx = *displayCode_;
      }
      break;
    default:
      break;
  }
}

// Mode 3 from the BIOS tables, written through the ports as a VGA BIOS
// writes them, each access at the usual cost, and text memory cleared a word
// at a time at the bus's cost: about a frame in all, with the screen off
// from the first write to the last (and the palette cut off while the
// attribute controller is loaded), so nothing shows of the registers or the
// colours half set. At power-up the machine starts in the mode at once.
void Bios::setMode3(Bus& bus, bool clearMemory, bool timed) {
  BiosData data(bus);
  auto put = [&](uint16_t port, uint8_t value) {
    if (timed) bus.passTime(hw::DOTS_PER_PORT_ACCESS);
    bus.portWrite(port, value);
  };
  auto putIndexed = [&](uint16_t port, uint8_t index, uint8_t value) {
    put(port, index);
    put(uint16_t(port + 1), value);
  };
  auto resetAttributeFlipFlop = [&] {
    if (timed) bus.passTime(hw::DOTS_PER_PORT_ACCESS);
    bus.resetAttributeFlipFlop();
  };

  putIndexed(hw::VGA_SEQUENCER_INDEX, hw::SEQUENCER_CLOCKING_MODE,
             uint8_t(bus.sequencerRegister(hw::SEQUENCER_CLOCKING_MODE) | hw::SEQUENCER_SCREEN_OFF));
  putIndexed(hw::VGA_SEQUENCER_INDEX, hw::SEQUENCER_RESET, hw::SEQUENCER_RESET_SYNCHRONOUS);
  for (uint8_t index = hw::SEQUENCER_CLOCKING_MODE; index < SEQUENCER_MODE_3.size(); ++index) {
    uint8_t value = SEQUENCER_MODE_3[index];
    if (index == hw::SEQUENCER_CLOCKING_MODE) value |= hw::SEQUENCER_SCREEN_OFF;
    putIndexed(hw::VGA_SEQUENCER_INDEX, index, value);
  }
  put(hw::VGA_MISC_OUTPUT_WRITE, MISC_OUTPUT_MODE_3);
  putIndexed(hw::VGA_SEQUENCER_INDEX, hw::SEQUENCER_RESET, hw::SEQUENCER_RESET_RUNNING);

  // Registers 00h..07h are written with the protection off; the table sets it again.
  putIndexed(hw::VGA_CRTC_INDEX, hw::CRTC_VERTICAL_RETRACE_END,
             uint8_t(bus.crtcRegister(hw::CRTC_VERTICAL_RETRACE_END) & ~hw::CRTC_PROTECT));
  for (uint8_t index = 0; index < CRTC_MODE_3.size(); ++index)
    putIndexed(hw::VGA_CRTC_INDEX, index, CRTC_MODE_3[index]);

  resetAttributeFlipFlop();
  for (uint8_t index = 0; index < ATTRIBUTE_MODE_3.size(); ++index) {
    put(hw::VGA_ATTRIBUTE_INDEX_DATA, index);  // the palette address source bit clear
    put(hw::VGA_ATTRIBUTE_INDEX_DATA, ATTRIBUTE_MODE_3[index]);
  }
  for (uint8_t index = 0; index < GRAPHICS_MODE_3.size(); ++index)
    putIndexed(hw::VGA_GRAPHICS_INDEX, index, GRAPHICS_MODE_3[index]);

  put(hw::VGA_DAC_PEL_MASK, 0xFF);
  put(hw::VGA_DAC_WRITE_INDEX, 0);
  for (unsigned i = 0; i < DAC_ENTRIES; ++i) {
    std::array<uint8_t, 3> colour = i < 64 ? egaColour(i) : std::array<uint8_t, 3>{};
    for (uint8_t component : colour) put(hw::VGA_DAC_DATA, component);
  }
  put(hw::VGA_DAC_WRITE_INDEX, 0);

  if (clearMemory) {
    for (uint16_t offset = 0; offset < hw::TEXT_MEMORY_BYTES; offset += 2) {
      if (timed) bus.passTime(hw::DOTS_PER_DISPLAY_MEMORY_WRITE);
      bus.writeMemory(hw::SEGMENT_TEXT_MEMORY, offset, ' ');
      bus.writeMemory(hw::SEGMENT_TEXT_MEMORY, uint16_t(offset + 1), 0x07);
    }
  }

  data.setByte(hw::BDA_VIDEO_MODE, hw::VIDEO_MODE_3);
  data.setWord(hw::BDA_SCREEN_COLUMNS, hw::SCREEN_COLUMNS);
  data.setWord(hw::BDA_PAGE_SIZE, PAGE_BYTES);
  data.setWord(hw::BDA_PAGE_OFFSET, 0);
  for (uint16_t page = 0; page < 8; ++page) data.setWord(uint16_t(hw::BDA_CURSOR_POSITIONS + 2 * page), 0);
  data.setByte(hw::BDA_ACTIVE_PAGE, 0);
  data.setWord(hw::BDA_CRTC_BASE, CRTC_BASE_COLOUR);
  data.setByte(hw::BDA_SCREEN_ROWS_MINUS_1, hw::SCREEN_ROWS - 1);
  data.setWord(hw::BDA_CHARACTER_HEIGHT, hw::CHARACTER_HEIGHT);
  setCursorShape(bus, hw::CURSOR_SHAPE_NORMAL);
  setCursorPosition(bus, 0, 0, 0);

  resetAttributeFlipFlop();
  put(hw::VGA_ATTRIBUTE_INDEX_DATA, hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE);
  resetAttributeFlipFlop();
  putIndexed(hw::VGA_SEQUENCER_INDEX, hw::SEQUENCER_CLOCKING_MODE, SEQUENCER_MODE_3[hw::SEQUENCER_CLOCKING_MODE]);
}

// CGA-style shapes (lines of an 8-line cell) are scaled to the 16-line cell,
// the way the IBM VGA BIOS does it; CH bit 5 asks for no cursor.
void Bios::setCursorShape(Bus& bus, uint16_t cx) {
  BiosData data(bus);
  data.setWord(hw::BDA_CURSOR_SHAPE, cx);
  uint8_t first = uint8_t(cx >> 8), last = uint8_t(cx);
  bool raw = (first & hw::CURSOR_START_DISABLE) || (first & 0xE0) || (last & 0xE0) ||
             (data.byte(hw::BDA_VIDEO_CONTROL) & CURSOR_EMULATION_OFF);
  if (!raw) {
    uint8_t bottom = uint8_t(data.byte(hw::BDA_CHARACTER_HEIGHT) - 1);
    if (last < first) {
      if (last != 0) {
        first = last;
        last = bottom;
      }
    } else if ((first | last) >= bottom || last != bottom - 1 || first != bottom) {
      if (last > 3) {
        if (first + 2 < last) {
          if (first > 2) first = uint8_t((bottom + 1) / 2);
          last = bottom;
        } else {
          first = uint8_t(first - last + bottom);
          last = bottom;
          if (bottom > 0x0C) {
            --first;
            --last;
          }
        }
      }
    }
  }
  bus.setCrtc(hw::CRTC_CURSOR_START, first);
  bus.setCrtc(hw::CRTC_CURSOR_END, last);
}

void Bios::setCursorPosition(Bus& bus, uint8_t page, uint8_t row, uint8_t column) {
  BiosData data(bus);
  page &= 7;
  data.setWord(uint16_t(hw::BDA_CURSOR_POSITIONS + 2 * page), uint16_t(row << 8 | column));
  if (page != data.byte(hw::BDA_ACTIVE_PAGE)) return;
  uint16_t location = uint16_t(data.word(hw::BDA_PAGE_OFFSET) / 2 + row * hw::SCREEN_COLUMNS + column);
  bus.setCrtc(hw::CRTC_CURSOR_LOCATION_HIGH, uint8_t(location >> 8));
  bus.setCrtc(hw::CRTC_CURSOR_LOCATION_LOW, uint8_t(location));
}

// The BIOS writes text memory through the B800h window, like any program.
void Bios::scrollUp(Bus& bus, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  BiosData data(bus);
  bottom = std::min<uint8_t>(bottom, data.byte(hw::BDA_SCREEN_ROWS_MINUS_1));
  right = std::min<uint8_t>(right, uint8_t(hw::SCREEN_COLUMNS - 1));
  if (top > bottom || left > right) return;
  unsigned height = bottom - top + 1u;
  if (lines == 0 || lines > height) lines = uint8_t(height);
  for (unsigned row = top; row <= bottom; ++row) {
    unsigned source = row + lines;
    for (unsigned column = left; column <= right; ++column) {
      uint16_t to = cellOffset(data, uint8_t(row), uint8_t(column));
      uint8_t character = ' ', attr = attribute;
      if (source <= bottom) {
        uint16_t from = cellOffset(data, uint8_t(source), uint8_t(column));
        character = bus.readMemory(hw::SEGMENT_TEXT_MEMORY, from);
        attr = bus.readMemory(hw::SEGMENT_TEXT_MEMORY, uint16_t(from + 1));
      }
      bus.writeMemory(hw::SEGMENT_TEXT_MEMORY, to, character);
      bus.writeMemory(hw::SEGMENT_TEXT_MEMORY, uint16_t(to + 1), attr);
    }
  }
}

void Bios::teletype(Bus& bus, uint8_t character) {
  BiosData data(bus);
  uint8_t row = cursorRow(data), column = cursorColumn(data);
  uint8_t lastRow = data.byte(hw::BDA_SCREEN_ROWS_MINUS_1);
  switch (character) {
    case ASCII_BELL:
      return;
    case ASCII_BACKSPACE:
      if (column > 0) --column;
      break;
    case ASCII_RETURN:
      column = 0;
      break;
    case ASCII_LINE_FEED:
      ++row;
      break;
    default:
      bus.writeMemory(hw::SEGMENT_TEXT_MEMORY, cellOffset(data, row, column), character);
      if (++column >= hw::SCREEN_COLUMNS) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row > lastRow) {
    uint8_t attribute = bus.readMemory(hw::SEGMENT_TEXT_MEMORY, uint16_t(cellOffset(data, lastRow, column) + 1));
    scrollUp(bus, 1, attribute, 0, 0, lastRow, uint8_t(hw::SCREEN_COLUMNS - 1));
    row = lastRow;
  }
  setCursorPosition(bus, data.byte(hw::BDA_ACTIVE_PAGE), row, column);
}

void Bios::teletypeText(Bus& bus, std::string_view text) {
  for (char c : text) teletype(bus, uint8_t(c));
}

}  // namespace pc
