#include "tmux.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child.h"

namespace terminal::testing_support {
namespace {

using namespace std::chrono_literals;

constexpr auto TMUX_COMMAND_LIMIT = 10s;
constexpr auto POLL_INTERVAL = 50ms;

// A folder of the test's own for the server's socket, so nothing is left
// behind once it is removed.
std::filesystem::path socketFolder() { return window::testing_support::makeFolder("tmux"); }

}  // namespace

Ran runCommand(const std::vector<std::string>& command, std::chrono::milliseconds limit,
               const std::vector<std::string>& environment) {
  window::testing_support::ChildOptions options;
  options.environment.push_back({"TMUX", std::nullopt});
  for (const std::string& variable : environment) {
    size_t equals = variable.find('=');
    options.environment.push_back({variable.substr(0, equals), variable.substr(equals + 1)});
  }
  window::testing_support::Child child(command, options);
  Ran ran;
  ran.status = child.waitUntil(Clock::now() + limit);
  ran.output = child.standardOutput();
  ran.error = child.standardError();
  return ran;
}

bool Tmux::available() { return runCommand({"tmux", "-V"}, 5s).status == 0; }

Tmux::Tmux(unsigned columns, unsigned rows, const std::string& shell)
    : folder_(socketFolder()), socket_((folder_ / "socket").string()) {
  std::string command = std::string("exec env PS1='") + PROMPT + "' QUORVIEW_HOST=terminal " + shell;
  Ran started = tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), command});
  if (started.status != 0) throw std::runtime_error("tmux did not start: " + started.error);
  tmux({"set-option", "-g", "status", "off"});
  resize(columns, rows);
}

Tmux::~Tmux() {
  tmux({"kill-server"});
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Ran Tmux::tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-u", "-S", socket_, "-f", "/dev/null"});
  return runCommand(arguments, TMUX_COMMAND_LIMIT, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
}

void Tmux::setOption(const std::string& name, const std::string& value) { tmux({"set-option", "-g", name, value}); }

std::optional<std::string> Tmux::pasteBuffer() {
  Ran shown = tmux({"show-buffer"});
  if (shown.status != 0) return std::nullopt;
  return shown.output;
}

void Tmux::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void Tmux::keys(const std::vector<std::string>& names) {
  std::vector<std::string> arguments{"send-keys"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  tmux(arguments);
}

void Tmux::resize(unsigned columns, unsigned rows) {
  tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string Tmux::screen(bool withColours) {
  std::vector<std::string> arguments{"capture-pane", "-p"};
  if (withColours) arguments.push_back("-e");
  return tmux(arguments).output;
}

std::vector<std::string> Tmux::lines(bool withColours) {
  std::vector<std::string> lines;
  std::istringstream in(screen(withColours));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Tmux::waitFor(const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit,
                   bool withColours) {
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (wanted(screen(withColours))) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool Tmux::waitForText(const std::string& text, std::chrono::milliseconds limit) {
  return waitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, limit);
}

bool Tmux::alternateScreen() { return tmux({"display-message", "-p", "#{alternate_on}"}).output.starts_with("1"); }

std::string Tmux::paneTitle() {
  std::string title = tmux({"display-message", "-p", "#{pane_title}"}).output;
  if (title.ends_with('\n')) title.pop_back();
  return title;
}

void Tmux::setPaneTitle(const std::string& title) { tmux({"select-pane", "-T", title}); }

std::optional<pid_t> Tmux::foregroundProgram() {
  std::string shell = tmux({"display-message", "-p", "#{pane_pid}"}).output;
  if (shell.empty()) return std::nullopt;
  pid_t pid = std::stoi(shell);
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
}

}  // namespace terminal::testing_support
