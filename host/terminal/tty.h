// The terminal on standard input and output, taken over for the run and given
// back as it was on every way out: the normal end, Ctrl+C, SIGTERM, SIGHUP and
// a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT), and exit().
//
// Taking over: raw input (no echo, no line editing, Ctrl+C as a byte; reads
// return at once), the alternate screen, no cursor, no line wrap at the right
// margin. SIGINT, SIGTERM and SIGHUP are noted for the host to stop at its
// next frame boundary; a second one gives the terminal back at once and
// ends the process. A crash gives the terminal back from the signal handler,
// then takes its usual course.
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

  // Bytes sent just before the terminal leaves the alternate screen when it
  // is given back (the undoing of modes the host set), at most 63 bytes.
  void setRestoreSequence(std::string_view bytes);
  // Gives the terminal back as it was; the later calls do nothing.
  void restore();

  // Writes all of `bytes`; false when the terminal is gone.
  bool write(std::string_view bytes);
  // What the terminal has sent and is not read yet; never waits.
  std::string read();
  // Waits until there is something to read or `limit` has passed.
  bool waitForInput(std::chrono::milliseconds limit);
  TerminalSize size() const;

  // The first of SIGINT, SIGTERM, SIGHUP received since open, or 0.
  static int stopSignal();
  // True once after each SIGWINCH.
  static bool takeResize();

 private:
  Tty() = default;
};

// Standard input and output are a terminal the host can draw into.
bool standardStreamsAreTerminal();

}  // namespace terminal
