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

class Listener : public pc::FrameListener {
 public:
  Listener(const RunOptions& options, ProgramRun& run) : options_(options), run_(run) {}

  void deliver(uint64_t frame) {
    while (next_ < options_.keys.size() && options_.keys[next_].frame <= frame) {
      const KeyEvent& event = options_.keys[next_++];
      held_ += event.press ? 1 : -1;
      lastEventFrame_ = frame;
      if (event.press)
        run_.machine->pressKey(event.key);
      else
        run_.machine->releaseKey(event.key);
    }
  }

  void programEnded() { ended_ = true; }

  void frameFinished(const pc::FrameRecord& record) override {
    pc::FrameRecord kept = record;
    kept.picture = nullptr;
    run_.frames.push_back(std::move(kept));
    if (options_.onFrame) options_.onFrame(run_.frames.back(), *run_.machine);
    uint64_t frames = record.number + 1;
    if (frames >= options_.frameLimit) {
      run_.end = ProgramRun::End::Frames;
      throw pc::HostStop{};
    }
    if (ended_) return;
    deliver(frames);
    bool scriptDone = next_ == options_.keys.size() && held_ <= 0;
    if (scriptDone && frames >= lastEventFrame_ + 2 && run_.machine->keyboardIdle() &&
        run_.machine->waitingForKey()) {
      run_.end = ProgramRun::End::Idle;
      throw pc::HostStop{};
    }
  }

 private:
  const RunOptions& options_;
  ProgramRun& run_;
  size_t next_ = 0;
  int held_ = 0;
  uint64_t lastEventFrame_ = 0;
  bool ended_ = false;
};

inline std::string commandLine(const std::vector<std::string>& arguments) {
  std::string line = "QUORVIEW";
  for (const std::string& argument : arguments) line += " " + argument;
  return line;
}

}  // namespace detail

// Runs `procedure` on a freshly booted machine; the keys of frame 0 are pressed
// before it starts. After it ends, the machine runs on to the end of the next
// whole frame, so the last record shows the screen it left.
inline ProgramRun runOnMachine(const RunOptions& options, const Procedure& procedure) {
  ProgramRun run;
  run.machine = std::make_unique<pc::Machine>(options.profile);
  pc::Machine& machine = *run.machine;
  detail::Listener listener(options, run);
  machine.boot(detail::commandLine(options.arguments));
  machine.setStandardOutput([&run](char c) { run.output += c; });
  machine.setStandardError([&run](char c) { run.errorOutput += c; });
  machine.setPicturesWanted(false);
  machine.setFrameListener(&listener);
  listener.deliver(0);
  try {
    run.status = procedure(machine);
    run.end = ProgramRun::End::Exit;
    listener.programEnded();
    machine.runToFrameEnd();
    machine.runToFrameEnd();
  } catch (const pc::HostStop&) {
  }
  machine.setFrameListener(nullptr);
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
