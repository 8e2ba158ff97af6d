#include "content/loaders.h"

#include "display/access.h"

namespace {

void clearCells(uint16_t segment, uint32_t bytes) {
  for (uint32_t offset = 0; offset < bytes; offset += 2) {
    pokeByte(segment, uint16_t(offset), BLANK_CHARACTER);
    pokeByte(segment, uint16_t(offset + 1), BLANK_ATTRIBUTE);
  }
}

// Copies the screen byte by byte from `destination` on; returns where it ended.
uint16_t copyScreen(uint16_t segment, uint16_t destination, int8_t id) {
  const ScreenImage* image = screenTable.image[id];
  for (uint32_t i = 0; i < screenTable.byteLength[id]; ++i) {
    pokeByte(segment, uint16_t(destination + i), image[i]);
  }
  return uint16_t(destination + screenTable.byteLength[id]);
}

}  // namespace

void loadScreenIntoWindow(int8_t id) {
  clearCells(TEXT_WINDOW_SEGMENT, TEXT_WINDOW_BYTES);
  uint16_t destination = 0;
  if (showsUnderBanner(id)) destination = copyScreen(TEXT_WINDOW_SEGMENT, destination, SCREEN_HEADER);
  copyScreen(TEXT_WINDOW_SEGMENT, destination, id);
}

void loadScreenIntoTextMemory(int8_t id) {
  clearCells(TEXT_MEMORY_SEGMENT, TEXT_MEMORY_BYTES);
  copyScreen(TEXT_MEMORY_SEGMENT, 0, id);
}
