// A real terminal for the tests: a tmux server of the test's own (its own
// socket, no configuration), one window with a shell in it, typed at with
// send-keys and read with capture-pane. Every wait has a deadline; the server
// and all it runs are killed when the test lets go of it, however it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace terminal::testing_support {

using Clock = std::chrono::steady_clock;

struct Ran {
  std::optional<int> status;  // nullopt: killed at the deadline
  std::string output, error;
};

// Runs `command` (no shell) to its end or to `limit`, with `environment`
// added ("NAME=value"), standard input empty.
Ran runCommand(const std::vector<std::string>& command, std::chrono::milliseconds limit,
               const std::vector<std::string>& environment = {});

class Tmux {
 public:
  static constexpr const char* PROMPT = "prompt> ";
  static constexpr const char* PROMPT_SHOWN = "prompt>";  // a capture ends its lines at their last mark

  // A `columns` x `rows` window running `shell` (a command line: sh, or
  // "bash --norc") with PROMPT as its prompt and QUORVIEW_HOST=terminal in
  // its environment.
  Tmux(unsigned columns, unsigned rows, const std::string& shell = "sh");
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool available();

  void type(const std::string& text);           // literally
  void keys(const std::vector<std::string>& names);  // tmux key names: Down, Enter, Escape, C-c
  void resize(unsigned columns, unsigned rows);
  std::string screen(bool withColours = false);
  std::vector<std::string> lines(bool withColours = false);

  // Polls the screen until `wanted` holds or `limit` passes; true if it held.
  bool waitFor(const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit,
               bool withColours = false);
  bool waitForText(const std::string& text, std::chrono::milliseconds limit);

  bool alternateScreen();
  void setOption(const std::string& name, const std::string& value);  // for the whole server
  // tmux's newest paste buffer, where programs' OSC 52 text goes; nothing
  // when it has none.
  std::optional<std::string> pasteBuffer();
  // The pane's title, as tmux shows it in its status line.
  std::string paneTitle();
  void setPaneTitle(const std::string& title);
  // The program the shell runs now, if any.
  std::optional<pid_t> foregroundProgram();

 private:
  Ran tmux(std::vector<std::string> arguments);
  std::filesystem::path folder_;
  std::string socket_;
};

}  // namespace terminal::testing_support
