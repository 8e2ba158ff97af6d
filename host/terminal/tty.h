// The terminal on standard input and output, taken over for the run and given
// back as it was on every way out: the normal end, Ctrl+C, every signal that
// ends a process by default (SIGTERM, SIGHUP, SIGUSR1, SIGPIPE, ...), a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT), and exit(); and for the
// time the process is stopped by job control.
//
// Taking over: raw input (no echo, no line editing, Ctrl+C and Ctrl+Z as
// bytes; reads return at once), the alternate screen, no cursor, no line wrap
// at the right margin. The ending signals are noted for the host to stop at
// its next frame boundary, and wake a wait for input; a second one gives the
// terminal back at once and ends the process. A crash gives the terminal
// back from the signal handler, then takes its usual course. SIGTSTP gives
// the terminal back, then stops the process; SIGCONT (after that stop or
// after SIGSTOP, which cannot be caught) takes it again as at the start, for
// the host to redraw.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace terminal {

struct TerminalSize {
  unsigned columns = 0, rows = 0;
  unsigned pixelWidth = 0, pixelHeight = 0;  // of the text area; 0 where the terminal does not say
};

class Tty {
 public:
  // Takes over the terminal; nullptr and the reason in *error when standard
  // input or output is not one.
  static std::unique_ptr<Tty> open(std::string* error);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Sends `setUp` (modes the host sets, at most 63 bytes), sent again each
  // time the terminal is taken again; `undo` is sent just before the terminal
  // leaves the alternate screen when it is given back. False when the
  // terminal is gone.
  bool setModes(std::string_view setUp, std::string_view undo);
  // Gives the terminal back as it was; the later calls do nothing.
  void restore();
  // Ctrl+Z: stops the job as the terminal itself would, unless job control
  // was off at the start; returns once continued, the terminal taken again.
  static void suspend();

  // Writes all of `bytes`; false when the terminal is gone.
  bool write(std::string_view bytes);
  // What the terminal has sent and is not read yet; never waits.
  std::string read();
  // Waits until there is something to read, a signal the terminal's
  // handlers take has come (an ending signal, a resize, a continue), or
  // `limit` has passed.
  bool waitForInput(std::chrono::milliseconds limit);
  TerminalSize size() const;

  // The first ending signal received since open, or 0.
  static int stopSignal();
  // True once after each SIGWINCH.
  static bool takeResize();
  // True once after the terminal was taken again on continuing: what it
  // showed is gone.
  static bool takeContinued();

 private:
  Tty() = default;
};

// Why standard input and output are not a terminal the host can draw into
// ("standard input and output are not a terminal", ...), or "" when they are.
std::string whyNoTerminal();

}  // namespace terminal
