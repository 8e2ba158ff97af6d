#include "flow/main_sequence.h"

#include "content/loaders.h"
#include "content/screens.h"
#include "display/access.h"
#include "display/palette.h"
#include "display/runtime.h"
#include "display/scroll.h"
#include "flow/gate.h"
#include "menu/menu.h"
#include "viewer/scroll_controller.h"

const ColourSet STANDARD_COLOURS = {{42, 0, 0}, {42, 0, 42}};

namespace {

constexpr int16_t SCREEN_FADE_STEPS = 32;  // start-up and shutdown
constexpr int16_t MENU_FADE_STEPS = 16;    // between the menu and the documents

// The first row below the farewell screen's text, counted from 1.
constexpr int FAREWELL_CURSOR_COLUMN = 1;
constexpr int FAREWELL_CURSOR_ROW = 20;

void setColours(const ColourSet& colours) {
  setReferenceColour(FIELD_BACKGROUND_ENTRY, colours.entry4[0], colours.entry4[1], colours.entry4[2]);
  setReferenceColour(FIELD_TEXT_ENTRY, colours.entry5[0], colours.entry5[1], colours.entry5[2]);
}

// The port keeps showing the keyboard's last byte: wait until it is no longer
// the Enter press that opened the document (or the prefix of a keypad Enter).
// Reads that would give the same byte as the one before are skipped in one step.
void waitForEnterRelease() {
  uint8_t code = portIn(hw::KEYBOARD_DATA);
  while (code == hw::SCAN_ENTER || code == hw::SCAN_EXTENDED_PREFIX) code = waitPortChange(hw::KEYBOARD_DATA, code);
}

void showMenu() {
  loadScreenIntoWindow(SCREEN_MENU);
  setColours(MENU_COLOURS);
  highlightEntry();
  showDescription();
}

void startUp() {
  printFormatted("QuorView Initializing...\n");
  fadeSteps = SCREEN_FADE_STEPS;
  checkVideoSystem();
  checkHostEnvironment();
  buildPalettes();
  fadeOut();
  clearScreen();
  setTextMode();
  setColours(MENU_COLOURS);
  writeWorkingPalette();
  setCursorType(CursorType::None);
  menuRow = MENU_FIRST_ROW;
  mapTextWindow();
  loadScreenIntoWindow(SCREEN_MENU);
  highlightEntry();
  showDescription();
  fadeIn();
  fadeSteps = MENU_FADE_STEPS;
}

void shutDown() {
  fadeSteps = SCREEN_FADE_STEPS;
  fadeOut();
  restoreTextMap();
  clearScreen();
  setTextMode();
  setColours(STANDARD_COLOURS);
  writeWorkingPalette();
  loadScreenIntoTextMemory(SCREEN_EXIT);
  fadeIn();
  setCursorType(CursorType::Normal);
  gotoXY(FAREWELL_CURSOR_COLUMN, FAREWELL_CURSOR_ROW);
}

}  // namespace

int mainSequence(int, char**) {
  startUp();
  runMenuLoop(openDocument);
  shutDown();
  return 0;
}

// Off the menu's rows, and on the entry that leaves, there is nothing to open.
void openDocument() {
  const MenuEntry* entry = menuEntryOn(menuRow);
  if (!entry || entry->document == LEAVES_PROGRAM) return;
  const int8_t document = entry->document;
  waitForEnterRelease();
  fadeOut();
  setColours(STANDARD_COLOURS);
  loadScreenIntoWindow(document);
  fadeIn();
  scrollDocument(int16_t(screenTable.rowCount[document]));
  fadeOut();
  setDisplayPosition(0, 0);
  showMenu();
  fadeIn();
}
