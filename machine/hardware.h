// Names of the hardware the stand-in PC models: I/O ports, register indices,
// memory segments, BIOS data-area fields and the mode-3 timing. Every other
// file refers to hardware by these names only.
#pragma once

#include <cstdint>

namespace hw {

// ---- I/O ports -------------------------------------------------------------
constexpr uint16_t KEYBOARD_DATA = 0x60;
constexpr uint16_t KEYBOARD_STATUS = 0x64;
constexpr uint16_t VGA_ATTRIBUTE_INDEX_DATA = 0x3C0;  // index and data, by flip-flop
constexpr uint16_t VGA_ATTRIBUTE_DATA_READ = 0x3C1;
constexpr uint16_t VGA_MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint16_t VGA_SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t VGA_SEQUENCER_DATA = 0x3C5;
constexpr uint16_t VGA_DAC_PEL_MASK = 0x3C6;
constexpr uint16_t VGA_DAC_READ_INDEX = 0x3C7;
constexpr uint16_t VGA_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t VGA_DAC_DATA = 0x3C9;
constexpr uint16_t VGA_MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t VGA_GRAPHICS_INDEX = 0x3CE;
constexpr uint16_t VGA_GRAPHICS_DATA = 0x3CF;
constexpr uint16_t VGA_CRTC_INDEX = 0x3D4;
constexpr uint16_t VGA_CRTC_DATA = 0x3D5;
constexpr uint16_t VGA_INPUT_STATUS_1 = 0x3DA;

// Input Status 1 bits.
constexpr uint8_t STATUS_DISPLAY_DISABLED = 0x01;  // bit 0
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;  // bit 3

// ---- CRT controller register indices ----------------------------------------
constexpr uint8_t CRTC_HORIZONTAL_TOTAL = 0x00;
constexpr uint8_t CRTC_OVERFLOW = 0x07;  // the last of the registers 11h's protect bit guards
constexpr uint8_t CRTC_PRESET_ROW_SCAN = 0x08;
constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;
constexpr uint8_t CRTC_CURSOR_START = 0x0A;
constexpr uint8_t CRTC_CURSOR_END = 0x0B;
constexpr uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;
constexpr uint8_t CRTC_START_ADDRESS_LOW = 0x0D;
constexpr uint8_t CRTC_CURSOR_LOCATION_HIGH = 0x0E;
constexpr uint8_t CRTC_CURSOR_LOCATION_LOW = 0x0F;
constexpr uint8_t CRTC_VERTICAL_RETRACE_END = 0x11;
constexpr uint8_t CRTC_OFFSET = 0x13;
constexpr uint8_t CRTC_UNDERLINE_LOCATION = 0x14;
constexpr uint8_t CRTC_MODE_CONTROL = 0x17;
constexpr uint8_t CRTC_REGISTER_COUNT = 0x19;

constexpr uint8_t CURSOR_START_DISABLE = 0x20;  // bit 5 of CRTC 0Ah: no cursor
constexpr uint8_t CRTC_PROTECT = 0x80;          // bit 7 of 11h: 00h..07h cannot be written, but for:
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT_8 = 0x10;  // bit 4 of 07h, which stays writable
constexpr uint8_t PRESET_ROW_SCAN_MASK = 0x1F;  // bits 4..0; 6..5 byte panning
// Bits 4..0 of 09h (the character height less one), 0Ah and 0Bh (the
// cursor's first and last line) and 14h (the underline's line).
constexpr uint8_t SCAN_LINE_MASK = 0x1F;

// ---- Graphics controller ----------------------------------------------------
constexpr uint8_t GRAPHICS_MISCELLANEOUS = 0x06;
constexpr uint8_t GRAPHICS_REGISTER_COUNT = 0x09;
constexpr uint8_t GRAPHICS_MEMORY_MAP_MASK = 0x0C;  // bits 3..2
constexpr uint8_t GRAPHICS_MEMORY_MAP_A000_64K = 0x04;
constexpr uint8_t GRAPHICS_MEMORY_MAP_B000_32K = 0x08;
constexpr uint8_t GRAPHICS_MEMORY_MAP_B800_32K = 0x0C;
constexpr uint8_t GRAPHICS_MISC_TEXT_WINDOW = 0x06;  // text, odd/even, A000h 64 KiB
constexpr uint8_t GRAPHICS_MISC_MODE_3 = 0x0E;       // text, odd/even, B800h 32 KiB

// ---- Attribute controller ---------------------------------------------------
constexpr uint8_t ATTRIBUTE_PALETTE_ADDRESS_SOURCE = 0x20;  // index bit 5
constexpr uint8_t ATTRIBUTE_INDEX_MASK = 0x1F;        // the register number of an index write
constexpr uint8_t ATTRIBUTE_INDEX_WRITE_MASK = 0x3F;  // ... with the palette address source bit
constexpr uint8_t ATTRIBUTE_MODE_CONTROL = 0x10;
constexpr uint8_t ATTRIBUTE_OVERSCAN = 0x11;
constexpr uint8_t ATTRIBUTE_COLOR_PLANE_ENABLE = 0x12;
constexpr uint8_t ATTRIBUTE_HORIZONTAL_PANNING = 0x13;
constexpr uint8_t ATTRIBUTE_COLOR_SELECT = 0x14;
constexpr uint8_t ATTRIBUTE_REGISTER_COUNT = 0x15;
constexpr uint8_t ATTRIBUTE_MODE_LINE_GRAPHICS = 0x04;  // bit 2 of 10h
constexpr uint8_t ATTRIBUTE_MODE_BLINK = 0x08;          // bit 3 of 10h
constexpr uint8_t ATTRIBUTE_MODE_PALETTE_BITS_5_4 = 0x80;  // bit 7 of 10h: DAC index bits 5..4 from 14h
constexpr uint8_t PALETTE_DAC_INDEX_MASK = 0x3F;        // what a palette register 00h..0Fh gives the DAC
constexpr uint8_t COLOR_SELECT_BITS_5_4 = 0x03;         // of 14h, used while 10h bit 7 is set
constexpr uint8_t COLOR_SELECT_BITS_7_6 = 0x0C;         // of 14h, always
constexpr uint8_t PANNING_MASK = 0x0F;                  // bits 3..0 of 13h
constexpr uint8_t PANNING_NONE_9_DOT = 8;               // 8 shifts by no pixel in 9-dot text

// ---- Text cells: a character, then its attribute ------------------------------
constexpr uint8_t TEXT_COLOUR_MASK = 0x0F;      // a text colour: one of the 16 palette registers
constexpr uint8_t CELL_FOREGROUND_MASK = 0x0F;  // attribute bits 3..0: the foreground colour
constexpr unsigned CELL_BACKGROUND_SHIFT = 4;   // bits 7..4 above it: the background colour,
constexpr uint8_t CELL_BACKGROUND_MASK = 0x0F;  // all four while blinking is off,
constexpr uint8_t CELL_BLINK_BACKGROUND_MASK = 0x07;  // three while it is on,
constexpr uint8_t CELL_BLINK_BIT = 0x80;        // and bit 7 makes the character blink
constexpr uint8_t CELL_UNDERLINE_MASK = 0x77, CELL_UNDERLINE = 0x01;  // underlined: foreground 1, background 0
// Codes C0h..DFh, the line-drawing characters, repeat their 8th column in
// the 9th while 10h bit 2 is set.
constexpr uint8_t LINE_GRAPHICS_FIRST = 0xC0;
constexpr uint8_t LINE_GRAPHICS_MASK = 0xE0;

// ---- DAC ------------------------------------------------------------------------
constexpr uint8_t DAC_COMPONENT_MASK = 0x3F;  // 6-bit components
constexpr uint8_t DAC_STATE_READING = 0x03;   // the DAC state port after a read index was written

// ---- Sequencer --------------------------------------------------------------
constexpr uint8_t SEQUENCER_RESET = 0x00;
constexpr uint8_t SEQUENCER_CLOCKING_MODE = 0x01;
constexpr uint8_t SEQUENCER_REGISTER_COUNT = 0x05;
constexpr uint8_t SEQUENCER_RESET_SYNCHRONOUS = 0x01;  // 00h: the sequencer held while its clocking changes
constexpr uint8_t SEQUENCER_RESET_RUNNING = 0x03;
// Bit 5 of 01h, Screen Disable: the display is blanked (black), the syncs go
// on (FreeVGA, Sequencer Registers, Clocking Mode Register).
constexpr uint8_t SEQUENCER_SCREEN_OFF = 0x20;

// ---- Memory -----------------------------------------------------------------
// The real-mode address space: 20 address lines, a segment times 16 plus an
// offset wrapping at 1 MiB.
constexpr uint32_t ADDRESS_SPACE_BYTES = 0x100000;
constexpr uint32_t ADDRESS_MASK = ADDRESS_SPACE_BYTES - 1;
constexpr uint32_t linearAddress(uint16_t segment, uint16_t offset) {
  return (uint32_t(segment) * 16 + offset) & ADDRESS_MASK;
}
constexpr uint16_t SEGMENT_BIOS_DATA = 0x0040;
constexpr uint16_t SEGMENT_TEXT_WINDOW = 0xA000;  // 64 KiB map (GC 06h = 06h)
constexpr uint16_t SEGMENT_TEXT_MEMORY = 0xB800;  // 32 KiB map, the mode-3 one
constexpr uint16_t SEGMENT_MONO_TEXT = 0xB000;    // 32 KiB map of a monochrome text mode
// The addresses the VGA decodes, as the graphics controller's memory map selects.
constexpr uint32_t VIDEO_MEMORY_FIRST_BYTE = 0xA0000;
constexpr uint32_t VIDEO_MEMORY_END_BYTE = 0xC0000;
constexpr uint32_t DISPLAY_MEMORY_BYTES = 0x10000;  // character/attribute pairs of planes 0 and 1
constexpr uint32_t TEXT_WINDOW_BYTES = 0x10000;
constexpr uint32_t TEXT_MEMORY_BYTES = 0x8000;

// BIOS data area, offsets within segment 0040h.
constexpr uint16_t BDA_KEYBOARD_FLAGS = 0x0017;
constexpr uint16_t BDA_ALT_KEYPAD = 0x0019;  // the number typed on the keypad while Alt is held
constexpr uint16_t BDA_KEYBOARD_HEAD = 0x001A;
constexpr uint16_t BDA_KEYBOARD_TAIL = 0x001C;
constexpr uint16_t BDA_KEYBOARD_BUFFER = 0x001E;      // 16 words, 001Eh..003Dh
constexpr uint16_t BDA_KEYBOARD_BUFFER_END = 0x003E;  // first offset past the buffer
constexpr uint16_t BDA_VIDEO_MODE = 0x0049;
constexpr uint16_t BDA_SCREEN_COLUMNS = 0x004A;
constexpr uint16_t BDA_PAGE_SIZE = 0x004C;
constexpr uint16_t BDA_PAGE_OFFSET = 0x004E;      // start offset of the active page, bytes
constexpr uint16_t BDA_CURSOR_POSITIONS = 0x0050;  // 8 words: column (low), row (high)
constexpr uint16_t BDA_CURSOR_SHAPE = 0x0060;     // end line at 60h, start line at 61h
constexpr uint16_t BDA_ACTIVE_PAGE = 0x0062;
constexpr uint16_t BDA_CRTC_BASE = 0x0063;
constexpr uint16_t BDA_SCREEN_ROWS_MINUS_1 = 0x0084;
constexpr uint16_t BDA_CHARACTER_HEIGHT = 0x0085;
constexpr uint16_t BDA_VIDEO_CONTROL = 0x0087;

// ---- Interrupts and the services behind them ------------------------------------
constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_DOS = 0x21;
constexpr uint8_t INT_MULTIPLEX = 0x2F;

// BIOS video services (INT 10h), by AH.
constexpr uint8_t VIDEO_SET_MODE = 0x00;
constexpr uint8_t VIDEO_CURSOR_SHAPE = 0x01;
constexpr uint8_t VIDEO_CURSOR_POSITION = 0x02;
constexpr uint8_t VIDEO_READ_CURSOR = 0x03;
constexpr uint8_t VIDEO_SCROLL_UP = 0x06;
constexpr uint8_t VIDEO_READ_CELL = 0x08;
constexpr uint8_t VIDEO_TELETYPE = 0x0E;
constexpr uint8_t VIDEO_GET_MODE = 0x0F;
constexpr uint8_t VIDEO_DISPLAY_COMBINATION = 0x1A;  // with AL = 00h: read
constexpr uint8_t VIDEO_MODE_3 = 0x03;
constexpr uint8_t DISPLAY_COMBINATION_SUPPORTED = 0x1A;  // AL on return
constexpr uint8_t DISPLAY_CODE_VGA_COLOUR = 0x08;        // BL on return
constexpr uint16_t CURSOR_SHAPE_NONE = 0x2000;
constexpr uint16_t CURSOR_SHAPE_NORMAL = 0x0607;

// DOS services (INT 21h), by AH.
constexpr uint8_t DOS_CHARACTER_OUTPUT = 0x02;
constexpr uint8_t DOS_DIRECT_CONSOLE_IO = 0x06;
constexpr uint8_t DOS_DIRECT_INPUT = 0x07;
constexpr uint8_t DOS_CONSOLE_INPUT = 0x08;
constexpr uint8_t DOS_PRINT_STRING = 0x09;
constexpr uint8_t DOS_GET_DATE = 0x2A;
constexpr uint8_t DOS_SET_DATE = 0x2B;
constexpr uint8_t DOS_GET_VERSION = 0x30;
constexpr uint8_t DOS_GET_VECTOR = 0x35;
constexpr uint8_t DOS_WRITE_HANDLE = 0x40;
constexpr uint8_t DOS_EXIT = 0x4C;
constexpr uint8_t DOS_DATE_REFUSED = 0xFF;  // AL after an invalid date
constexpr uint16_t DOS_HANDLE_STANDARD_OUTPUT = 1;
constexpr uint16_t DOS_HANDLE_STANDARD_ERROR = 2;
// DesqView's installation check: set date with CX:DX = 'DESQ', AL = 01h.
constexpr uint16_t DESQVIEW_CHECK_AX = 0x2B01;
constexpr uint16_t DESQVIEW_CHECK_CX = 0x4445;  // 'D' 'E'
constexpr uint16_t DESQVIEW_CHECK_DX = 0x5351;  // 'S' 'Q'

// Multiplex services (INT 2Fh), by AX.
constexpr uint16_t MULTIPLEX_WINDOWS_CHECK = 0x1600;  // Windows enhanced mode installed?

// ---- Mode-3 timing ----------------------------------------------------------
constexpr double DOT_CLOCK_HZ = 28'322'000.0;
constexpr uint32_t DOTS_PER_CHARACTER = 9;
constexpr uint32_t DOTS_PER_LINE = 900;       // 100 character clocks
constexpr uint32_t DISPLAYED_DOTS = 720;      // 80 character clocks
constexpr uint32_t LINES_PER_FRAME = 449;
constexpr uint32_t DISPLAYED_LINES = 400;
constexpr uint32_t RETRACE_FIRST_LINE = 412;
constexpr uint32_t RETRACE_END_LINE = 414;    // first line after the pulse
constexpr uint64_t DOTS_PER_FRAME = uint64_t(DOTS_PER_LINE) * LINES_PER_FRAME;
constexpr uint32_t DOTS_PER_PORT_ACCESS = 14;
// A word written to display memory over the ISA bus, as the BIOS's clear of
// text memory writes them: about a microsecond. The bus cycle is stretched by
// the VGA's wait states until the adapter has a memory slot free for the CPU;
// Abrash (Zen of Assembly Language, ch. 4, "The Display Adapter
// Cycle-Eater") measured 3.18 us an access to EGA/VGA display memory against
// 1.39 us to system memory on a 4.77 MHz PC, and notes that display memory
// takes as long on an AT or a 386, the limit being the adapter's; a 16-bit
// card takes a character and its attribute in one such access.
constexpr uint32_t DOTS_PER_DISPLAY_MEMORY_WRITE = 28;
constexpr double FRAMES_PER_SECOND = DOT_CLOCK_HZ / double(DOTS_PER_FRAME);  // 70.087

// ---- Text mode geometry -----------------------------------------------------
constexpr uint32_t SCREEN_COLUMNS = 80;
constexpr uint32_t SCREEN_ROWS = 25;
constexpr uint32_t CHARACTER_HEIGHT = 16;
constexpr uint32_t PICTURE_WIDTH = 720;
constexpr uint32_t PICTURE_HEIGHT = 400;

// Blink rates, in frames per toggle.
constexpr uint32_t CURSOR_BLINK_FRAMES = 16;
constexpr uint32_t ATTRIBUTE_BLINK_FRAMES = 16;

// ---- Keyboard and its controller ---------------------------------------------
constexpr uint8_t KEYBOARD_STATUS_OUTPUT_FULL = 0x01;  // bit 0 of port 64h
constexpr uint8_t SCAN_EXTENDED_PREFIX = 0xE0;
constexpr uint8_t SCAN_BREAK_BIT = 0x80;
// Set-1 make codes the program itself looks for.
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_ENTER = 0x1C;  // also the keypad Enter, after E0h
constexpr uint8_t SCAN_UP = 0x48;     // keypad 8, or the cursor block's Up after E0h
constexpr uint8_t SCAN_DOWN = 0x50;   // keypad 2, or the cursor block's Down after E0h
// Set-1 make codes the keyboard and the BIOS's handler treat apart.
constexpr uint8_t SCAN_LEFT_SHIFT = 0x2A;   // after E0h: a fake shift
constexpr uint8_t SCAN_RIGHT_SHIFT = 0x36;  // after E0h: a fake shift
constexpr uint8_t SCAN_CTRL = 0x1D;         // after E0h: the right Ctrl
constexpr uint8_t SCAN_ALT = 0x38;          // after E0h: the right Alt
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_SLASH = 0x35;        // after E0h: the keypad's /
constexpr uint8_t SCAN_KEYPAD_STAR = 0x37;
constexpr uint8_t SCAN_KEYPAD_MINUS = 0x4A;
constexpr uint8_t SCAN_KEYPAD_CENTRE = 0x4C;  // keypad 5
constexpr uint8_t SCAN_KEYPAD_PLUS = 0x4E;
constexpr uint8_t SCAN_F1 = 0x3B, SCAN_F10 = 0x44, SCAN_F11 = 0x57, SCAN_F12 = 0x58;
// The keypad's digit keys, 47h (7 Home) to 53h (. Del); the cursor block's
// keys have the same codes after E0h.
constexpr uint8_t SCAN_KEYPAD_FIRST = 0x47, SCAN_KEYPAD_LAST = 0x53;
constexpr uint8_t KEYBOARD_OVERRUN = 0xFF;             // set 1 overrun code
constexpr uint32_t KEYBOARD_FIFO_BYTES = 16;
constexpr uint32_t KEYBOARD_BYTE_SPACING_DOTS = 28'322;  // 1 ms from a byte being read to the next byte
constexpr uint64_t TYPEMATIC_DELAY_DOTS = 14'161'000;    // 500 ms
constexpr uint64_t TYPEMATIC_RATE_TENTHS_HZ = 109;       // 10.9 repeats a second

// BIOS keyboard flags (0040:0017h).
constexpr uint8_t KEYFLAG_RIGHT_SHIFT = 0x01;
constexpr uint8_t KEYFLAG_LEFT_SHIFT = 0x02;
constexpr uint8_t KEYFLAG_CTRL = 0x04;
constexpr uint8_t KEYFLAG_ALT = 0x08;

}  // namespace hw
