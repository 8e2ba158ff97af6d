#include "files/temporaries.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <set>

namespace files {
namespace fs = std::filesystem;

namespace {

// Every signal that ends a process by default without a core. SIGPIPE is
// the tools' own: they ignore it and report the failed write.
constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ};

constexpr size_t TEMPORARY_NAME_KEPT = 200;  // of the target's name, so the temporary name fits NAME_MAX
constexpr size_t UNIQUE_PART = 6;            // the XXXXXX that mkostemp fills in
constexpr size_t STRAYS_NAMED = 3;           // in the notice; the rest are counted

// The list the signal handler reads: plain slots, each free, being filled,
// or holding the path of a live temporary file.
enum SlotState : int { FREE, FILLING, HELD };
struct Slot {
  std::atomic<int> state{FREE};
  char path[PATH_MAX];
};
Slot slots[16];
// Files being made and put in the list. The thread making one holds the
// ending signals off meanwhile, but another thread may take the signal: it
// waits until the file is in the list.
std::atomic<int> making{0};

void onEndingSignal(int signal) {
  while (making.load() != 0) {
  }
  for (Slot& slot : slots) {
    if (slot.state.load() == HELD) ::unlink(slot.path);
  }
  ::raise(signal);  // the handler was reset on entry: now the usual course
}

// The ending signals held off while the list changes, so that none comes
// between a file's making and its place in the list in this thread.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : ENDING_SIGNALS) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

void hold(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (Slot& slot : slots) {
    int free = FREE;
    if (slot.state.compare_exchange_strong(free, FILLING)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.state.store(HELD);
      return;
    }
  }
  // More outputs at once than the list holds: this one is not removed on a signal.
}

// Another run's temporary files, by folder: found when an output is first
// written there, before this process has made any of its own.
std::map<std::string, std::vector<std::string>> temporariesFound;
std::set<fs::path> strays;

const std::vector<std::string>& temporariesIn(const fs::path& folder) {
  auto [found, fresh] = temporariesFound.try_emplace(fs::absolute(folder).lexically_normal().string());
  if (!fresh) return found->second;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    size_t part = name.rfind(".part-");
    if (name.starts_with('.') && part != std::string::npos && name.size() == part + 6 + UNIQUE_PART) {
      found->second.push_back(name);
    }
  }
  return found->second;
}

}  // namespace

void removeTemporariesOnSignals() {
  for (int signal : ENDING_SIGNALS) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

int makeTemporary(std::string& pattern) {
  SignalsHeld held;
  ++making;
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) hold(pattern);
  --making;
  return fd;
}

void forgetTemporary(const std::string& path) {
  SignalsHeld held;
  for (Slot& slot : slots) {
    if (slot.state.load() == HELD && path == slot.path) {
      slot.state.store(FREE);
      return;
    }
  }
}

std::string temporaryPrefix(const std::string& name) {
  return "." + name.substr(0, TEMPORARY_NAME_KEPT) + ".part-";
}

void noteStrayTemporaries(const fs::path& folder, const std::string& name) {
  std::string prefix = temporaryPrefix(name);
  for (const std::string& found : temporariesIn(folder)) {
    if (found.size() == prefix.size() + UNIQUE_PART && found.starts_with(prefix)) {
      strays.insert(folder == "." ? fs::path(found) : folder / found);
    }
  }
}

std::string strayTemporariesNotice() {
  if (strays.empty()) return "";
  std::string notice = "an earlier run that did not finish left ";
  notice += strays.size() == 1 ? "a temporary file" : std::to_string(strays.size()) + " temporary files";
  notice += " beside the outputs, kept in case it still writes: ";
  size_t named = 0;
  for (const fs::path& stray : strays) {
    if (named == STRAYS_NAMED) break;
    notice += (named++ ? ", " : "") + stray.string();
  }
  if (strays.size() > named) notice += " and " + std::to_string(strays.size() - named) + " more";
  return notice;
}

}  // namespace files
