// The terminal host: one thread. The host is the machine's frame listener: at
// each frame boundary it makes what changed into terminal output, sleeps until
// the wall clock reaches that boundary, sends it, and takes the terminal's
// keys into the stand-in keyboard; while the program waits on input, it
// sleeps until the terminal sends something or the blink changes. Ctrl+C
// and the signals that end a process stop the program at the next boundary
// by throwing pc::HostStop through it. Ctrl+Z stops the whole process, the
// stand-in PC with it; continued, the host redraws everything and the
// schedule goes on from then, as after any stall, so no frames are made up
// for the time stopped.
#include "host/terminal/terminal_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "flow/program.h"
#include "host/pacing/pacer.h"
#include "host/terminal/cell_painter.h"
#include "host/terminal/input.h"
#include "host/terminal/key_feed.h"
#include "host/terminal/pixel_painter.h"
#include "host/terminal/probe.h"
#include "host/terminal/screen_cells.h"
#include "host/terminal/tty.h"
#include "machine/hardware.h"

namespace terminal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* BOOT_COMMAND = "QUORVIEW";
constexpr auto PROBE_LIMIT = 1000ms;
// Disambiguated keys, press, repeat and release events, and every key as an
// escape code (Enter, Tab and Backspace report releases only then).
constexpr std::string_view KEYBOARD_PROTOCOL_ON = "\x1b[>11u";
constexpr std::string_view KEYBOARD_PROTOCOL_OFF = "\x1b[<u";
constexpr std::string_view FOCUS_REPORTS_ON = "\x1b[?1004h";
constexpr std::string_view FOCUS_REPORTS_OFF = "\x1b[?1004l";
// Pictures are sent at most this often, and no more often than the terminal
// takes them in, so a fade does not fall behind the program.
constexpr auto SHORTEST_PICTURE_INTERVAL = 1s / 30;
constexpr int INTERRUPTED_STATUS = 128 + 2;  // as a shell reports Ctrl+C
constexpr int TERMINAL_LOST_STATUS = 1;

constexpr uint64_t IDLE_WAKE_FRAMES = 70;  // an idle host still looks in once a second

class MachineKeyboard final : public Keyboard {
 public:
  explicit MachineKeyboard(pc::Machine& machine) : machine_(machine) {}
  void press(pc::Key key) override { machine_.pressKey(key); }
  void release(pc::Key key) override { machine_.releaseKey(key); }

 private:
  pc::Machine& machine_;
};

enum class Stop { None, Interrupt, Signal, TerminalLost };

class Session final : public pc::FrameListener {
 public:
  Session(Tty& tty, InputDecoder& decoder, const Capabilities& capabilities, pc::Machine& machine)
      : tty_(tty), decoder_(decoder), capabilities_(capabilities), machine_(machine), keyboard_(machine),
        keys_(keyboard_), cells_(capabilities.synchronizedUpdates.value_or(true)),
        schedule_(Clock::now(), machine.frameNumber()) {
    if (auto protocol = pixelProtocol(capabilities)) {
      pixels_.emplace(*protocol, capabilities.synchronizedUpdates.value_or(true));
      protocol_ = protocol;
    }
    arrange();
  }

  void takeEarlyEvents(const std::vector<InputEvent>& events) { pending_ = events; }

  // While nothing but input can change the screen, the frames pass unseen
  // while the host sleeps, and those the wall clock has passed when it wakes
  // are run at once; the last of them is drawn and gets the input.
  void frameFinished(const pc::FrameRecord& record) override {
    uint64_t boundary = record.number + 1;
    bool continued = Tty::takeContinued();
    if (continued) keys_.releaseAll();
    if (Tty::takeResize() || continued) arrange();
    if (boundary < catchUpTo_) return;
    if (screenSettled(record.number)) {
      catchUpTo_ = sleepWhileIdle(record.number);
      if (boundary < catchUpTo_) return;
    }
    auto started = Clock::now();
    heldBack_ = false;
    std::string output = draw(record);
    auto drawn = Clock::now();
    auto due = schedule_.due(boundary, drawn);
    if (due > drawn) std::this_thread::sleep_until(due);
    if (!output.empty()) send(output, drawn - started);
    if (!heldBack_) {
      shownFrame_ = record.number;
      shownUntil_ = record.screen.nextChange;
    }
    takeInput(boundary);
    if (Tty::stopSignal()) stop(Stop::Signal);
    noteIdle();
  }

