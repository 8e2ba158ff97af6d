// The loaders on a real stand-in PC: what the text memory holds afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "content/loaders.h"
#include "display/access.h"
#include "display/binding.h"
#include "machine/machine.h"

namespace {

constexpr uint8_t MARK = 0xAB;  // stands for whatever text memory held before
constexpr uint32_t BANNER_ROWS = 11;

class Loaders : public testing::Test {
 protected:
  void SetUp() override {
    machine.boot("");
    attachMachine(&machine);
    setTextMode();
    mapTextWindow();
    for (uint32_t offset = 0; offset < TEXT_WINDOW_BYTES; ++offset) pokeByte(TEXT_WINDOW_SEGMENT, uint16_t(offset), MARK);
  }
  void TearDown() override { attachMachine(nullptr); }

  const uint8_t* memory() const { return machine.displayMemory(); }

  bool holds(uint32_t offset, int id) const {
    return std::memcmp(memory() + offset, screenTable.image[id], screenTable.byteLength[id]) == 0;
  }

  // The first offset in [from, to) that is not a cleared cell, or `to`.
  uint32_t firstUncleared(uint32_t from, uint32_t to) const {
    for (uint32_t offset = from; offset < to; offset += 2) {
      if (memory()[offset] != BLANK_CHARACTER || memory()[offset + 1] != BLANK_ATTRIBUTE) return offset;
    }
    return to;
  }

