// Runs the program (or any procedure of it) on a fresh headless stand-in PC
// with key events at given frames, and keeps every frame record, what went to
// standard output and error, and the machine for a look afterwards.
//
//   ProgramRun run = runProgramWith({.keys = tap(pc::Key::Esc, 100)});
//   EXPECT_EQ(run.status, 0);
//   EXPECT_EQ(run.frames[40].dac[7], (pc::Rgb6{21, 21, 21}));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/binding.h"
#include "flow/program.h"
#include "host/pump/pump.h"
#include "machine/machine.h"

namespace pc {

// One list of key events after another. Beside the type, so that a test finds
// it wherever it joins such lists.
inline std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace pc

namespace test_support {

// The key events of a run: the recorder's key scripts hold the same.
using KeyEvent = pc::KeyEvent;

// A key pressed at the start of `frame` and released two frames later.
inline std::vector<KeyEvent> tap(pc::Key key, uint64_t frame) {
  return {{frame, key, true}, {frame + 2, key, false}};
}

// A key pressed at the start of frame `from` and released at the start of `to`.
inline std::vector<KeyEvent> hold(pc::Key key, uint64_t from, uint64_t to) {
  return {{from, key, true}, {to, key, false}};
}

// Down twice in the menu and Enter: the third document, the longest, opens,
// its view running well before frame 250.
inline std::vector<KeyEvent> openTheThirdDocument() {
  return tap(pc::Key::Down, 100) + tap(pc::Key::Down, 140) + tap(pc::Key::Enter, 180);
}

struct RunOptions {
  std::vector<KeyEvent> keys;  // frames non-decreasing
  pc::MachineProfile profile{};
  std::vector<std::string> arguments{};  // the command line after the program's name
  uint64_t frameLimit = 20'000;        // the run is stopped after this many frames
  // Called after each frame record has been kept; may look at the machine.
  std::function<void(const pc::FrameRecord&, pc::Machine&)> onFrame{};
};

struct ProgramRun {
  enum class End { Exit, Frames, Idle };
  End end = End::Frames;
  std::optional<int> status;  // the exit status, when the program ended
  std::vector<pc::FrameRecord> frames;  // frame 0 on, without pictures
  std::string output;                   // standard output, byte for byte
  std::string errorOutput;              // standard error
  std::unique_ptr<pc::Machine> machine; // as the run left it
};

// What runs on the machine: by default the whole program.
using Procedure = std::function<int(pc::Machine&)>;

namespace detail {

// Keeps every frame record, as the run's host.
class Keeper final : public pump::Host {
 public:
  Keeper(const RunOptions& options, ProgramRun& run) : options_(options), run_(run) {}

  void frameEnded(const pc::FrameRecord& record) override {
    pc::FrameRecord kept = record;
    kept.picture = nullptr;
    run_.frames.push_back(std::move(kept));
    if (options_.onFrame) options_.onFrame(run_.frames.back(), *run_.machine);
  }

 private:
  const RunOptions& options_;
  ProgramRun& run_;
};

// The keys as a script that is done two frames after its last event.
inline pump::Script scriptOf(const std::vector<KeyEvent>& keys) {
  return {keys, (keys.empty() ? 0 : keys.back().frame) + 2};
}

}  // namespace detail

// Runs `procedure` on a freshly booted machine; the keys of frame 0 are pressed
// before it starts. After it ends, the machine runs on to the end of the next
// whole frame, so the last record shows the screen it left.
inline ProgramRun runOnMachine(const RunOptions& options, const Procedure& procedure) {
  ProgramRun run;
  run.machine = std::make_unique<pc::Machine>(options.profile);
  pc::Machine& machine = *run.machine;
  detail::Keeper keeper(options, run);
  pump::Pump pump(keeper, {.script = detail::scriptOf(options.keys), .frameLimit = options.frameLimit, .endWhenIdle = true});
  pump.attach(&machine);
  machine.setStandardOutput([&run](char c) { run.output += c; });
  machine.setStandardError([&run](char c) { run.errorOutput += c; });
  run.status = pump.run(procedure, options.arguments);
  if (run.status) {
    run.end = ProgramRun::End::Exit;
    pump.programEnded();
    pump.runToEndOfNextFrame();
  } else {
    run.end = pump.stopped() == pump::Stop::Idle ? ProgramRun::End::Idle : ProgramRun::End::Frames;
  }
  pump.attach(nullptr);
  machine.setStandardOutput({});
  machine.setStandardError({});
  return run;
}

inline ProgramRun runProgramWith(const RunOptions& options) {
  return runOnMachine(options, [&options](pc::Machine& machine) { return runProgram(machine, options.arguments); });
}

// Runs `body` with the machine bound to the display access layer, as a unit
// test of the program's procedures does; returns 0.
inline ProgramRun runProcedure(const RunOptions& options, const std::function<void()>& body) {
  return runOnMachine(options, [&body](pc::Machine& machine) {
    attachMachine(&machine);
    try {
      body();
    } catch (...) {
      attachMachine(nullptr);
      throw;
    }
    attachMachine(nullptr);
    return 0;
  });
}

}  // namespace test_support