  int stopStatus() const {
    switch (stop_) {
      case Stop::Interrupt: return INTERRUPTED_STATUS;
      case Stop::Signal: return 128 + Tty::stopSignal();
      default: return TERMINAL_LOST_STATUS;
    }
  }
  Stop stopped() const { return stop_; }

 private:
  // A picture that took long to make and send waits as long before the next.
  void send(const std::string& output, Clock::duration making) {
    auto sending = Clock::now();
    if (!tty_.write(output)) stop(Tty::stopSignal() ? Stop::Signal : Stop::TerminalLost);
    auto sent = Clock::now();
    if (pixelsArranged_)
      nextPictureAt_ = sent + std::max<Clock::duration>(SHORTEST_PICTURE_INTERVAL, making + (sent - sending));
  }

  // The program waits on input with the keyboard silent: from the frame now
  // beginning on, the screen changes only by the blink.
  void noteIdle() {
    bool idle = machine_.waitingOnInput() && machine_.keyboardIdle();
    if (idle && !idle_) idleFrom_ = machine_.frameNumber();
    idle_ = idle;
  }

  // The terminal shows a frame that began idle, and the machine's account of
  // that frame says frame `next` shows the same.
  bool screenSettled(uint64_t next) const {
    return idle_ && shownFrame_ && *shownFrame_ >= idleFrom_ && next < shownUntil_;
  }

  // Sleeps until the terminal sends something (a key, a signal, a resize) or
  // the frame that can look different (a blink that shows) is due; returns
  // the boundary reached, that frame's at the latest: woken later (the
  // process was stopped), the schedule starts again from there.
  uint64_t sleepWhileIdle(uint64_t next) {
    uint64_t changes = std::min(shownUntil_, next + IDLE_WAKE_FRAMES);
    auto now = Clock::now();
    auto until = schedule_.due(changes + 1, now);
    if (until > now) tty_.waitForInput(std::chrono::ceil<std::chrono::milliseconds>(until - now));
    return std::min(schedule_.reachedBy(Clock::now()), changes + 1);
  }

  [[noreturn]] void stop(Stop why) {
    stop_ = why;
    throw pc::HostStop{};
  }

  // Where the screen goes in the terminal, at the start and after each resize;
  // it is drawn anew before the host sleeps again.
  void arrange() {
    shownFrame_.reset();
    size_ = tty_.size();
    tooSmall_ = size_.columns < CellGrid::COLUMNS || size_.rows < CellGrid::ROWS;
    noticeShown_ = false;
    cells_.place((size_.rows - std::min(size_.rows, CellGrid::ROWS)) / 2,
                 (size_.columns - std::min(size_.columns, CellGrid::COLUMNS)) / 2);
    pixelsArranged_ = false;
    if (pixels_) {
      unsigned width = 0, height = 0;
      cellPixels(capabilities_, size_, &width, &height);
      // A sixel image reaching the last row would scroll the screen.
      unsigned rows = *protocol_ == PixelProtocol::Sixel && size_.rows > 0 ? size_.rows - 1 : size_.rows;
      if (auto area = fitPicture(size_.columns, rows, width, height)) {
        pixels_->place(*area, width, height);
        pixelsArranged_ = true;
      }
    }
    machine_.setPicturesWanted(pixelsArranged_);
  }

  std::string draw(const pc::FrameRecord& record) {
    if (tooSmall_) {
      if (noticeShown_) return {};
      noticeShown_ = true;
      return cells_.notice(
          {"QuorView needs a terminal of at least " + std::to_string(CellGrid::COLUMNS) + " by " +
               std::to_string(CellGrid::ROWS) + " characters; this one has " + std::to_string(size_.columns) +
               " by " + std::to_string(size_.rows) + ".",
           "Make it larger and the viewer goes on."},
          size_.rows, size_.columns);
    }
    if (pixelsArranged_) {
      const pc::Picture& picture = record.picture ? *record.picture : machine_.picture();
      if (!pixels_->differs(picture)) return {};
      heldBack_ = Clock::now() < nextPictureAt_;
      return heldBack_ ? std::string() : pixels_->paint(picture);
    }
    return cells_.paint(sampleScreen(record));
  }

