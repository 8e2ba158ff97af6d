#include "host/terminal/tty.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace terminal {
namespace {

constexpr int INPUT = STDIN_FILENO, OUTPUT = STDOUT_FILENO;
constexpr char ENTER[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// CAN ends a sequence a crash may have cut short; then a synchronized update
// left open is closed.
constexpr char CANCEL[] = "\x18\x1b[?2026l";
constexpr char LEAVE[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr size_t READ_LIMIT = 1 << 16;
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// What the signal handlers need: plain data only.
struct TakenOver {
  volatile sig_atomic_t active = 0;
  termios original{};
  char restore[64] = {};
  size_t restoreLength = 0;
  struct sigaction previous[NSIG]{};
};
TakenOver taken;
volatile sig_atomic_t stopSignalSeen = 0;
volatile sig_atomic_t resizeSeen = 0;
bool atExitRegistered = false;

// Async-signal-safe.
void writeAll(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(OUTPUT, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= size_t(n);
  }
}

// Async-signal-safe: the handlers call it.
void giveBack() {
  if (!taken.active) return;
  taken.active = 0;
  writeAll(CANCEL, sizeof CANCEL - 1);
  writeAll(taken.restore, taken.restoreLength);
  writeAll(LEAVE, sizeof LEAVE - 1);
  tcsetattr(INPUT, TCSANOW, &taken.original);
}

void giveBackAtExit() { giveBack(); }

void onStop(int signal) {
  if (stopSignalSeen) {
    giveBack();
    _exit(128 + signal);
  }
  stopSignalSeen = signal;
}

void onCrash(int signal) {
  giveBack();
  raise(signal);  // the handler was reset on entry: now the usual course
}

void onResize(int) { resizeSeen = 1; }

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, &taken.previous[signal]);
}

void installHandlers() {
  for (int signal : STOP_SIGNALS) install(signal, onStop, SA_RESTART);
  for (int signal : CRASH_SIGNALS) install(signal, onCrash, SA_RESETHAND | SA_NODEFER);
  install(SIGWINCH, onResize, SA_RESTART);
}

void removeHandlers() {
  for (int signal : STOP_SIGNALS) sigaction(signal, &taken.previous[signal], nullptr);
  for (int signal : CRASH_SIGNALS) sigaction(signal, &taken.previous[signal], nullptr);
  sigaction(SIGWINCH, &taken.previous[SIGWINCH], nullptr);
}

}  // namespace

bool standardStreamsAreTerminal() {
  struct stat input{}, output{};
  if (!isatty(INPUT) || !isatty(OUTPUT) || fstat(INPUT, &input) != 0 || fstat(OUTPUT, &output) != 0) return false;
  const char* term = std::getenv("TERM");
  return input.st_rdev == output.st_rdev && !(term && std::strcmp(term, "dumb") == 0);
}

std::unique_ptr<Tty> Tty::open(std::string* error) {
  if (!standardStreamsAreTerminal()) {
    *error = "standard input and output are not one terminal that shows escape sequences";
    return nullptr;
  }
  if (taken.active) {
    *error = "the terminal is taken over already";
    return nullptr;
  }
  termios raw{};
  if (tcgetattr(INPUT, &taken.original) != 0) {
    *error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  raw = taken.original;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  taken.restoreLength = 0;
  stopSignalSeen = 0;
  resizeSeen = 0;
  installHandlers();
  if (!atExitRegistered) atExitRegistered = std::atexit(giveBackAtExit) == 0;
  if (tcsetattr(INPUT, TCSAFLUSH, &raw) != 0) {
    *error = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
    removeHandlers();
    return nullptr;
  }
  taken.active = 1;
  writeAll(ENTER, sizeof ENTER - 1);
  return std::unique_ptr<Tty>(new Tty);
}

Tty::~Tty() { restore(); }

void Tty::setRestoreSequence(std::string_view bytes) {
  size_t length = std::min(bytes.size(), sizeof taken.restore - 1);
  taken.restoreLength = 0;  // a signal now sends none rather than half of it
  std::memcpy(taken.restore, bytes.data(), length);
  taken.restoreLength = length;
}

void Tty::restore() {
  if (!taken.active) return;
  giveBack();
  removeHandlers();
}

bool Tty::write(std::string_view bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(OUTPUT, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= size_t(n);
  }
  return true;
}

std::string Tty::read() {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < READ_LIMIT) {
    ssize_t n = ::read(INPUT, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
  }
  return bytes;
}

bool Tty::waitForInput(std::chrono::milliseconds limit) {
  pollfd input{INPUT, POLLIN, 0};
  int ready = poll(&input, 1, int(limit.count()));
  return ready > 0;
}

TerminalSize Tty::size() const {
  winsize window{};
  if (ioctl(OUTPUT, TIOCGWINSZ, &window) != 0) return {};
  return {window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel};
}

int Tty::stopSignal() { return stopSignalSeen; }

bool Tty::takeResize() {
  if (!resizeSeen) return false;
  resizeSeen = 0;
  return true;
}

}  // namespace terminal
