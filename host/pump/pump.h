// The frame pump: what happens at a frame boundary, the same for every host.
//
// The program owns the call stack. It polls ports in loops and calls the
// machine, and the machine calls the pump at every frame boundary from inside
// those calls: the host's loop runs there, within the program's own calls.
// At each boundary the pump hands the host the frame that ended, keeps time
// (as fast as it can go, or in real time), rests while nothing but input can
// change what is shown, feeds the keyboard (a script's keys at the start of
// their frames, a person's at the times they happened) and stops the run:
// at a frame limit, when the program is idle at the end of its script, or
// when the host throws pc::HostStop, which unwinds the program from wherever
// it stands.
//
// A host gives the pump a way to draw (take, present) and a way to get
// events (wait, which hands the pump the keys as they come), and nothing
// else.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/pacing/pacer.h"
#include "machine/keyboard/keys.h"
#include "machine/machine.h"

namespace pump {

using Time = pacing::Time;

// The program's name on the DOS command line, and the line it is started with.
inline constexpr std::string_view PROGRAM_NAME = "QUORVIEW";
std::string commandLine(const std::vector<std::string>& arguments);

// What runs on the machine: the program's start-up (runProgram), or in tests
// a stand-in for it. Returns the exit status.
using Program = std::function<int(pc::Machine&)>;

// A key script's events and the frame it reaches after its last command.
struct Script {
  std::vector<pc::KeyEvent> events;  // frames non-decreasing
  uint64_t length = 0;
};

// How the frames are timed.
enum class Pace {
  Headless,  // as fast as the host can go: a script's keys only
  RealTime,  // at the pacer's times: the pump waits for the wall clock, or presents at every refresh
  ByHost,    // the host's present returns when the next frame is due (the web page's animation frames)
};

// Whether the machine draws pictures.
enum class Pictures {
  None,
  Always,
  WhileTheyChange,  // only while what is shown can change (the rest of the time the last one stands)
};

// How a run stopped, when the program did not end by itself.
enum class Stop { Host, Frames, Idle };

// What a host does for the pump. Every call is made at a frame boundary,
// inside the program's calls; any of them may throw pc::HostStop.
class Host {
 public:
  virtual ~Host() = default;
  // Every frame, first thing: frame `record.number` has ended (its picture
  // with it when pictures are wanted).
  virtual void frameEnded(const pc::FrameRecord& record) { (void)record; }

  // ---- real time ----
  // The last frame that ended, at a boundary the host is to show (not those
  // run at once to catch up after a rest).
  virtual void take(const pc::FrameRecord& record) { (void)record; }
  // Puts up what was taken in; where presents wait for the display's
  // refresh, returns once it has come.
  virtual void present() {}
  // Every boundary, after the present (at once while catching up).
  virtual void boundaryReached(uint64_t boundary) { (void)boundary; }
  // Waits until `until`, handing the pump the host's keys as they come.
  // `restless`: returns as soon as anything comes (at once when something
  // is waiting already).
  virtual void wait(Time until, bool restless) {
    (void)until;
    (void)restless;
  }
  virtual Time now() const { return pacing::Clock::now(); }
  // The last frame whose picture the host shows in full, nullopt while it
  // has something left to put up.
  virtual std::optional<uint64_t> shownInFull() const { return std::nullopt; }
  // The pacer went over to exact timing (false) or locked to the display
  // again (true): presents stop or start waiting for the display.
  virtual void lockedToDisplay(bool locked) { (void)locked; }
};

class Pump final : public pc::FrameListener {
 public:
  struct Options {
    Pace pace = Pace::Headless;
    Pictures pictures = Pictures::None;
    Script script;
    uint64_t frameLimit = 0;     // 0: none
    bool endWhenIdle = false;    // stop once the script is done and the program waits on input, at rest
    bool rests = false;          // real time: sleep while nothing but input can change the screen
  };

  Pump(Host& host, Options options);
  ~Pump() override;
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;