  void takeInput(uint64_t boundary) {
    std::vector<InputEvent> events;
    events.swap(pending_);
    std::string bytes = tty_.read();
    if (!bytes.empty()) decoder_.feed(bytes, events);
    for (const InputEvent& event : events) {
      switch (event.kind) {
        case InputEvent::Kind::Interrupt: stop(Stop::Interrupt);
        case InputEvent::Kind::Suspend:
          keys_.releaseAll();
          Tty::suspend();
          break;
        case InputEvent::Kind::FocusOut: keys_.releaseAll(); break;
        case InputEvent::Kind::Key: keys_.take(event, boundary); break;
        case InputEvent::Kind::CellPixels:
          takeReply(event, capabilities_);
          arrange();
          break;
        default: break;
      }
    }
    keys_.tick(boundary);
  }

  Tty& tty_;
  InputDecoder& decoder_;
  Capabilities capabilities_;
  pc::Machine& machine_;
  MachineKeyboard keyboard_;
  KeyFeed keys_;
  CellPainter cells_;
  std::optional<PixelPainter> pixels_;
  std::optional<PixelProtocol> protocol_;
  pacing::Pacer schedule_;  // exact time: a terminal shows no refreshes to lock to
  TerminalSize size_;
  bool tooSmall_ = false, noticeShown_ = false, pixelsArranged_ = false;
  Clock::time_point nextPictureAt_{};
  std::vector<InputEvent> pending_;
  Stop stop_ = Stop::None;
  bool heldBack_ = false;               // the last picture drawn is not sent yet
  std::optional<uint64_t> shownFrame_;  // the last frame the terminal shows in full
  uint64_t shownUntil_ = 0;             // the first frame its account says can look different
  bool idle_ = false;
  uint64_t idleFrom_ = 0;   // the first frame that began idle
  uint64_t catchUpTo_ = 0;  // frames are run without drawing up to this boundary
};

// The screen the program left, from the top down to the row above the
// cursor, for the normal screen: the shell's prompt follows it, as DOS's did.
std::string farewell(pc::Machine& machine, unsigned width) {
  machine.runToFrameEnd();
  machine.runToFrameEnd();
  CellGrid grid = sampleScreen(machine.lastFrame());
  unsigned cursorRow = machine.biosDataByte(hw::BDA_CURSOR_POSITIONS + 1);
  return farewellText(grid, cursorRow, width);
}

void writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

}  // namespace terminal

std::string whyNoTerminal() { return terminal::whyNoTerminal(); }

int runInTerminal(const std::vector<std::string>& arguments) {
  using namespace terminal;
  std::string error;
  std::unique_ptr<Tty> tty = Tty::open(&error);
  if (!tty) {
    std::fprintf(stderr, "quorview: cannot show the viewer in this terminal: %s.\n", error.c_str());
    return 1;
  }
  InputDecoder decoder;
  std::vector<InputEvent> early;
  Capabilities capabilities = probeTerminal(*tty, decoder, early, PROBE_LIMIT);

  std::string setUp(FOCUS_REPORTS_ON), undo(FOCUS_REPORTS_OFF);
  if (capabilities.keyboardProtocol) {
    setUp += KEYBOARD_PROTOCOL_ON;
    undo += KEYBOARD_PROTOCOL_OFF;
    decoder.reportEventTypes(true);
  }
  if (auto protocol = pixelProtocol(capabilities)) undo += PixelPainter::removal(*protocol);
  tty->setModes(setUp, undo);

  pc::Machine machine;
  machine.boot(BOOT_COMMAND);
  std::string errors;
  machine.setStandardOutput([](char) {});  // it shows on the screen, which is the terminal's
  machine.setStandardError([&errors](char c) { errors += c; });
  Session session(*tty, decoder, capabilities, machine);
  session.takeEarlyEvents(early);
  machine.setFrameListener(&session);

  std::optional<int> status;
  try {
    status = runProgram(machine, arguments);
  } catch (const pc::HostStop&) {
  }
  machine.setFrameListener(nullptr);
  std::string last = status ? farewell(machine, tty->size().columns) : std::string();
  tty->restore();
  writeOut(last);
  if (session.stopped() == Stop::TerminalLost) std::fputs("quorview: the terminal went away.\n", stderr);
  std::fputs(errors.c_str(), stderr);
  return status ? *status : session.stopStatus();
}