  pc::Machine machine;
};

TEST_F(Loaders, PutDocumentFiveAtTheTopWithoutTheBanner) {
  loadScreenIntoWindow(SCREEN_DOCUMENT_5);
  EXPECT_TRUE(holds(0, SCREEN_DOCUMENT_5));
  uint32_t end = screenTable.byteLength[SCREEN_DOCUMENT_5];
  EXPECT_EQ(firstUncleared(end, TEXT_WINDOW_BYTES), TEXT_WINDOW_BYTES);
}

TEST_F(Loaders, PutDocumentsOneToFourUnderTheBanner) {
  uint32_t banner = screenTable.byteLength[SCREEN_HEADER];
  for (int8_t id = SCREEN_DOCUMENT_1; id <= SCREEN_DOCUMENT_4; ++id) {
    loadScreenIntoWindow(id);
    EXPECT_TRUE(holds(0, SCREEN_HEADER)) << "document " << int(id);
    EXPECT_TRUE(holds(banner, id)) << "document " << int(id);
    uint32_t end = banner + screenTable.byteLength[id];
    EXPECT_EQ(firstUncleared(end, TEXT_WINDOW_BYTES), TEXT_WINDOW_BYTES) << "document " << int(id);
  }
}

TEST_F(Loaders, FillRowsElevenToTwentySixAndFiveCellsOfRowTwentySevenWithDocumentOne) {
  ASSERT_EQ(screenTable.byteLength[SCREEN_HEADER], BANNER_ROWS * ROW_BYTES);
  ASSERT_EQ(screenTable.byteLength[SCREEN_DOCUMENT_1], 16 * ROW_BYTES + 5 * 2);
  loadScreenIntoWindow(SCREEN_DOCUMENT_1);
  EXPECT_EQ(std::memcmp(memory(), screenTable.image[SCREEN_HEADER], BANNER_ROWS * ROW_BYTES), 0);
  EXPECT_EQ(std::memcmp(memory() + 11 * ROW_BYTES, screenTable.image[SCREEN_DOCUMENT_1], 16 * ROW_BYTES + 10), 0);
  EXPECT_EQ(firstUncleared(27 * ROW_BYTES + 10, TEXT_WINDOW_BYTES), TEXT_WINDOW_BYTES);
}

TEST_F(Loaders, LeaveNothingOfALongDocumentUnderTheMenu) {
  loadScreenIntoWindow(SCREEN_DOCUMENT_3);
  loadScreenIntoWindow(SCREEN_MENU);
  EXPECT_TRUE(holds(0, SCREEN_MENU));
  EXPECT_EQ(firstUncleared(screenTable.byteLength[SCREEN_MENU], TEXT_WINDOW_BYTES), TEXT_WINDOW_BYTES);
}

TEST_F(Loaders, LeaveTheMenusDescriptionLineClearedInTheBlankAttribute) {
  loadScreenIntoWindow(SCREEN_MENU);
  constexpr uint32_t DESCRIPTION_ROW = 21;
  EXPECT_EQ(firstUncleared(DESCRIPTION_ROW * ROW_BYTES, (DESCRIPTION_ROW + 1) * ROW_BYTES),
            (DESCRIPTION_ROW + 1) * ROW_BYTES);
}

TEST_F(Loaders, ClearTheLastCellOfTheWindowToo) {
  loadScreenIntoWindow(SCREEN_MENU);
  EXPECT_EQ(memory()[TEXT_WINDOW_BYTES - 2], BLANK_CHARACTER);
  EXPECT_EQ(memory()[TEXT_WINDOW_BYTES - 1], BLANK_ATTRIBUTE);
}

TEST_F(Loaders, PutTheFarewellScreenIntoTheFirst32KiBOfTextMemoryOnly) {
  restoreTextMap();
  loadScreenIntoTextMemory(SCREEN_EXIT);
  EXPECT_TRUE(holds(0, SCREEN_EXIT));
  EXPECT_EQ(firstUncleared(screenTable.byteLength[SCREEN_EXIT], TEXT_MEMORY_BYTES), TEXT_MEMORY_BYTES);
  for (uint32_t offset = TEXT_MEMORY_BYTES; offset < TEXT_WINDOW_BYTES; ++offset) {
    ASSERT_EQ(memory()[offset], MARK) << "offset " << offset;
  }
}

TEST_F(Loaders, TouchNeitherRegistersNorPaletteNorTime) {
  auto registers = [&] {
    std::vector<uint8_t> values;
    for (uint8_t i = 0; i < hw::CRTC_REGISTER_COUNT; ++i) values.push_back(machine.crtcRegister(i));
    for (uint8_t i = 0; i < hw::GRAPHICS_REGISTER_COUNT; ++i) values.push_back(machine.graphicsRegister(i));
    for (uint8_t i = 0; i < hw::ATTRIBUTE_REGISTER_COUNT; ++i) values.push_back(machine.attributeRegister(i));
    for (int entry = 0; entry < 256; ++entry) {
      pc::Rgb6 colour = machine.dacEntry(uint8_t(entry));
      values.insert(values.end(), {colour.r, colour.g, colour.b});
    }
    return values;
  };
  std::vector<uint8_t> before = registers();
  uint64_t clock = machine.clock();
  loadScreenIntoWindow(SCREEN_DOCUMENT_2);
  EXPECT_EQ(registers(), before);
  EXPECT_EQ(machine.clock(), clock);
}

TEST(ScreenTable, CountsTheRowsEachDocumentFillsInTheWindow) {
  uint32_t banner = screenTable.byteLength[SCREEN_HEADER];
  EXPECT_EQ(banner % ROW_BYTES, 0u);
  EXPECT_EQ(screenTable.rowCount[SCREEN_HEADER], banner / ROW_BYTES);
  for (int id = SCREEN_DOCUMENT_1; id <= SCREEN_DOCUMENT_5; ++id) {
    uint32_t filled = (id == SCREEN_DOCUMENT_5 ? 0 : banner) + screenTable.byteLength[id];
    EXPECT_EQ(screenTable.rowCount[id], (filled + ROW_BYTES - 1) / ROW_BYTES) << "document " << id;
  }
  EXPECT_EQ(screenTable.rowCount[SCREEN_MENU], 25);
  EXPECT_EQ(screenTable.rowCount[SCREEN_EXIT], 25);
}

TEST(ScreenTable, GivesTheDocumentsThatGoWithTheProgramTheirRows) {
  const uint16_t rows[] = {28, 29, 90, 57, 28};
  for (int id = SCREEN_DOCUMENT_1; id <= SCREEN_DOCUMENT_5; ++id) {
    EXPECT_EQ(screenTable.rowCount[id], rows[id - 1]) << "document " << id;
  }
}

}  // namespace
