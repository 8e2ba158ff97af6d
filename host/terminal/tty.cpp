#include "host/terminal/tty.h"

#include <fcntl.h>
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
constexpr size_t SEQUENCE_LIMIT = 64;
// Every signal that would end the process at once, by default, without a core.
constexpr int STOP_SIGNALS[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// What the signal handlers need: plain data only.
struct TakenOver {
  volatile sig_atomic_t owned = 0;   // from open to restore, stopped or not
  volatile sig_atomic_t active = 0;  // the terminal is in our modes now
  termios original{}, raw{};
  char setUp[SEQUENCE_LIMIT] = {}, restore[SEQUENCE_LIMIT] = {};
  size_t setUpLength = 0, restoreLength = 0;
  bool jobControl = false;  // SIGTSTP was not ignored when the terminal was taken over
  struct sigaction previous[NSIG]{};
};
TakenOver taken;
volatile sig_atomic_t stopSignalSeen = 0;
// Written to by the signal handlers, so that a wait for input wakes for a
// signal too, whenever it comes.
int wakeUp[2] = {-1, -1};
volatile sig_atomic_t resizeSeen = 0;
volatile sig_atomic_t takenAgain = 0;  // counts the times the terminal was taken again
volatile sig_atomic_t continuedSeen = 0;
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
void wakeTheWait() {
  int saved = errno;
  char byte = 0;
  if (wakeUp[1] >= 0) (void)!::write(wakeUp[1], &byte, 1);
  errno = saved;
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

// Async-signal-safe: as the terminal was set up at open, from whatever modes
// the shell left it in while the process was stopped.
void takeAgain() {
  if (!taken.owned) return;
  tcsetattr(INPUT, TCSANOW, &taken.raw);
  writeAll(ENTER, sizeof ENTER - 1);
  writeAll(taken.setUp, taken.setUpLength);
  taken.active = 1;
  takenAgain = takenAgain + 1;
  continuedSeen = 1;
}

// The disposition it had goes into `previous`, when given.
void setDisposition(int signal, void (*handler)(int), int flags, struct sigaction* previous = nullptr) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, previous);
}

// Ctrl+Z or SIGTSTP: the terminal goes back to the shell first, then the
// process stops as it would have; SIGCONT's handler takes the terminal again.
void onSuspend(int signal) {
  int saved = errno;
  giveBack();
  setDisposition(signal, SIG_DFL, 0);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  setDisposition(signal, onSuspend, SA_RESTART);
  errno = saved;
}

// After a stop of either kind, SIGSTOP's too.
void onContinue(int) {
  int saved = errno;
  takeAgain();
  errno = saved;
  wakeTheWait();
}

void onStop(int signal) {
  if (stopSignalSeen) {
    giveBack();
    _exit(128 + signal);
  }
  stopSignalSeen = signal;
  wakeTheWait();
}

void onCrash(int signal) {
  giveBack();
  raise(signal);  // the handler was reset on entry: now the usual course
}

void onResize(int) {
  resizeSeen = 1;
  wakeTheWait();
}

void install(int signal, void (*handler)(int), int flags) {
  setDisposition(signal, handler, flags, &taken.previous[signal]);
}

// A process started with job control off (SIGTSTP ignored) keeps it off.
void installHandlers() {
  for (int signal : STOP_SIGNALS) install(signal, onStop, SA_RESTART);
  for (int signal : CRASH_SIGNALS) install(signal, onCrash, SA_RESETHAND | SA_NODEFER);
  install(SIGWINCH, onResize, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  sigaction(SIGTSTP, nullptr, &taken.previous[SIGTSTP]);
  taken.jobControl = taken.previous[SIGTSTP].sa_handler != SIG_IGN;
  if (taken.jobControl) install(SIGTSTP, onSuspend, SA_RESTART);
}

void removeHandlers() {
  for (int signal : STOP_SIGNALS) sigaction(signal, &taken.previous[signal], nullptr);
  for (int signal : CRASH_SIGNALS) sigaction(signal, &taken.previous[signal], nullptr);
  for (int signal : {SIGWINCH, SIGCONT, SIGTSTP}) sigaction(signal, &taken.previous[signal], nullptr);
}

}  // namespace

std::string whyNoTerminal() {
  struct stat input{}, output{};
  if (!isatty(INPUT) || !isatty(OUTPUT) || fstat(INPUT, &input) != 0 || fstat(OUTPUT, &output) != 0) {
    return "standard input and output are not a terminal";
  }
  if (input.st_rdev != output.st_rdev) return "standard input and output are two different terminals";
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) {
    return "the terminal is a dumb one (TERM=dumb), which cannot place the cursor or show colours";
  }
  return "";
}

std::unique_ptr<Tty> Tty::open(std::string* error) {
  if (std::string reason = whyNoTerminal(); !reason.empty()) {
    *error = reason;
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
  taken.raw = raw;
  taken.restoreLength = 0;
  taken.setUpLength = 0;
  stopSignalSeen = 0;
  resizeSeen = 0;
  continuedSeen = 0;
  if (wakeUp[0] < 0 && pipe2(wakeUp, O_NONBLOCK | O_CLOEXEC) != 0) wakeUp[0] = wakeUp[1] = -1;
  installHandlers();
  if (!atExitRegistered) atExitRegistered = std::atexit(giveBackAtExit) == 0;
  if (tcsetattr(INPUT, TCSAFLUSH, &raw) != 0) {
    *error = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
    removeHandlers();
    return nullptr;
  }
  taken.owned = 1;
  taken.active = 1;
  writeAll(ENTER, sizeof ENTER - 1);
  return std::unique_ptr<Tty>(new Tty);
}

Tty::~Tty() { restore(); }

namespace {

// A signal now sends none of the sequence rather than half of it.
void keep(std::string_view bytes, char* into, size_t* length) {
  *length = 0;
  size_t kept = std::min(bytes.size(), SEQUENCE_LIMIT - 1);
  std::memcpy(into, bytes.data(), kept);
  *length = kept;
}

}  // namespace

bool Tty::setModes(std::string_view setUp, std::string_view undo) {
  keep(undo, taken.restore, &taken.restoreLength);
  keep(setUp, taken.setUp, &taken.setUpLength);
  return write(setUp);
}

void Tty::restore() {
  if (!taken.owned) return;
  taken.owned = 0;
  giveBack();
  removeHandlers();
}

void Tty::suspend() {
  if (taken.jobControl) kill(0, SIGTSTP);  // the whole job, as the terminal's own Ctrl+Z
}

// What was under way when the terminal was taken again is not sent: the next
// picture redraws everything.
bool Tty::write(std::string_view bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  sig_atomic_t generation = takenAgain;
  while (left > 0) {
    if (takenAgain != generation) return true;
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
  pollfd ready[2] = {{INPUT, POLLIN, 0}, {wakeUp[0], POLLIN, 0}};
  int count = poll(ready, wakeUp[0] >= 0 ? 2 : 1, int(limit.count()));
  if (count > 0 && (ready[1].revents & POLLIN)) {
    char drained[64];
    while (::read(wakeUp[0], drained, sizeof drained) > 0) {
    }
  }
  return count > 0;
}

TerminalSize Tty::size() const {
  winsize window{};
  if (ioctl(OUTPUT, TIOCGWINSZ, &window) != 0) return {};
  return {window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel};
}

int Tty::stopSignal() { return stopSignalSeen; }

bool Tty::takeContinued() {
  if (!continuedSeen) return false;
  continuedSeen = 0;
  return true;
}

bool Tty::takeResize() {
  if (!resizeSeen) return false;
  resizeSeen = 0;
  return true;
}

}  // namespace terminal