  // Drives `machine` from now on (its frame boundaries call the pump); the
  // keys held are let go, the pacer goes on as it was. The machine must
  // outlive the pump, or be let go by attaching none.
  void attach(pc::Machine* machine);
  pc::Machine* machine() const { return machine_; }

  // Boots the attached machine with the program's command line, runs
  // `program` to its end and returns its exit status; nullopt when the run
  // was stopped (stopped() says why). The keys of frame 0 go in first.
  std::optional<int> run(const Program& program, const std::vector<std::string>& arguments = {});
  // After the program's end: no key reaches the machine any more, and the
  // machine counts as idle.
  void programEnded();
  // Lets the machine run on to the end of the next whole frame, as the
  // recorder does to show the screen the program left; false when a stop
  // rule stopped it first.
  bool runToEndOfNextFrame();
  std::optional<Stop> stopped() const { return stopped_; }
  uint64_t framesRecorded() const { return framesEnded_; }

  // ---- real time ----
  const pacing::Pacer& pacer() const { return pacer_; }
  // The schedule starts again from `now`, in exact time or locked to a
  // display whose rate the system gives as `nominalHz` (0: unknown).
  void keepExactTime();
  void lockToDisplay(double nominalHz);
  // The web page's animation frame at `when`: how many frames to run in it.
  uint64_t refreshed(Time when);
  void setPictures(Pictures pictures);

  // A key the host's person pressed or released at `when` (the host's
  // clock, now()): it reaches the machine in the frame that stands for that
  // moment, as far into it as the moment lies. A press of a key already
  // down, or a release of one that is not, changes nothing.
  void press(pc::Key key, Time when);
  void release(pc::Key key, Time when);
  void releaseAll(Time when);
  bool held(pc::Key key) const { return held_[unsigned(key)]; }
  // A key the host types itself, as a script's keys are typed (the page's
  // keys for a person's touches): pressed or released at the start of the
  // next frame the host shows.
  void type(pc::Key key, bool press);

  void frameFinished(const pc::FrameRecord& record) override;

 private:
  struct HostKey {
    pc::Key key;
    bool press;
    Time when;
  };
  struct TypedKey {
    pc::Key key;
    bool press;
  };

  bool showInTime(const pc::FrameRecord& record, std::optional<Time>& spanEnd);
  Time keepTime();
  bool rest();
  pacing::Clock::duration frameLength() const;
  void deliverScriptKeys();
  void deliverHostKeys(std::optional<Time> spanEnd);
  uint64_t clockOf(Time when, Time spanEnd) const;
  void give(pc::Key key, bool press, uint64_t at = 0);  // at dot clock `at`, or now once it has passed
  void noteIdle();
  bool pictureSettled() const;
  bool idleToTheEnd() const;
  bool scriptDone() const;
  [[noreturn]] void stop(Stop why);

  Host& host_;
  Options options_;
  pc::Machine* machine_ = nullptr;
  pacing::Pacer pacer_{pacing::Clock::now(), 0};

  uint64_t boundary_ = 0;     // the frame now beginning
  uint64_t beat_ = 0;         // boundaries passed since the pump began, for the pacer
  uint64_t framesEnded_ = 0;  // frames 0..framesEnded_-1 have ended
  uint64_t nextChange_ = 0;   // the first frame the last one's account says can look different
  uint64_t catchUpTo_ = 0;    // beats run at once, without showing them, up to this one
  size_t nextScriptEvent_ = 0;
  bool ended_ = false;
  bool idle_ = false;
  bool wokenByKey_ = false;  // a person's key ended the rest: its frame is the one whose time it came in
  uint64_t idleFrom_ = 0;  // the first frame that began idle
  std::optional<uint64_t> drawnFrame_;  // the last frame whose picture was drawn
  std::optional<Stop> stopped_;

  std::vector<HostKey> hostKeys_;  // in the order they came
  std::vector<TypedKey> typed_;     // the host's own, in the order they came
  std::bitset<pc::KEY_COUNT> held_;
};

}  // namespace pump
