// Programs the tests start: each in a session of its own, killed with all it
// started when the test lets go of it (or dies), its output collected.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace window::testing_support {

using Clock = std::chrono::steady_clock;

struct ChildOptions {
  // Variables to set (a value) or to remove (nullopt).
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // A terminal (the slave side of a pty) for standard input, output and error;
  // without one, input is empty and output and error are collected.
  int terminal = -1;
  // Handed to the child as its descriptor 3.
  int descriptor3 = -1;
};

class Child {
 public:
  Child(const std::vector<std::string>& command, const ChildOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status once the child has ended (128 + n after signal n).
  std::optional<int> status();
  std::optional<int> waitUntil(Clock::time_point deadline);
  // True when nothing of its session is left running.
  bool sessionGone() const;

  const std::string& standardOutput();
  const std::string& standardError();
  pid_t pid() const { return pid_; }

 private:
  void drain();
  pid_t pid_ = -1;
  int output_ = -1, error_ = -1;
  std::string outputText_, errorText_;
  std::optional<int> status_;
};

// Runs `command` to its end (or kills it at the deadline) and gives its
// standard output.
std::string outputOf(const std::vector<std::string>& command, Clock::duration limit);

// A new empty folder in the temporary folder, named "quorview-`what`-...".
std::filesystem::path makeFolder(const std::string& what);

}  // namespace window::testing_support
