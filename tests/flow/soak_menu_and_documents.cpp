// A long run: every document opened, scrolled into both ends and closed
// again many times, and the selection glided over the menu thousands of
// times. Whenever the menu is back at its first entry waiting for a key, the
// program must be exactly where the first fade in left it: the same DAC, the
// same window (selected entry, highlight and description included), the fade
// accumulators at 0; and the heap as large as after the first round.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "display/palette.h"
#include "flow/main_sequence.h"
#include "flow/program.h"
#include "machine/hardware.h"
#include "machine/machine.h"
#include "menu/menu.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif
#ifdef SOAK_UNDER_ASAN
// AddressSanitizer's allocator keeps the heap; its runtime answers this.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using pc::Key;

constexpr int ROUNDS = 20;
constexpr int MENU_PASSES_PER_ROUND = 10;  // down to the last entry and back up
constexpr int ENTRIES = MENU_LAST_ROW - MENU_FIRST_ROW + 1;
constexpr int DOCUMENTS = ENTRIES - 1;
constexpr uint64_t TAP_FRAMES = 2;
constexpr uint64_t DOCUMENT_SHOWN = 60;  // Enter's release wait and the two fades
constexpr uint64_t HOLD_FRAMES = 150;    // long enough to turn back at an end of every document
constexpr uint64_t COAST_FRAMES = 60;
constexpr uint64_t FRAME_LIMIT = 200'000;

