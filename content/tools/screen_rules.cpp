#include "content/tools/screen_rules.h"

#include <algorithm>
#include <cstdio>

namespace screens {

namespace {

constexpr uint8_t FIELD_BLANK_ATTRIBUTE = 0x40;
constexpr uint8_t BLINK_BIT = 0x80;

std::string hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

uint8_t characterAt(const ScreenSource& screen, size_t cell) { return screen.image[2 * cell]; }
uint8_t attributeAt(const ScreenSource& screen, size_t cell) { return screen.image[2 * cell + 1]; }

std::string describe(int id) {
  static const char* const names[SCREEN_COUNT] = {"the menu",    "document 1", "document 2",
                                                "document 3",  "document 4", "document 5",
                                                "the farewell screen", "the banner"};
  return names[id];
}

void cellFault(std::vector<Fault>& faults, const ScreenSource& screen, size_t cell, std::string message) {
  faults.push_back({screen.path, cellRow(cell), cellColumn(cell), std::move(message)});
}

void checkNoBlink(const ScreenSource& screen, std::vector<Fault>& faults) {
  for (size_t cell = 0; cell < screen.image.size() / 2; ++cell) {
    uint8_t attribute = attributeAt(screen, cell);
    if (attribute & BLINK_BIT) {
      cellFault(faults, screen, cell, "colour layer: attribute " + hex(attribute) + " has bit 7 set (blink)");
      return;
    }
  }
}

void checkFits(const ScreenSource& screen, size_t bannerBytes, std::vector<Fault>& faults) {
  size_t limit = screen.id == SCREEN_EXIT ? TEXT_MEMORY_BYTES : TEXT_WINDOW_BYTES;
  std::string target = screen.id == SCREEN_EXIT ? "the 32,768 bytes of text memory at B800h"
                                            : "the 65,536 bytes of the text window";
  if (showsUnderBanner(screen.id)) {
    limit -= std::min(limit, bannerBytes);
    target += " less the banner's " + std::to_string(bannerBytes);
  }
  if (screen.image.size() > limit) {
    cellFault(faults, screen, limit / 2,
              "the screen is " + std::to_string(screen.image.size()) + " bytes and does not fit " + target +
                  "; this is its first cell past the end");
  }
}

void checkWholeRows(const ScreenSource& screen, std::vector<Fault>& faults) {
  size_t cells = screen.image.size() / 2;
  if (cells % ROW_CELLS != 0) {
    cellFault(faults, screen, cells,
              "the banner's last row has " + std::to_string(cells % ROW_CELLS) +
                  " cells; the banner stands above the documents in whole rows of 80");
  }
}

void checkMenuFields(const ScreenSource& screen, std::vector<Fault>& faults) {
  size_t cells = screen.image.size() / 2;
  for (int row = MENU_FIRST_ROW; row <= MENU_LAST_ROW; ++row) {
    for (int column = FIELD_FIRST_COLUMN; column <= FIELD_LAST_COLUMN; ++column) {
      size_t cell = size_t(row - 1) * ROW_CELLS + column;
      if (cell >= cells) {
        cellFault(faults, screen, cell,
                  "the menu ends before its six entry fields (rows 8..13, columns 31..63 of the layers)");
        return;
      }
      uint8_t attribute = attributeAt(screen, cell);
      bool blankField = attribute == FIELD_BLANK_ATTRIBUTE && characterAt(screen, cell) == BLANK_CHARACTER;
      if (attribute != ATTR_ENTRY && !blankField) {
        cellFault(faults, screen, cell,
                  "colour layer: an entry field cell has attribute " + hex(attribute) +
                      "; the fields (columns 31..63) are 45h, or 40h on a blank");
        break;
      }
    }
  }
}

void checkDescriptionLineFree(const ScreenSource& screen, std::vector<Fault>& faults) {
  size_t cells = screen.image.size() / 2;
  for (size_t cell = size_t(DESCRIPTION_ROW) * ROW_CELLS; cell < (DESCRIPTION_ROW + 1) * ROW_CELLS && cell < cells;
       ++cell) {
    if (characterAt(screen, cell) != BLANK_CHARACTER || attributeAt(screen, cell) != BLANK_ATTRIBUTE) {
      cellFault(faults, screen, cell,
                "row 22 of the menu is its description line: it may hold only blanks (20h on 07h)");
      return;
    }
  }
}

}  // namespace

std::string screenFileName(int id) {
  static const char* const names[SCREEN_COUNT] = {"menu",      "document1", "document2", "document3",
                                                "document4", "document5", "farewell",  "banner"};
  return std::string(names[id]) + ".screen";
}

std::array<const ScreenSource*, SCREEN_COUNT> checkScreenSet(const std::vector<ScreenSource>& sources,
                                                           const std::string& directory,
                                                           std::vector<Fault>& faults) {
  std::array<const ScreenSource*, SCREEN_COUNT> byId{};
  for (const ScreenSource& screen : sources) {
    if (screen.id < 0) continue;
    if (byId[screen.id]) {
      faults.push_back({screen.path, screen.idLine, 1,
                        "screen " + std::to_string(screen.id) + " is " + byId[screen.id]->path + " already"});
      continue;
    }
    byId[screen.id] = &screen;
  }
  for (int id = 0; id < SCREEN_COUNT; ++id) {
    if (!byId[id]) {
      faults.push_back({directory + "/" + screenFileName(id), 0, 0,
                        "missing: no screen source has id " + std::to_string(id) + " (" + describe(id) + ")"});
    }
  }
  size_t bannerBytes = byId[SCREEN_HEADER] ? byId[SCREEN_HEADER]->image.size() : 0;
  for (const ScreenSource* screen : byId) {
    if (screen && screen->complete) checkScreen(*screen, bannerBytes, faults);
  }
  return byId;
}

void checkScreen(const ScreenSource& screen, size_t bannerBytes, std::vector<Fault>& faults) {
  checkNoBlink(screen, faults);
  checkFits(screen, bannerBytes, faults);
  if (screen.id == SCREEN_HEADER) checkWholeRows(screen, faults);
  if (screen.id == SCREEN_MENU) {
    checkMenuFields(screen, faults);
    checkDescriptionLineFree(screen, faults);
  }
}

uint16_t rowCountFor(int id, size_t byteLength, size_t bannerBytes) {
  if (id == SCREEN_MENU || id == SCREEN_EXIT) return hw::SCREEN_ROWS;
  if (showsUnderBanner(id)) byteLength += bannerBytes;
  return uint16_t((byteLength + ROW_BYTES - 1) / ROW_BYTES);
}

}  // namespace screens
