// The terminal host: one thread. The frame pump (host/pump/) calls the host
// at each frame boundary: it makes what changed into terminal output, sleeps
// until the wall clock reaches that boundary, sends it, and hands the pump
// the terminal's keys; while the program waits on input, the pump lets it
// sleep until the terminal sends something or the blink changes. Ctrl+C and
// the signals that end a process stop the program at the next boundary by
// throwing pc::HostStop through it. Ctrl+Z stops the whole process, the
// stand-in PC with it; continued, the host redraws everything and the
// schedule goes on from then, as after any stall, so no frames are made up
// for the time stopped.
#include "host/terminal/terminal_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "flow/program.h"
#include "host/pump/pump.h"
#include "host/terminal/cell_painter.h"
#include "host/terminal/clipboard.h"
#include "host/terminal/input.h"
#include "host/terminal/key_feed.h"
#include "host/terminal/pixel_painter.h"
#include "host/terminal/probe.h"
#include "host/terminal/screen_cells.h"
#include "host/terminal/tty.h"
#include "machine/hardware.h"
#include "machine/vga/screen_text.h"

namespace terminal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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
constexpr auto NOTE_TIME = 4s;  // a note of the host's own stays this long

// The keys reach the machine through the pump.
class PumpKeyboard final : public Keyboard {
 public:
  explicit PumpKeyboard(pump::Pump& pump) : pump_(pump) {}
  void press(pc::Key key, Time when) override { pump_.press(key, when); }
  void release(pc::Key key, Time when) override { pump_.release(key, when); }

 private:
  pump::Pump& pump_;
};

// Real time by the wall clock (a terminal shows no refreshes to lock to),
// resting while nothing but input can change the screen.
pump::Pump::Options pumpOptions() {
  pump::Pump::Options options;
  options.pace = pump::Pace::RealTime;
  options.rests = true;
  return options;
}

enum class Stop { None, Interrupt, Signal, TerminalLost };

class Session final : public pump::Host {
 public:
  Session(Tty& tty, InputDecoder& decoder, const Capabilities& capabilities, pc::Machine& machine)
      : tty_(tty), decoder_(decoder), capabilities_(capabilities), machine_(machine), pump_(*this, pumpOptions()),
        keyboard_(pump_), keys_(keyboard_), cells_(capabilities.synchronizedUpdates.value_or(true)) {
    if (auto protocol = pixelProtocol(capabilities)) {
      pixels_.emplace(*protocol, capabilities.synchronizedUpdates.value_or(true));
      protocol_ = protocol;
    }
    const char* term = std::getenv("TERM");
    clipboard_ = clipboardRoute(capabilities, term ? term : "");
    pump_.attach(&machine);
    pump_.keepExactTime();
    arrange();
  }
  ~Session() override { pump_.attach(nullptr); }

  void takeEarlyEvents(const std::vector<InputEvent>& events) { pending_ = events; }

  std::optional<int> run(const std::vector<std::string>& arguments) {
    return pump_.run([&](pc::Machine& machine) { return runProgram(machine, arguments); }, arguments);
  }

  // Every boundary, those run at once after a rest too: a terminal that was
  // resized, or taken again after a stop, is drawn anew.
  void frameEnded(const pc::FrameRecord& record) override {
    boundary_ = record.number + 1;
    bool continued = Tty::takeContinued();
    if (continued) keys_.releaseAll(Clock::now());
    if (Tty::takeResize() || continued) arrange();
  }

  void take(const pc::FrameRecord& record) override {
    drawing_ = record.number;
    auto started = Clock::now();
    heldBack_ = false;
    output_ = takeNoteAwayWhenDue(started);
    output_ += draw(record);
    if (note_ && (!output_.empty() || !note_->drawn)) {
      output_ += noteLine(note_->text, size_.rows - 1, size_.columns);
      note_->drawn = true;
    }
    making_ = Clock::now() - started;
    if (output_.empty() && !heldBack_) shownFrame_ = drawing_;
  }

  void present() override {
    if (output_.empty()) return;
    send(output_, making_);
    output_.clear();
    if (!heldBack_) shownFrame_ = drawing_;
  }

  // The host takes what the terminal sends as it comes, each key at the
  // time it came, until `until`; resting, it returns at the first (and wakes
  // to take a note away). A signal that ends it ends the wait at once.
  void wait(pump::Time until, bool restless) override {
    if (restless && note_) until = std::min(until, note_->until);
    for (;;) {
      auto now = Clock::now();
      auto left = std::chrono::floor<std::chrono::milliseconds>(until - now);
      bool came = left.count() > 0 && tty_.waitForInput(left);
      if (Tty::stopSignal()) stop(Stop::Signal);
      if (!came) break;
      takeInput(Clock::now());
      if (restless) return;
    }
    if (!restless) {
      std::this_thread::sleep_until(until);
      takeInput(Clock::now());
    }
  }