size_t heapInUse() {
#ifdef SOAK_UNDER_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

struct Snapshot {
  std::array<pc::Rgb6, 256> dac;
  std::vector<uint8_t> window;
  int8_t row;
  bool accumulatorsZero;
};

bool accumulatorsZero() {
  auto zero = [](const int16_t (&values)[PALETTE_ENTRIES]) {
    return std::all_of(std::begin(values), std::end(values), [](int16_t v) { return v == 0; });
  };
  return zero(fadeAccumulators.red) && zero(fadeAccumulators.green) && zero(fadeAccumulators.blue);
}

// Plays the user: whenever the menu waits for a key with nothing else on the
// way, the next action's key events are scheduled from that frame on.
class SoakUser : public pc::FrameListener {
 public:
  struct Event {
    uint64_t after;  // frames after the action begins
    Key key;
    bool press;
  };
  using Action = std::vector<Event>;

  SoakUser(pc::Machine& machine, std::vector<Action> actions) : machine_(machine), actions_(std::move(actions)) {
    // Made in advance: the run itself must not add to the heap it measures.
    snapshots_.resize(ROUNDS + 1);
    for (Snapshot& s : snapshots_) s.window.resize(hw::TEXT_WINDOW_BYTES);
    heap_.reserve(ROUNDS + 1);
  }

  // Marks the point after which the menu is expected back at rest.
  static Action roundEnd() { return {}; }

  void frameFinished(const pc::FrameRecord& record) override {
    uint64_t frame = record.number + 1;
    if (frame >= FRAME_LIMIT) throw pc::HostStop{};
    for (; current_ && delivered_ < current_->size(); ++delivered_) {
      const Event& event = (*current_)[delivered_];
      if (began_ + event.after > frame) return;
      event.press ? machine_.pressKey(event.key) : machine_.releaseKey(event.key);
    }
    if (!machine_.waitingInKeyRead() || !machine_.keyboardIdle()) return;
    if (!restSeen_) {
      restSeen_ = true;
      takeSnapshot();
    }
    for (; next_ < actions_.size() && actions_[next_].empty(); ++next_) takeSnapshot();
    current_ = next_ < actions_.size() ? &actions_[next_++] : nullptr;
    began_ = frame;
    delivered_ = 0;
  }

  std::vector<Snapshot> snapshots() const { return {snapshots_.begin(), snapshots_.begin() + taken_}; }
  const std::vector<size_t>& heap() const { return heap_; }
  bool finished() const { return next_ == actions_.size() && (!current_ || delivered_ == current_->size()); }

 private:
  void takeSnapshot() {
    heap_.push_back(heapInUse());
    if (taken_ == snapshots_.size()) return;
    Snapshot& s = snapshots_[taken_++];
    for (unsigned entry = 0; entry < s.dac.size(); ++entry) s.dac[entry] = machine_.dacEntry(uint8_t(entry));
    std::copy_n(machine_.displayMemory(), hw::TEXT_WINDOW_BYTES, s.window.begin());
    s.row = menuRow;
    s.accumulatorsZero = accumulatorsZero();
  }

  pc::Machine& machine_;
  const std::vector<Action> actions_;  // in order; events of an action by frame
  size_t next_ = 0;
  const Action* current_ = nullptr;
  uint64_t began_ = 0;
  size_t delivered_ = 0;
  std::vector<Snapshot> snapshots_;
  size_t taken_ = 0;
  std::vector<size_t> heap_;
  bool restSeen_ = false;
};

SoakUser::Action tap(Key key) { return {{0, key, true}, {TAP_FRAMES, key, false}}; }

// Opens the selected document, holds Down into its end and Up back into its
// start, with a coast after each, and leaves with Esc or Enter.
SoakUser::Action readDocument(Key down, Key up, Key leave) {
  uint64_t t = DOCUMENT_SHOWN;
  SoakUser::Action action = {{0, Key::Enter, true}, {TAP_FRAMES, Key::Enter, false}};
  for (Key key : {down, up}) {
    action.push_back({t, key, true});
    action.push_back({t += HOLD_FRAMES, key, false});
    t += COAST_FRAMES;
  }
  action.push_back({t, leave, true});
  action.push_back({t + TAP_FRAMES, leave, false});
  return action;
}

std::vector<SoakUser::Action> longRun(int& glides, int& documents) {
  std::vector<SoakUser::Action> actions;
  for (int round = 0; round < ROUNDS; ++round) {
    bool keypad = round % 2;
    Key down = keypad ? Key::KpDown : Key::Down, up = keypad ? Key::KpUp : Key::Up;
    for (int d = 0; d < DOCUMENTS; ++d) {
      actions.push_back(readDocument(down, up, d % 2 ? Key::Enter : Key::Esc));
      actions.push_back(tap(down));
      ++documents;
      ++glides;
    }
    for (int d = 0; d < DOCUMENTS; ++d, ++glides) actions.push_back(tap(up));
    for (int pass = 0; pass < MENU_PASSES_PER_ROUND; ++pass) {
      for (int e = 1; e < ENTRIES; ++e, ++glides) actions.push_back(tap(pass % 2 ? Key::P : down));
      for (int e = 1; e < ENTRIES; ++e, ++glides) actions.push_back(tap(pass % 2 ? Key::H : up));
    }
    actions.push_back(SoakUser::roundEnd());
  }
  actions.push_back(tap(Key::Esc));
  return actions;
}

TEST(Soak, ThousandsOfGlidesAndEveryDocumentManyTimesLeaveTheMenuAsItWas) {
  int glides = 0, documents = 0;
  pc::Machine machine;
  SoakUser user(machine, longRun(glides, documents));
  ASSERT_GE(glides, 2000);
  ASSERT_EQ(documents, ROUNDS * DOCUMENTS);

  machine.boot("QUORVIEW");
  machine.setStandardOutput([](char) {});
  machine.setPicturesWanted(false);
  machine.setFrameListener(&user);
  int status = -1;
  try {
    status = runProgram(machine, {});
  } catch (const pc::HostStop&) {
  }
  machine.setFrameListener(nullptr);

  ASSERT_TRUE(user.finished()) << "the run stopped at frame " << machine.frameNumber();
  EXPECT_EQ(status, 0);
  const std::vector<Snapshot> rest = user.snapshots();
  ASSERT_EQ(rest.size(), size_t(ROUNDS + 1));
  const Snapshot& first = rest.front();
  EXPECT_EQ(first.row, MENU_FIRST_ROW);
  for (size_t round = 0; round < rest.size(); ++round) {
    SCOPED_TRACE(testing::Message() << "after round " << round);
    EXPECT_TRUE(rest[round].accumulatorsZero);
    EXPECT_EQ(rest[round].row, first.row);
    EXPECT_TRUE(rest[round].dac == first.dac);
    EXPECT_TRUE(rest[round].window == first.window);
  }
  const std::vector<size_t>& heap = user.heap();
  for (size_t round = 2; round < heap.size(); ++round)
    EXPECT_EQ(heap[round], heap[1]) << "the heap changed by round " << round;
}

}  // namespace
