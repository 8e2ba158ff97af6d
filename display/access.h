// The display access layer: the program's only way to the machine it runs on.
// Byte-wide port access, the waits on the status port (a bit, and the three
// retrace waits made of it), the wait for a port to give another byte, the
// text-memory windows, the BIOS mode set, the
// interrupt flag, and the text memory model the screen-writing code shares.
#pragma once

#include <cstdint>

#include "machine/hardware.h"

struct TextCell {
  uint8_t character;  // code page 437
  uint8_t attribute;  // bits 0..3 foreground, 4..6 background, 7 blink
};

constexpr uint8_t BLANK_CHARACTER = 0x20;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;

// The 64 KiB text window at A000:0000 after mapTextWindow: 32,768 cells,
// 409 whole rows of 80 and 48 cells of row 409.
constexpr uint16_t TEXT_WINDOW_SEGMENT = hw::SEGMENT_TEXT_WINDOW;
constexpr uint16_t TEXT_MEMORY_SEGMENT = hw::SEGMENT_TEXT_MEMORY;
constexpr uint16_t BIOS_DATA_SEGMENT = hw::SEGMENT_BIOS_DATA;
constexpr uint32_t TEXT_WINDOW_BYTES = hw::TEXT_WINDOW_BYTES;
constexpr uint32_t TEXT_WINDOW_CELLS = TEXT_WINDOW_BYTES / 2;
constexpr uint32_t TEXT_MEMORY_BYTES = hw::TEXT_MEMORY_BYTES;
constexpr uint32_t ROW_CELLS = 80;
constexpr uint32_t ROW_BYTES = 2 * ROW_CELLS;

uint8_t portIn(uint16_t port);
void portOut(uint16_t port, uint8_t value);
void portOutWord(uint16_t port, uint16_t value);

// Polls Input Status 1 until `bit` reads as `set`.
void waitStatus(uint8_t bit, bool set);

// Reads `port` until it gives a byte other than `shown`, and returns that
// byte: a loop of portIn, with the reads that would find `shown` skipped in
// one step.
uint8_t waitPortChange(uint16_t port, uint8_t shown);

void waitFrame();         // returns just after a vertical retrace ends
void waitRetraceStart();  // returns just after a vertical retrace begins
void waitRetrace();       // returns during a vertical retrace

void setTextMode();     // BIOS mode 03h
void mapTextWindow();   // text memory seen as the 64 KiB window at A000h
void restoreTextMap();  // text memory back at B800h

// Memory stores and loads (free of time, like any store on the PC).
uint8_t peekByte(uint16_t segment, uint16_t offset);
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t peekWord(uint16_t segment, uint16_t offset);

// The processor's interrupt flag (CLI / STI).
void disableInterrupts();
void enableInterrupts();