  std::optional<uint64_t> shownInFull() const override {
    return output_.empty() && !heldBack_ && (!note_ || note_->drawn) ? shownFrame_ : std::nullopt;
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
    pump_.setPictures(pixelsArranged_ ? pump::Pictures::Always : pump::Pictures::None);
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

  void takeInput(Time now) {
    std::vector<InputEvent> events;
    events.swap(pending_);
    std::string bytes = tty_.read();
    if (!bytes.empty()) decoder_.feed(bytes, events);
    for (const InputEvent& event : events) {
      switch (event.kind) {
        case InputEvent::Kind::Interrupt: stop(Stop::Interrupt);
        case InputEvent::Kind::Suspend:
          keys_.releaseAll(now);
          Tty::suspend();
          break;
        case InputEvent::Kind::FocusOut: keys_.releaseAll(now); break;
        case InputEvent::Kind::CopyText: copyText(); break;
        case InputEvent::Kind::Key: keys_.take(event, now); break;
        case InputEvent::Kind::CellPixels:
          takeReply(event, capabilities_);
          arrange();
          break;
        default: break;
      }
    }
    keys_.tick(now);
  }

  // Ctrl+T: what the display decodes (a document whole, else the screen
  // shown) to the clipboard where the terminal takes it, and a note, put up
  // with the next frame, that says what became of it.
  void copyText() {
    std::string text = pc::windowText(machine_.lastFrame(), machine_.displayMemory());
    bool document = std::count(text.begin(), text.end(), '\n') > long(hw::SCREEN_ROWS);
    if (clipboard_.access != ClipboardAccess::Refused && !tty_.write(clipboardSequence(text)))
      stop(Tty::stopSignal() ? Stop::Signal : Stop::TerminalLost);
    note_ = Note{copyNote(clipboard_, document ? "Document" : "Screen"), Clock::now() + NOTE_TIME, false};
  }

  // The note's row shows what is under it again: the screen's cells, or the
  // picture the row's text lay over.
  std::string takeNoteAwayWhenDue(Clock::time_point now) {
    if (!note_ || now < note_->until) return {};
    note_.reset();
    cells_.forgetRow(size_.rows - 1);
    return blankLine(size_.rows - 1);
  }

  Tty& tty_;
  InputDecoder& decoder_;
  Capabilities capabilities_;
  pc::Machine& machine_;
  pump::Pump pump_;
  PumpKeyboard keyboard_;
  KeyFeed keys_;
  CellPainter cells_;
  std::optional<PixelPainter> pixels_;
  std::optional<PixelProtocol> protocol_;
  TerminalSize size_;
  bool tooSmall_ = false, noticeShown_ = false, pixelsArranged_ = false;
  Clock::time_point nextPictureAt_{};
  std::vector<InputEvent> pending_;
  Stop stop_ = Stop::None;
  uint64_t boundary_ = 0;
  uint64_t drawing_ = 0;                // the frame the output is made of
  std::string output_;                  // not sent yet
  Clock::duration making_{};            // the time it took to make
  bool heldBack_ = false;               // the last picture drawn is not sent yet
  std::optional<uint64_t> shownFrame_;  // the last frame the terminal shows in full
  ClipboardRoute clipboard_;
  struct Note {
    std::string text;
    Clock::time_point until;
    bool drawn;  // since it was last wiped out
  };
  std::optional<Note> note_;  // over the terminal's bottom row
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
  std::string errors;
  machine.setStandardOutput([](char) {});  // it shows on the screen, which is the terminal's
  machine.setStandardError([&errors](char c) { errors += c; });
  std::optional<int> status;
  Stop stopped = Stop::None;
  int stopStatus = 0;
  {
    Session session(*tty, decoder, capabilities, machine);
    session.takeEarlyEvents(early);
    status = session.run(arguments);
    stopped = session.stopped();
    stopStatus = session.stopStatus();
  }
  std::string last = status ? farewell(machine, tty->size().columns) : std::string();
  tty->restore();
  writeOut(last);
  if (stopped == Stop::TerminalLost) std::fputs("quorview: the terminal went away.\n", stderr);
  std::fputs(errors.c_str(), stderr);
  return status ? *status : stopStatus;
}
