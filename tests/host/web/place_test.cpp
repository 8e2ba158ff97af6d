#include "host/web/place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/program.h"
#include "host/pump/pump.h"
#include "tests/support/program_run.h"

namespace web {
namespace {

using test_support::KeyEvent;
using test_support::ProgramRun;
using test_support::runProgramWith;
using test_support::tap;

bool atRest(const pc::Machine& machine) { return machine.waitingOnInput() && machine.keyboardIdle(); }

// The place of every frame of a run with these keys.
std::vector<Place> placesOf(const std::vector<KeyEvent>& keys, uint64_t frames) {
  PlaceTracker tracker;
  std::vector<Place> places;
  runProgramWith({.keys = keys, .frameLimit = frames, .onFrame = [&](const pc::FrameRecord& record, pc::Machine& machine) {
                    places.push_back(tracker.see(record, atRest(machine)));
                  }});
  return places;
}

std::string describe(const Place& place) {
  const char* kinds[] = {"elsewhere", "menu", "document"};
  return std::string(kinds[int(place.kind)]) + " " + std::to_string(place.number) + (place.atRest ? " at rest" : "");
}

// Down at 152, Enter at 194, Esc at 296 and at 398. The menu is loaded at
// frame 34 while the screen is black, and rests once its fade's last colours
// show, at 66; after the glide the highlight, written in the retrace, shows
// from 168.
TEST(Places, FollowTheMenuTheDocumentOpenedFromItAndTheWayOut) {
  auto keys = tap(pc::Key::Down, 152) + tap(pc::Key::Enter, 194) + tap(pc::Key::Esc, 296) + tap(pc::Key::Esc, 398);
  std::vector<Place> places = placesOf(keys, 600);
  struct Moment {
    uint64_t frame;
    Place place;
  };
  const Moment moments[] = {
      {0, {}},                                  // the DOS prompt
      {33, {}},                                 // the program's first screen, black
      {34, {PlaceKind::Menu, 1, false}},        // the menu fading in
      {65, {PlaceKind::Menu, 1, false}},       // waiting, its last colours set in the retrace
      {66, {PlaceKind::Menu, 1, true}},
      {152, {PlaceKind::Menu, 1, false}},       // Down on its way
      {153, {PlaceKind::Menu, 0, false}},       // gliding
      {167, {PlaceKind::Menu, 0, false}},
      {168, {PlaceKind::Menu, 2, true}},
      {194, {PlaceKind::Menu, 2, false}},       // Enter, and the fade out
      {212, {PlaceKind::Document, 2, false}},   // loaded while black, fading in
      {227, {PlaceKind::Document, 2, false}},
      {228, {PlaceKind::Document, 2, true}},
      {296, {PlaceKind::Document, 2, false}},   // Esc, and the fade out
      {316, {PlaceKind::Menu, 2, false}},
      {330, {PlaceKind::Menu, 2, false}},
      {331, {PlaceKind::Menu, 2, true}},
      {398, {PlaceKind::Menu, 2, false}},       // Esc: the way out
      {430, {}},                                // the farewell
      {places.size() - 1, {}},
  };
  for (const Moment& moment : moments)
    EXPECT_EQ(places.at(moment.frame), moment.place)
        << "frame " << moment.frame << ": " << describe(places.at(moment.frame)) << ", not " << describe(moment.place);
}

TEST(Places, AMenuEntryIsItsFieldAndNothingAroundIt) {
  struct Case {
    int x, y, entry;
  };
  // Fields: columns 30..62 (dots 270..566), entry n on text row 6 + n (lines
  // 16 (6 + n) .. 16 (6 + n) + 15).
  const Case cases[] = {
      {270, 112, 1}, {566, 127, 1}, {400, 128, 2}, {400, 207, 6}, {300, 176, 5},
      {269, 112, 0}, {567, 112, 0}, {400, 111, 0}, {400, 208, 0}, {-1, 120, 0}, {400, -5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(entryAt(c.x, c.y), c.entry) << c.x << "," << c.y;
}

TEST(Places, TheNextKeyIsTheShortestWayAndOnlyAtRest) {
  struct Case {
    Place from, to;
    std::optional<pc::Key> key;
  };
  const Place menu3{PlaceKind::Menu, 3, true}, document3{PlaceKind::Document, 3, true};
  const Case cases[] = {
      {{PlaceKind::Menu, 1, true}, menu3, pc::Key::Down},
      {{PlaceKind::Menu, 6, true}, menu3, pc::Key::Up},
      {menu3, menu3, std::nullopt},
      {{PlaceKind::Menu, 1, false}, menu3, std::nullopt},   // still fading in
      {{PlaceKind::Menu, 0, false}, menu3, std::nullopt},   // gliding
      {menu3, document3, pc::Key::Enter},
      {{PlaceKind::Menu, 5, true}, document3, pc::Key::Up},
      {document3, document3, std::nullopt},
      {{PlaceKind::Document, 3, false}, document3, std::nullopt},
      {{PlaceKind::Document, 2, true}, document3, pc::Key::Esc},
      {document3, menu3, pc::Key::Esc},
      {{}, menu3, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nextKeyTowards(c.from, c.to), c.key) << describe(c.from) << " towards " << describe(c.to);
}

// A run in which the guide types, as the page's host does: at each frame
// boundary the place the frame showed, and the keys for the next frame,
// given to the machine by the pump (Pump::type). Or a person's keys, as a
// script's.
struct GuidedRun : pump::Host {
  PlaceTracker tracker;
  Guide guide;
  pc::Machine machine;
  std::vector<KeyEvent> typed;
  std::optional<uint64_t> arrivedAt;  // the frame at whose end the guide arrived
  pc::ShownScreen lastScreen;
  std::vector<KeyEvent> person;
  std::vector<Place> places;  // of each frame
  uint64_t frameLimit = 1500;
  pump::Pump* pump = nullptr;

  void frameEnded(const pc::FrameRecord& record) override {
    lastScreen = record.screen;
    places.push_back(tracker.see(record, atRest(machine)));
    Guide::Step step = guide.step(record.number + 1, places.back());
    for (const KeyEvent& event : step.keys) {
      typed.push_back(event);
      pump->type(event.key, event.press);
    }
    if (!step.arrived) return;
    arrivedAt = record.number;
    throw pc::HostStop{};
  }

  void run() {
    pump::Pump running(*this, {.script = {person, person.empty() ? 0 : person.back().frame}, .frameLimit = frameLimit});
    pump = &running;
    running.attach(&machine);
    running.run([](pc::Machine& m) { return runProgram(m, {}); });
    running.attach(nullptr);
  }
};

// The cells and colours a frame showed.
void expectSameScreen(const pc::ShownScreen& shown, const pc::ShownScreen& wanted) {
  for (size_t row = 0; row < shown.rows.size(); ++row) {
    EXPECT_EQ(shown.rows[row].cells, wanted.rows[row].cells) << "row " << row;
    EXPECT_EQ(shown.rows[row].colours, wanted.rows[row].colours) << "row " << row;
  }
}

// Each place reached with the fewest keys a person could type, each typed
// at the first frame the viewer rests after the key before, and the screen
// there the one a person's slower keys lead to.
TEST(Guide, ReachesEveryEntryAndEveryDocumentTheShortestWay) {
  for (PlaceKind kind : {PlaceKind::Menu, PlaceKind::Document}) {
    int last = kind == PlaceKind::Menu ? ENTRY_COUNT : DOCUMENT_COUNT;
    for (int number = 1; number <= last; ++number) {
      SCOPED_TRACE(describe({kind, number}));
      GuidedRun guided;
      guided.guide.goTo({kind, number});
      guided.run();
      ASSERT_TRUE(guided.arrivedAt);

      std::vector<KeyEvent> slowly;
      uint64_t at = 150;
      for (int down = 1; down < number; ++down, at += 40) slowly = slowly + tap(pc::Key::Down, at);
      if (kind == PlaceKind::Document) slowly = slowly + tap(pc::Key::Enter, at);
      // Taps, as the recorder's: each key let go two frames after it went down.
      ASSERT_EQ(guided.typed.size(), slowly.size());
      for (size_t i = 0; i < slowly.size(); i += 2) {
        EXPECT_EQ(guided.typed[i].key, slowly[i].key);
        EXPECT_EQ(guided.typed[i + 1], (KeyEvent{guided.typed[i].frame + 2, slowly[i].key, false}));
      }

      GuidedRun person;
      person.person = slowly;
      person.frameLimit = at + 100;
      person.run();
      expectSameScreen(guided.lastScreen, person.lastScreen);
    }
  }
}

TEST(Guide, TypesEachKeyOnceTheViewerRestsAgain) {
  GuidedRun guided;
  guided.guide.goTo({PlaceKind::Menu, 3});
  guided.run();
  ASSERT_TRUE(guided.arrivedAt);
  std::vector<uint64_t> presses;
  for (const KeyEvent& event : guided.typed)
    if (event.press) presses.push_back(event.frame);
  ASSERT_EQ(presses.size(), 2u);
  // The first key goes in at the start of the frame after the menu first
  // rests; the next once the glide (16 frames) has ended and the highlight
  // shows.
  uint64_t firstRest = 0;
  while (!guided.places.at(firstRest).atRest) ++firstRest;
  EXPECT_EQ(presses[0], firstRest + 1);
  EXPECT_GT(presses[1], presses[0] + 16);
  EXPECT_LT(presses[1], presses[0] + 24);
}

TEST(Guide, TapsOneAfterAnotherAndATapEndsTheWay) {
  Guide guide;
  guide.goTo({PlaceKind::Document, 4});
  guide.tap(pc::Key::Down);
  guide.tap(pc::Key::Up);
  EXPECT_FALSE(guide.destination());
  const Place gliding{PlaceKind::Menu, 0, false};
  std::vector<KeyEvent> typed;
  for (uint64_t frame = 10; frame < 20; ++frame)
    for (const KeyEvent& event : guide.step(frame, gliding).keys) typed.push_back(event);
  const std::vector<KeyEvent> wanted = {
      {10, pc::Key::Down, true}, {12, pc::Key::Down, false}, {12, pc::Key::Up, true}, {14, pc::Key::Up, false}};
  EXPECT_EQ(typed, wanted);
}

}  // namespace
}  // namespace web
